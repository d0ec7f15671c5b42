#pragma once
// The greeting writer: a greeting of at most 25 characters to the person the opener gave the page (its buddy),
// sent with "发送". The page closes when the service took the greeting and says the service's error otherwise,
// keeping the text. The 25-character cut waits while an input method is still composing, so a composition in
// progress is never broken; what it commits is cut with the rest. Opened from a stranger's profile ("打招呼") and
// from the recommended friends' greeting buttons, on the opener's stack.
#include "Common/BaseViewController.h"

class OLAsyncResult;
class OLError;
class OLGreetingManagerDelegate;

class ContactSayHelloTextViewController : public BaseUIViewController, public UITextViewDelegate {
    Q_OBJECT
public:
    ContactSayHelloTextViewController() = default;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // The greeting manager the page sends with (the registry's unless set).
    void setGreetingManager(OLGreetingManagerDelegate* m) { m_greetings = m; }
    OLGreetingManagerDelegate* greetingManager() const;

    UITextView* textView() const { return m_textView; }
    UILabel* remainTextCount() const { return m_remainTextCount; }

    void textViewDidChange(UITextView* textView) override;
    void sendBtnClicked();
    void backBtnClicked();

private:
    void asyncGreetingContentCallback(const OLAsyncResult& result);
    void handleAddBuddyError(const OLError& error);

    OLGreetingManagerDelegate* m_greetings = nullptr;
    UITextView* m_textView = nullptr;
    UILabel* m_remainTextCount = nullptr;
};
