/*
 * Shows a bordered panel with a title, a text and one button over a dimmed backdrop. viewDidLoad
 * builds the parts, and layoutNotice places them each time the view is laid out, so the panel
 * follows both the width available and the height its text needs. The button records an analytics
 * event, takes the view and the controller off their parents and schedules the controller's
 * deletion.
 */
#include "ModPrivacyController.h"

#include "Setting/SettingStyle.h"
#include "Utils/OLAnalytics.h"

#include <QPointer>

#include <algorithm>

using namespace SettingStyle;

// The text is built on first use and kept for the rest of the run, so the reference stays valid
// for callers.
const QString& ModPrivacyController::noticeText()
{
    static const QString text = QStringLiteral(
        "我们只在你的亲友之间展示你的资料和动态。你的手机号码只用于登录和帮你找到亲友，不会公开给陌生人。"
        "通讯录只在你同意时读取，用来告诉你哪些亲友已在使用。你可以在隐私设置中随时修改谁能看到你、谁能找到你。");
    return text;
}

namespace {

// The notice's view lays the panel out whenever its size changes (the caller sizes it after it has loaded).
class PrivacyView : public UIView {
public:
    PrivacyView(const CGRect& frame, ModPrivacyController* owner) : UIView(frame), m_owner(owner) {}
    void layoutSubviews() override
    {
        if (m_owner)
            m_owner->layoutNotice();
    }

private:
    // Becomes null when the controller is destroyed, so a late layout of the view does nothing
    // instead of calling a dead owner.
    QPointer<ModPrivacyController> m_owner;
};

} // namespace

// The custom view is what ties size changes to layoutNotice; its screen-sized frame lasts only
// until the caller sets another.
void ModPrivacyController::loadView() { setView(new PrivacyView(UIScreen::mainScreen()->bounds(), this)); }

void ModPrivacyController::viewDidLoad()
{
    UIViewController::viewDidLoad();
    UIView* v = view();
    v->setBackgroundColor(UIColor::clearColor());
    m_bgview = new UIView(v->bounds());
    m_bgview->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    auto* dim = new UIView(v->bounds());
    // No field keeps this view: layoutNotice finds it again by this tag.
    dim->setTag(1);
    dim->setBackgroundColor(privacyDim());
    m_bgview->addSubview(dim);
    v->addSubview(m_bgview);

    m_formview = new UIView(CGRectZero);
    m_formview->setBackgroundColor(OLPalette::background());
    m_formview->layer()->setCornerRadius(kPrivacyPanelCorner);
    m_formview->layer()->setBorderWidth(1);
    m_formview->layer()->setBorderColor(privacyPanelBorder());
    m_formview->setClipsToBounds(true);
    v->addSubview(m_formview);
    m_title = new UILabel(CGRectZero);
    m_title->setText(QStringLiteral("隐私保护"));
    m_title->setFont(privacyTitleFont());
    m_title->setTextColor(OLPalette::textPrimary());
    m_title->setTextAlignment(NSTextAlignmentCenter);
    m_formview->addSubview(m_title);
    m_text = new UILabel(CGRectZero);
    m_text->setText(noticeText());
    m_text->setFont(privacyTextFont());
    m_text->setTextColor(privacyText());
    // Zero means no limit on lines, so the text wraps as far as it needs and its height can be
    // measured for a given width.
    m_text->setNumberOfLines(0);
    m_formview->addSubview(m_text);
    m_btnOk = UIButton::buttonWithType(UIButtonTypeCustom);
    m_btnOk->setTitle(QStringLiteral("我知道了"), UIControlStateNormal);
    OLStylePrimaryButton(m_btnOk);
    m_btnOk->addTarget(this, &ModPrivacyController::btnOkClick, UIControlEventTouchUpInside);
    m_formview->addSubview(m_btnOk);
}

void ModPrivacyController::layoutNotice()
{
    // A layout that comes before viewDidLoad has made the panel has nothing to place.
    if (!m_formview)
        return;
    const CGRect b = view()->bounds();
    m_bgview->setFrame(b);
    if (UIView* dim = m_bgview->viewWithTag(1))
        dim->setFrame(CGRect(0, 0, b.width(), b.height()));
    // The panel shrinks on a narrow view to leave one padding at each side. Were the padding 20
    // and the panel width 280, a view 300 wide would give a panel of 260.
    const CGFloat w = std::min(kPrivacyPanelWidth, b.width() - 2 * kPrivacyPadding);
    const CGFloat inner = w - 2 * kPrivacyPadding;
    const CGFloat textHeight = m_text->sizeThatFits(CGSize(inner, 10000)).height();
    // The four paddings lie above the title, between title and text, between text and button, and
    // below the button.
    const CGFloat h = kPrivacyPadding * 4 + kPrivacyTitleHeight + textHeight + kPrivacyButtonHeight;
    // The panel is centred, but its top never comes closer than one padding to the top of the
    // view, however long the text is.
    m_formview->setFrame(CGRect((b.width() - w) / 2, std::max<CGFloat>(kPrivacyPadding, (b.height() - h) / 2), w, h));
    m_title->setFrame(CGRect(kPrivacyPadding, kPrivacyPadding, inner, kPrivacyTitleHeight));
    m_text->setFrame(CGRect(kPrivacyPadding, kPrivacyPadding * 2 + kPrivacyTitleHeight, inner, textHeight));
    m_btnOk->setFrame(CGRect(kPrivacyPadding, h - kPrivacyPadding - kPrivacyButtonHeight, inner, kPrivacyButtonHeight));
}

// Runs while the button's touch is still being handled, so the deletion is left to the event loop
// rather than done on the spot.
void ModPrivacyController::btnOkClick()
{
    OLAnalyticsEvent(QStringLiteral("E1006"));
    view()->removeFromSuperview();
    removeFromParentViewController();
    // Nothing holds the notice once it is off its screen.
    deleteLater();
}
