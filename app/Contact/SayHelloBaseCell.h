#pragma once
// One row of the greetings page: the sender's round portrait (a button over it opens the sender's card), name,
// the greeting's text, and either the mark that the sender already is a relative (kTagIsBuddy) or the agree
// button (kTagAgree) that adds the sender and then marks all of the sender's greetings read, whatever the add
// answered. The page fills the views by tag.
#include "Manager/OLGreetingManager.h"
#include "uikit/UIKit.h"

class OLAsyncResult;

class SayHelloBaseCell : public UITableViewCell {
    Q_OBJECT
public:
    static constexpr NSInteger kTagPortrait = 1;
    static constexpr NSInteger kTagName = 2;
    static constexpr NSInteger kTagContent = 3;
    static constexpr NSInteger kTagIsBuddy = 4;
    static constexpr NSInteger kTagAgree = 5;
    static inline const QString kIdentifier = QStringLiteral("sayhelloCell");

    SayHelloBaseCell();
    OLGreetingPtr greetingInfo() const { return m_greeting; }
    void setGreetingInfo(OLGreetingPtr g) { m_greeting = std::move(g); }
    // The greeting manager the agree button marks read through (the registry's unless the page hands another).
    void setGreetingManager(OLGreetingManagerDelegate* m) { m_greetings = m; }

    UIButton* portraitButton() const { return m_portraitButton; }
    UIButton* agreeButton() const { return m_agreeButton; }
    void agreeBtnClicked();
    void asyncAddBuddyCallback(const OLAsyncResult& result);
    void asyncSetGreetingReadCallback(const OLAsyncResult&) {}
    void portraitButtonClicked();
    // An add that failed shows nothing: the greeting stays until the user tries again.
    void handleAddBuddyError(const OLError&) {}
    void layoutSubviews() override;

private:
    OLGreetingManagerDelegate* greetingManager() const;

    OLGreetingPtr m_greeting;
    OLGreetingManagerDelegate* m_greetings = nullptr;
    UIButton* m_portraitButton;
    UIButton* m_agreeButton;
};
