/*
 * Builds the page where the user writes a text bottle and hands the text to the bottle manager.
 * sendBtnClicked starts the throw and asyncSendBottleCallback takes its answer; between the two
 * m_sending is true and the send item is disabled. viewDidLoad has to run before either, because
 * it makes the text view and the item they use.
 */
#include "BottleTextViewController.h"

#include "Base/OLFactory.h"
#include "DriftBottle/DriftBottleStyle.h"
#include "Manager/OLBottleManager.h"
#include "OrvaleFaceAppDelegate.h"

using namespace DriftBottleStyle;

void BottleTextViewController::viewDidLoad()
{
    BaseUIViewController::viewDidLoad();
    setTitle(QStringLiteral("文字漂流瓶"));
    initBackButton(this);
    view()->setBackgroundColor(writerBackground());
    m_textView = new UITextView;
    m_textView->setFont(writerFont());
    m_textView->setBackgroundColor(OLPalette::background());
    m_textView->layer()->setCornerRadius(OLSpacing::kCorner);
    m_textView->setFrame(CGRect(kMargin, kMargin, view()->bounds().width() - 2 * kMargin, kTextHeight));
    m_textView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    view()->addSubview(m_textView);
    m_send = new UIBarButtonItem(QStringLiteral("发送"), UIBarButtonItemStylePlain, this, [this](UIBarButtonItem*) { sendBtnClicked(); });
    navigationItem()->setRightBarButtonItem(m_send);
    m_textView->becomeFirstResponder();
}

void BottleTextViewController::viewWillAppear(bool animated)
{
    BaseUIViewController::viewWillAppear(animated);
    if (m_textView)
        m_textView->becomeFirstResponder();
}

void BottleTextViewController::sendBtnClicked()
{
    const QString text = m_textView->text();
    OLBottleManagerDelegate* bottles = OLFactory::GetInstance()->bottleManager();
    // m_sending stops a second throw while one is unanswered, even if this is called other than by
    // the disabled item.
    if (text.isEmpty() || m_sending || !bottles)
        return;
    m_sending = true;
    m_send->setEnabled(false);
    OLError error;
    bottles->AsyncSendBottle(text, OLAsyncCallback(this, &BottleTextViewController::asyncSendBottleCallback), &error);
}

void BottleTextViewController::asyncSendBottleCallback(const OLAsyncResult& result)
{
    // Reset before the outcome is looked at, so a failed throw can be sent again.
    m_sending = false;
    m_send->setEnabled(true);
    if (result.successed()) {
        if (navigationController())
            navigationController()->popViewControllerAnimated(true);
        return;
    }
    // A failure that carries no error falls back to kFailed.
    if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared())
        app->showAlert(this, result.error().isNull() ? kFailed : result.error().getDescription());
}
