#pragma once
// "BottleTextView": the writer of a text bottle. "发送" throws a non-empty text through the bottle manager; the
// page closes once the service took it. A throw that fails alerts and keeps the page with its text, so nothing
// the user wrote is lost; an empty text sends nothing.
#include "Common/BaseViewController.h"

class OLAsyncResult;

class BottleTextViewController : public BaseUIViewController {
    Q_OBJECT
public:
    static inline const QString kFailed = QStringLiteral("漂流瓶没有扔出去，请稍后再试");

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    UITextView* textView() const { return m_textView; }
    UIBarButtonItem* sendItem() const { return m_send; }

    void sendBtnClicked();
    void asyncSendBottleCallback(const OLAsyncResult& result);

private:
    QPointer<UITextView> m_textView;
    UIBarButtonItem* m_send = nullptr;
    bool m_sending = false;
};
