#pragma once
// One row of the conversation list: the peer's round portrait (a button over it opens the peer's card), name,
// last-message summary, time and the unread badge. The views are found by tag, as the list fills them:
// kTagPortrait, kTagName, kTagSummary, kTagTime and kTagBadge (the view carrying the unread badge).
#include "Manager/Model/OLMessage.h"
#include "uikit/UIKit.h"

class ConversationBaseCell : public UITableViewCell {
    Q_OBJECT
public:
    static constexpr NSInteger kTagPortrait = 1;
    static constexpr NSInteger kTagName = 2;
    static constexpr NSInteger kTagSummary = 3;
    static constexpr NSInteger kTagTime = 4;
    static constexpr NSInteger kTagBadge = 11;
    static inline const QString kIdentifier = QStringLiteral("recordCell");

    ConversationBaseCell();
    std::shared_ptr<OLConversation> conversationInfo() const { return m_conversation; }
    void setConversationInfo(std::shared_ptr<OLConversation> c) { m_conversation = std::move(c); }
    UIButton* portraitButton() const { return m_portraitButton; }
    void portraitButtonClicked();
    void layoutSubviews() override;

private:
    std::shared_ptr<OLConversation> m_conversation;
    UIButton* m_portraitButton;
};
