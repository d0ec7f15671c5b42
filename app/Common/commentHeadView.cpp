/*
 * Shows a fixed-height bar with a description, an area name and a button, and refreshes the area
 * name when the account or the location reports a change. The constructor attaches to one event of
 * each source, and the destructor detaches from both. A tap runs through the login step to a
 * settings editor pushed on the host's navigation stack. The editor's answer comes back in
 * settingFinished(), which passes the value to the account manager. The label text is written in
 * updateArea(), which reads the current state anew at each call.
 */
#include "commentHeadView.h"

#include "Base/OLAsyncResult.h"
#include "Base/OLEventHandler.h"
#include "Base/OLFactory.h"
#include "Common/OLStyle.h"
#include "Common/UIView+Sizes.h"
#include "Helper/OLLocaitonHelper.h"
#include "Manager/OLAccountManager.h"
#include "OrvaleFaceAppDelegate.h"
#include "Utils/OLLibUtils.h"

namespace {
// The same key goes to the editor as cType and is compared with the type that comes back, so both
// uses must share it.
const QString kAreaType = QStringLiteral("CProv");

// Gives null when there is no account manager, so callers test the pointer before they read from
// it.
OLAccountPtr ownAccount()
{
    OLAccountManager* accounts = OLFactory::GetInstance()->accountManager();
    return accounts ? accounts->account() : nullptr;
}
} // namespace

commentHeadView::commentHeadView() : UIView(CGRect(0, 0, 320, kHeight))
{
    setClipsToBounds(true);
    setBackgroundColor(OLPalette::groupedBackground());
    m_lbDescription = new UILabel(CGRect());
    m_lbDescription->setText(QStringLiteral("看看身边的亲友都在做什么"));
    m_lbDescription->setFont(OLCommonStyle::areaDescriptionFont());
    m_lbDescription->setTextColor(OLPalette::textSecondary());
    addSubview(m_lbDescription);
    m_lbArea = new UILabel(CGRect());
    m_lbArea->setFont(OLCommonStyle::areaNameFont());
    m_lbArea->setTextColor(OLPalette::textPrimary());
    addSubview(m_lbArea);
    m_btnArea = new UIButton(CGRect());
    m_btnArea->setTitle(QStringLiteral("修改地区"), UIControlStateNormal);
    m_btnArea->setTitleColor(OLPalette::accent(), UIControlStateNormal);
    m_btnArea->titleLabel()->setFont(OLCommonStyle::areaButtonFont());
    m_btnArea->addTarget(this, [this](UIControl*) { btnSelectAreaClick(); }, UIControlEventTouchUpInside);
    addSubview(m_btnArea);
    setNeedsLayout(); // the texts and the button get their places before the header is first shown

    if (OLAccountManager* accounts = OLFactory::GetInstance()->accountManager())
        accounts->eventAccountInfoChanged().attachEvent(this, &commentHeadView::onAccountInfoChanged);
    OLLocaitonHelper::GetInstance()->eventLocationGeoUpdate().attachEvent(this, &commentHeadView::onAccountInfoChanged);
}

commentHeadView::~commentHeadView()
{
    OLLocaitonHelper::GetInstance()->eventLocationGeoUpdate().detachEvent(this);
    if (OLAccountManager* accounts = OLFactory::GetInstance()->accountManager())
        accounts->eventAccountInfoChanged().detachEvent(this);
}

commentHeadView* commentHeadView::createView(const QString& description)
{
    auto* head = new commentHeadView;
    head->setDescription(description);
    head->updateArea();
    return head;
}

void commentHeadView::setDescription(const QString& description)
{
    if (!description.isEmpty())
        m_lbDescription->setText(description);
}

void commentHeadView::layoutSubviews()
{
    UIView::layoutSubviews();
    // At a width of 320 the area name spans 15 to 210 and the button 220 to 310, which leaves 10
    // points between them.
    const CGFloat w = bounds().width();
    m_lbDescription->setFrame(CGRect(15, 8, w - 30, 18));
    m_lbArea->setFrame(CGRect(15, 28, w - 125, 24));
    m_btnArea->setFrame(CGRect(w - 100, 25, 90, 30));
}

void commentHeadView::updateArea()
{
    OLAccountPtr account = ownAccount();
    // An account without an area code falls through to the location, just like no account at all.
    if (account && !account->areaCode().isEmpty()) {
        m_lbArea->setText(OLLibUtils::getAreaStringBycode(account->areaCode()));
        return;
    }
    OLLocaitonHelper* where = OLLocaitonHelper::GetInstance();
    m_lbArea->setText(QStringLiteral("%1 %2").arg(where->getProvince(), where->getCity(true)));
}

void commentHeadView::onAccountInfoChanged(const OLNotification& notification)
{
    // A notification without a result counts as a plain change and refreshes the text; a failed
    // result leaves the shown area as it is.
    const OLAsyncResult* result = notification.object();
    if (!result || result->successed())
        updateArea();
}

void commentHeadView::btnSelectAreaClick()
{
    OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared();
    UIViewController* vc = viewController(this);
    if (!app || !vc)
        return;
    // The login may finish after the header or its controller is gone. Guarded pointers turn null
    // on deletion, so the callback can test them where a captured raw pointer would dangle.
    QPointer<commentHeadView> self(this);
    QPointer<UIViewController> host(vc);
    app->tryLogin(vc, QStringLiteral("登录后才可以进行地区修改"), QStringLiteral("login_icon_share_anoynm"), [self, host] {
        OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared();
        if (!self || !host || !app || !host->navigationController())
            return;
        UIViewController* editor = app->settingStory()->instantiateViewControllerWithIdentifier(QStringLiteral("SetEditMulti"));
        OLAccountPtr account = ownAccount();
        editor->setProperty("cType", kAreaType);
        editor->setProperty("cTitle", QStringLiteral("城市"));
        // Without an account the editor starts from an empty value.
        editor->setProperty("cValue", account ? account->areaCode() : QString());
        // The editor answers through AccSettingDelegate; the header is handed over as the object it calls.
        editor->setProperty("delegate", QVariant::fromValue<QObject*>(self.data()));
        host->navigationController()->pushViewController(editor, true);
    });
}

void commentHeadView::settingFinished(const QString& type, const QString& value)
{
    // An answer of another type saves nothing and only refreshes the label.
    if (type == kAreaType)
        if (OLAccountManager* accounts = OLFactory::GetInstance()->accountManager()) {
            OLError ignored;
            accounts->asyncModifyAccountDetail(OLAccountItemAreaCode, value, OLAsyncCallback(), &ignored);
        }
    // Shows the code the account holds at this moment; one that arrives later comes in through
    // onAccountInfoChanged().
    updateArea();
}
