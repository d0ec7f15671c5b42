/*
 * Builds a screen with one text field and a confirm button, and sends what was typed about the
 * person set on the screen. The person is read once, while the view loads, to word the
 * placeholder, so it has to be set before that. Edits in the field pass the length check first, so
 * the button only tests for empty text before it hands the text to RelationRequest::send, which
 * shows the waiting overlay, reports errors and leaves the screen.
 */
#include "RelInputVController.h"

#include "Common/OLBuddy+Ext.h"
#include "Contact/ContactStyle.h"
#include "Contact/RelationRequest.h"
#include "Utils/OLAnalytics.h"

using namespace ContactStyle;

namespace {
const QString kPage = QStringLiteral("P1009非直系亲属-确认关系页面");
}

void RelInputVController::viewDidLoad()
{
    BaseUIViewController::viewDidLoad();
    setTitle(QStringLiteral("确认关系"));
    view()->setBackgroundColor(relScreenBackground());
    // Falls back to 320 points while the view has no size yet; the flexible widths stretch the
    // views later.
    const CGFloat w = view()->bounds().width() > 0 ? view()->bounds().width() : 320;
    m_lbDesc = new UILabel(CGRect(kMargin, kMargin, w - 2 * kMargin, kRelGroupTitleHeight));
    m_lbDesc->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    m_lbDesc->setText(QString());
    view()->addSubview(m_lbDesc);
    const OLBuddyPtr b = buddy(this);
    m_txtInput = new UITextField(CGRect(kMargin, kMargin + kRelGroupTitleHeight + kMargin, w - 2 * kMargin, kRelInputHeight));
    m_txtInput->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    OLStyleBoxedTextField(m_txtInput);
    m_txtInput->setPlaceholder(QStringLiteral("%1是您的").arg(b ? displayName(*b) : QString()));
    m_txtInput->setDelegate(this);
    view()->addSubview(m_txtInput);
    m_btnSure = UIButton::buttonWithType(UIButtonTypeCustom);
    m_btnSure->setFrame(CGRect(kMargin, m_txtInput->frame().bottom() + OLSpacing::kLarge, w - 2 * kMargin, kRelButtonHeight));
    m_btnSure->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    m_btnSure->setTitle(QStringLiteral("确定"), UIControlStateNormal);
    m_btnSure->setTitleColor(relAccentTitle(), UIControlStateNormal);
    m_btnSure->setBackgroundImage(UIImage::imageNamed(QStringLiteral("btn_bg_orange")).resizableImageWithCapInsets(UIEdgeInsetsMake(7, 7, 7, 7)),
                                  UIControlStateNormal);
    m_btnSure->addTarget(this, &RelInputVController::btnSureClick, UIControlEventTouchUpInside);
    view()->addSubview(m_btnSure);
}

void RelInputVController::viewWillAppear(bool animated)
{
    BaseUIViewController::viewWillAppear(animated);
    OLAnalyticsBeginPage(kPage);
}

void RelInputVController::viewWillDisappear(bool animated)
{
    BaseUIViewController::viewWillDisappear(animated);
    OLAnalyticsEndPage(kPage);
}

bool RelInputVController::textFieldShouldChangeCharactersInRange(UITextField* field, const NSRange& range, const QString& replacement)
{
    // Lets an over-long text be shortened: seven characters less one are still six, which the
    // check below would refuse.
    if (range.length == 1 && replacement.isEmpty())
        return true;
    // Length the text would have: four characters with one selected and three pasted over it give
    // 4 - 1 + 3 = 6, one too many.
    const qsizetype after = field->text().size() - range.length + replacement.size();
    return after <= kRelInputMaxLength;
}

void RelInputVController::btnSureClick()
{
    const QString text = m_txtInput->text();
    if (text.isEmpty())
        return;
    m_txtInput->resignFirstResponder();
    OLAnalyticsEvent(QStringLiteral("E1075"));
    RelationRequest::send(this, QString(), text);
}
