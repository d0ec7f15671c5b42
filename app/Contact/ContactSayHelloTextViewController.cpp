/*
 * Lets the user write a greeting and hands it to the greeting manager for the page's buddy. Every
 * committed change of the text runs through textViewDidChange, which cuts it to the limit. Sending
 * ends in asyncGreetingContentCallback, or directly in handleAddBuddyError when the manager
 * refuses the call; only success closes the page. The buddy has to be set by the opener, since
 * sending without one just goes back.
 */
#include "ContactSayHelloTextViewController.h"

#include "Base/OLAsyncResult.h"
#include "Base/OLFactory.h"
#include "Common/NSString+UI.h"
#include "Contact/ContactStyle.h"
#include "Manager/Model/OLBuddy.h"
#include "Manager/OLGreetingManager.h"

using namespace ContactStyle;

OLGreetingManagerDelegate* ContactSayHelloTextViewController::greetingManager() const
{
    // Looked up on each call and not stored, so a manager set after the page was loaded is still
    // the one used.
    return m_greetings ? m_greetings : OLFactory::GetInstance()->greetingManager();
}

void ContactSayHelloTextViewController::viewDidLoad()
{
    BaseUIViewController::viewDidLoad();
    setTitle(QStringLiteral("打招呼"));
    view()->setBackgroundColor(relScreenBackground());
    const CGFloat w = view()->bounds().width() > 0 ? view()->bounds().width() : 320;
    m_textView = new UITextView(CGRect(kMargin, kMargin, w - 2 * kMargin, SayHelloText::kTextHeight));
    m_textView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    m_textView->setFont(SayHelloText::textFont());
    m_textView->setDelegate(this);
    m_textView->layer()->setCornerRadius(SayHelloText::kCornerRadius);
    m_textView->setClipsToBounds(true);
    m_textView->layer()->setBorderWidth(1);
    m_textView->layer()->setBorderColor(SayHelloText::borderColor());
    view()->addSubview(m_textView);
    // Sits one small gap below the text box: its top is the box's margin plus the box's height
    // plus the gap.
    m_remainTextCount = new UILabel(CGRect(kMargin, kMargin + SayHelloText::kTextHeight + OLSpacing::kSmall, w - 2 * kMargin,
                                           SayHelloText::kNoteHeight));
    m_remainTextCount->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    m_remainTextCount->setFont(SayHelloText::noteFont());
    m_remainTextCount->setTextColor(SayHelloText::noteColor());
    m_remainTextCount->setTextAlignment(NSTextAlignmentRight);
    // The label states the limit once, when the view loads; typing does not change it, so it shows
    // no running count.
    m_remainTextCount->setText(QStringLiteral("最多%1个字").arg(SayHelloText::kMaxLength));
    view()->addSubview(m_remainTextCount);
    navigationItem()->setRightBarButtonItem(
        new UIBarButtonItem(QStringLiteral("发送"), UIBarButtonItemStylePlain, this, [this](UIBarButtonItem*) { sendBtnClicked(); }));
}

void ContactSayHelloTextViewController::viewWillAppear(bool animated)
{
    BaseUIViewController::viewWillAppear(animated);
    // Done on each appearance and not once at load, so the keyboard also returns when the page is
    // uncovered again.
    m_textView->becomeFirstResponder();
}

void ContactSayHelloTextViewController::textViewDidChange(UITextView* textView)
{
    // Text still being composed is left alone; the cut comes once it is committed.
    if (textView->hasMarkedText())
        return;
    // Counting graphemes makes an emoji built of several code units one character, and the cut
    // cannot split it. With a limit of 25, a pasted text of 27 loses its last two. Text within the
    // limit is not set again, so ordinary typing is left undisturbed, and a change reported by
    // setText itself would find nothing more to cut.
    const QString text = textView->text();
    if (NSStringUI::graphemeCount(text) > SayHelloText::kMaxLength)
        textView->setText(NSStringUI::leftGraphemes(text, SayHelloText::kMaxLength));
}

void ContactSayHelloTextViewController::sendBtnClicked()
{
    const OLBuddyPtr person = buddy(this);
    OLGreetingManagerDelegate* manager = greetingManager();
    // Without a person there is nobody to greet and the page closes; without a manager it stays
    // open with the text kept.
    if (!person) {
        backBtnClicked();
        return;
    }
    if (!manager)
        return;
    OLError error;
    // A false return reports its error here at once; a request that was accepted reports through
    // the callback.
    if (!manager->asyncGreet(person->friendId(), m_textView->text(),
                             OLAsyncCallback(this, &ContactSayHelloTextViewController::asyncGreetingContentCallback), &error))
        handleAddBuddyError(error);
}

void ContactSayHelloTextViewController::asyncGreetingContentCallback(const OLAsyncResult& result)
{
    if (result.successed())
        backBtnClicked();
    else
        handleAddBuddyError(result.error());
}

void ContactSayHelloTextViewController::handleAddBuddyError(const OLError& error)
{
    (new UIAlertView(QString(), error.getDescription(), nullptr, QStringLiteral("确定")))->show();
}

void ContactSayHelloTextViewController::backBtnClicked()
{
    if (UINavigationController* nav = navigationController())
        nav->popViewControllerAnimated(true);
}
