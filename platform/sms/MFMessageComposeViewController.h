#pragma once
// The in-app sheet that sends a text message: recipients and body set by the caller, the body editable, "取消"
// and "发送" on its bar. Sending goes through the process's sender (ModemManager's by default, see
// MFMessageSender.h); its answer, or the cancel, reaches the delegate, who dismisses the sheet (without a
// delegate the sheet dismisses itself). Callers ask canSendText() first and tell the user when it cannot: with
// no modem the sheet would only fail. This is the one way screens send text messages.
#include "MFMessageSender.h"

#include "uikit/UIViewController.h"

#include <QPointer>

class MFMessageComposeViewController;
class UIButton;
class UILabel;
class UITextView;

class MFMessageComposeViewControllerDelegate {
public:
    virtual ~MFMessageComposeViewControllerDelegate() = default;
    virtual void messageComposeViewControllerDidFinishWithResult(MFMessageComposeViewController* controller,
                                                                 MessageComposeResult result) = 0;
};

class MFMessageComposeViewController : public UIViewController {
    Q_OBJECT
public:
    MFMessageComposeViewController() = default;

    static bool canSendText();
    // The sender of every sheet (tests install the scripted one); null puts ModemManager's back.
    static void setSender(std::unique_ptr<MFMessageSender> sender);
    static MFMessageSender& sender();

    QStringList recipients() const { return m_recipients; }
    void setRecipients(const QStringList& recipients);
    QString body() const;
    void setBody(const QString& body);
    // Held weakly: a delegate that is a QObject and goes away is not called.
    void setMessageComposeDelegate(MFMessageComposeViewControllerDelegate* delegate);

    // The sheet's parts, for tests.
    UIButton* sendButton() const { return m_send; }
    UIButton* cancelButton() const { return m_cancel; }
    UITextView* bodyView() const { return m_bodyView; }

protected:
    void viewDidLoad() override;

private:
    void tapSend();
    void finish(MessageComposeResult result);
    void updateSendButton();

    QStringList m_recipients;
    QString m_body;
    bool m_sending = false;
    bool m_finished = false;
    MFMessageComposeViewControllerDelegate* m_delegate = nullptr;
    QPointer<QObject> m_delegateObject;
    bool m_delegateIsObject = false;
    UIButton* m_send = nullptr;
    UIButton* m_cancel = nullptr;
    UILabel* m_to = nullptr;
    UITextView* m_bodyView = nullptr;
};
