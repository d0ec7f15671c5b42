/*
 * Builds the message sheet and makes sure each sheet ends in at most one result. Recipients and
 * body may be set before the view exists: they are stored, and viewDidLoad copies them into the
 * widgets it creates. A tap on send passes through tapSend to the shared sender, whose callback
 * ends in finish, while cancel goes to finish directly. The flags m_sending and m_finished guard
 * both paths and decide whether the send button is enabled.
 */
#include "MFMessageComposeViewController.h"

#include "uikit/UIButton.h"
#include "uikit/UILabel.h"
#include "uikit/UITextView.h"

namespace {

// A static inside a function is built on first use, so the order in which other files' globals are
// initialised does not matter.
std::unique_ptr<MFMessageSender>& currentSender()
{
    static std::unique_ptr<MFMessageSender> sender;
    return sender;
}

constexpr CGFloat kBarHeight = 44;
constexpr CGFloat kRowHeight = 40;
constexpr CGFloat kMargin = 10;
constexpr CGFloat kButtonWidth = 60;

} // namespace

bool MFMessageComposeViewController::canSendText() { return sender().canSendText(); }

// The previous sender is destroyed here, so a reference obtained earlier from sender() must not be
// kept across this call.
void MFMessageComposeViewController::setSender(std::unique_ptr<MFMessageSender> sender)
{
    currentSender() = std::move(sender);
}

MFMessageSender& MFMessageComposeViewController::sender()
{
    if (!currentSender())
        currentSender() = std::make_unique<MFModemManagerSender>();
    return *currentSender();
}

void MFMessageComposeViewController::setRecipients(const QStringList& recipients)
{
    m_recipients = recipients;
    // The label exists only after viewDidLoad, which calls this method again to fill it.
    // Recipients A and B show as "收件人：A、B".
    if (m_to)
        m_to->setText(QStringLiteral("收件人：") + recipients.join(QStringLiteral("、")));
    updateSendButton();
}

// Once the view is loaded the text view holds the current text; the user's edits are not written
// back to m_body.
QString MFMessageComposeViewController::body() const { return m_bodyView ? m_bodyView->text() : m_body; }

void MFMessageComposeViewController::setBody(const QString& body)
{
    m_body = body;
    if (m_bodyView)
        m_bodyView->setText(body);
}

void MFMessageComposeViewController::setMessageComposeDelegate(MFMessageComposeViewControllerDelegate* delegate)
{
    m_delegate = delegate;
    // The delegate type is not a QObject, so the cast looks for one in the actual object. The flag
    // is kept because a null m_delegateObject alone could mean either a plain delegate or a
    // deleted one. A plain delegate cannot be tracked and must outlive its use here.
    m_delegateObject = dynamic_cast<QObject*>(delegate);
    m_delegateIsObject = m_delegateObject != nullptr;
}

void MFMessageComposeViewController::viewDidLoad()
{
    UIView* root = view();
    root->setBackgroundColor(UIColor::whiteColor());
    const CGFloat w = root->bounds().width();
    auto* bar = new UIView(CGRect(0, 0, w, kBarHeight));
    bar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    root->addSubview(bar);
    auto* title = new UILabel(CGRect(kButtonWidth, 0, w - 2 * kButtonWidth, kBarHeight));
    title->setText(QStringLiteral("新信息"));
    title->setTextAlignment(NSTextAlignmentCenter);
    title->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    bar->addSubview(title);
    m_cancel = UIButton::buttonWithType(UIButtonTypeSystem);
    m_cancel->setFrame(CGRect(0, 0, kButtonWidth, kBarHeight));
    m_cancel->setTitle(QStringLiteral("取消"), UIControlStateNormal);
    m_cancel->addTarget(this, [this](UIControl*) { finish(MessageComposeResultCancelled); }, UIControlEventTouchUpInside);
    bar->addSubview(m_cancel);
    m_send = UIButton::buttonWithType(UIButtonTypeSystem);
    m_send->setFrame(CGRect(w - kButtonWidth, 0, kButtonWidth, kBarHeight));
    m_send->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
    m_send->setTitle(QStringLiteral("发送"), UIControlStateNormal);
    m_send->addTarget(this, [this](UIControl*) { tapSend(); }, UIControlEventTouchUpInside);
    bar->addSubview(m_send);

    m_to = new UILabel(CGRect(kMargin, kBarHeight, w - 2 * kMargin, kRowHeight));
    m_to->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    root->addSubview(m_to);
    // The body takes what is left below the bar and the recipient row: a height of 480 gives 480 -
    // 44 - 40 = 396. On a very low view it still gets one row, 40.
    m_bodyView = new UITextView(CGRect(kMargin, kBarHeight + kRowHeight, w - 2 * kMargin,
                                       qMax<CGFloat>(kRowHeight, root->bounds().height() - kBarHeight - kRowHeight)));
    m_bodyView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    m_bodyView->setText(m_body);
    root->addSubview(m_bodyView);
    setRecipients(m_recipients);
}

void MFMessageComposeViewController::updateSendButton()
{
    if (m_send)
        m_send->setEnabled(!m_sending && !m_finished && !m_recipients.isEmpty());
}

void MFMessageComposeViewController::tapSend()
{
    if (m_sending || m_finished || m_recipients.isEmpty())
        return;
    // Set before the sender is called, so that another tap is refused and a cancel is held back
    // until the answer comes.
    m_sending = true;
    updateSendButton();
    // The sheet may be destroyed before the sender answers; the weak pointer turns that late
    // answer into nothing.
    QPointer<MFMessageComposeViewController> self(this);
    sender().send(m_recipients, body(), [self](MessageComposeResult result) {
        if (!self)
            return;
        // Must be cleared before finish, which would otherwise ignore a Cancelled result coming
        // from the sender itself.
        self->m_sending = false;
        self->finish(result);
    });
}

void MFMessageComposeViewController::finish(MessageComposeResult result)
{
    if (m_finished || (m_sending && result == MessageComposeResultCancelled))
        return; // one answer per sheet; a cancel while sending waits for the send's answer
    // Set before the delegate is called, so a call back into the sheet from there cannot report a
    // second result.
    m_finished = true;
    updateSendButton();
    // A delegate that was a QObject and has been deleted fails this test, and the sheet then
    // dismisses itself as if it had none.
    if (m_delegate && (!m_delegateIsObject || m_delegateObject))
        m_delegate->messageComposeViewControllerDidFinishWithResult(this, result);
    else if (presentingViewController())
        dismissViewControllerAnimated(true);
}
