/*
 * Shows two small settings pages and passes their changes to the managers. The password page
 * checks its three fields locally, sends the old and the new password through the login manager,
 * and ends in CBModifyPassword whether the request ran or could not start; success shows a toast
 * and leaves the page a second later. The switch page serves two settings, picked by isNight(), so
 * its type must be set before viewDidLoad. Both settings share one path for the service's answer,
 * takeServiceValue. Turning the switch stores the choice before sending it.
 */
#include "SettingPasswordControllers.h"

#include "Base/OLAsyncResult.h"
#include "Common/OLStyle.h"
#include "Base/OLFactory.h"
#include "Login/OLInputFilters.h"
#include "Login/RegisterCommon.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLAccountSettings.h"
#include "Manager/OLLoginManager.h"
#include "Utils/OLAnalytics.h"

namespace {

const QString kDisturbPage = QStringLiteral("P1024消息免打扰设置页面");

// Null while there is no factory. The switch page then shows the switch off, asks the service
// nothing and ignores a turn of the switch.
OLAccountManager* accounts() { return OLFactory::GetInstance() ? OLFactory::GetInstance()->accountManager() : nullptr; }

} // namespace

// --- password

void SettingChgPwdViewController::viewDidLoad()
{
    BaseUIViewController::viewDidLoad();
    setTitle(QStringLiteral("修改密码"));
    OLBindBackItem(this, [this] { btnBackPressed(); });
    UIView* root = view();
    root->setBackgroundColor(BindStyle::background());
    const CGFloat w = OLBindContentWidth(this);
    CGFloat y = 24;
    // Each call adds one masked field and moves y, captured by reference, below it, so the fields
    // stand in the order of the calls. The page is the delegate of all three, which brings their
    // typing to the password filter.
    const auto field = [&](const QString& placeholder) {
        UITextField* f = OLBindField(root, CGRect(BindStyle::kMargin, y, w, BindStyle::kFieldHeight), placeholder);
        f->setSecureTextEntry(true);
        f->setDelegate(this);
        y += BindStyle::kFieldHeight + BindStyle::kRowGap;
        return f;
    };
    m_old = field(QStringLiteral("旧密码"));
    m_new = field(QStringLiteral("新密码(不少于6位)"));
    m_again = field(QStringLiteral("再次输入新密码"));
    y += BindStyle::kRowGap;
    m_btnOk = OLBindMainButton(root, CGRect(BindStyle::kMargin, y, w, BindStyle::kButtonHeight), QStringLiteral("确定"));
    m_btnOk->addTarget(this, &SettingChgPwdViewController::btnOkClick, UIControlEventTouchUpInside);
    root->addGestureRecognizer(new UITapGestureRecognizer(this, [this](UIGestureRecognizer*) { viewClicked(); }));
}

bool SettingChgPwdViewController::textFieldShouldChangeCharactersInRange(UITextField* field, const NSRange& range, const QString& text)
{
    // The registration's one limit, so that every password it took can be typed here as the old one.
    return OLInputFilters::password.accepts(field->text(), range, text);
}

void SettingChgPwdViewController::btnOkClick()
{
    struct Check {
        bool failed;
        const char16_t* message;
        UITextField* focus;
    };
    const QString oldPwd = m_old->text(), newPwd = m_new->text(), again = m_again->text();
    // All conditions are worked out before the loop and the first failed one wins, so the order
    // matters: an empty new password also fails the length check, but gets the message for a
    // missing one. The length message names 6 and has to be kept in step with
    // kOLPasswordMinLength.
    const Check checks[] = {
        {oldPwd.isEmpty(), u"请输入旧密码", m_old},
        {newPwd.isEmpty(), u"请输入新密码", m_new},
        {newPwd.size() < kOLPasswordMinLength, u"新密码长度不能少于6位", m_new},
        {again.isEmpty(), u"请再次输入新密码", m_again},
        {newPwd != again, u"两次密码输入不一致", m_again},
    };
    for (const Check& c : checks)
        if (c.failed) {
            OLBindShowAlert(this, QString::fromUtf16(c.message));
            c.focus->becomeFirstResponder();
            return;
        }
    viewClicked();
    OLBindShowWaiting(this, QStringLiteral("修改中"));
    OLError error;
    OLLoginManager* login = OLBindLoginManager();
    // A request that cannot start is reported through the same callback, which also takes the
    // waiting view down. Without a login manager the call is skipped and the error keeps its
    // default content.
    if (!login || !login->asyncModifyPassword(oldPwd, newPwd, OLAsyncCallback(this, &SettingChgPwdViewController::CBModifyPassword), &error))
        CBModifyPassword(OLAsyncResult::failure(error));
}

void SettingChgPwdViewController::CBModifyPassword(const OLAsyncResult& result)
{
    OLBindHideWaiting(this);
    if (!result.successed()) {
        OLBindShowAlert(this, QStringLiteral("密码修改失败,原因:%1").arg(result.error().getDescription()));
        return;
    }
    // The toast goes on the window when there is one, so that it does not hang on this page's
    // view, which is popped after 1000 ms.
    UIView* window = view()->window() ? static_cast<UIView*>(view()->window()) : view();
    makeToast(window, QStringLiteral("密码修改已成功"), 1.0, QStringLiteral("bottom"));
    UIClock::schedule(this, 1000, [this] { timeTicked(); });
}

void SettingChgPwdViewController::viewClicked()
{
    for (UITextField* f : {m_old, m_new, m_again})
        if (f->isFirstResponder())
            f->resignFirstResponder();
}

void SettingChgPwdViewController::timeTicked() { btnBackPressed(); }

void SettingChgPwdViewController::btnBackPressed()
{
    if (navigationController())
        navigationController()->popViewControllerAnimated(true);
}

// --- do-not-disturb and verification

SettingDisturbViewController::SettingDisturbViewController() : BaseTableViewController(UITableViewStyleGrouped) {}

void SettingDisturbViewController::viewDidLoad()
{
    BaseTableViewController::viewDidLoad();
    initBackButton(this);
    // The page has a single row, so its cell is built once here and kept;
    // tableViewCellForRowAtIndexPath hands out this same cell without a reuse queue.
    m_cell = new UITableViewCell(UITableViewCellStyleDefault, QStringLiteral("switch"));
    m_cell->setSelectionStyle(UITableViewCellSelectionStyleNone);
    m_cell->textLabel()->setFont(OLType::font(OLType::kBody));
    m_switch = new UISwitch;
    m_switch->setOnTintColor(OLPalette::barTint());
    m_cell->setAccessoryView(m_switch);
    m_switch->addTarget(this, &SettingDisturbViewController::switched, UIControlEventValueChanged);
    m_explanation = new UILabel(CGRect(OLSpacing::kMargin, 8, 320 - 2 * OLSpacing::kMargin, 60));
    m_explanation->setNumberOfLines(0);
    m_explanation->setFont(OLType::font(OLType::kCaption));
    m_explanation->setTextColor(OLPalette::textSecondary());
    auto* footer = new UIView(CGRect(0, 0, 320, 80));
    footer->addSubview(m_explanation);
    tableView()->setTableFooterView(footer);

    OLAccountManager* m = accounts();
    OLAccountSettings* settings = m ? m->accountSettings() : nullptr;
    OLError ignored;
    // With no account settings the switch starts off. An error in starting the request is dropped,
    // and the stored value simply stays on show.
    if (isNight()) {
        navigationItem()->setTitle(QStringLiteral("消息免打扰设置"));
        m_cell->textLabel()->setText(QStringLiteral("夜间免打扰"));
        m_explanation->setText(QStringLiteral("开启后，22:00至次日8:00收到新消息时不再响铃和振动"));
        m_switch->setOn(settings && settings->neightNoDisturb());
        if (m)
            m->asyncGetNotNoticeNightSetting(OLAsyncCallback(this, &SettingDisturbViewController::cbGetNeightnoDis), &ignored);
    } else {
        setTitle(QStringLiteral("好友请求验证设置"));
        m_cell->textLabel()->setText(QStringLiteral("加我为好友时需要验证"));
        m_explanation->setText(QStringLiteral("开启后，别人加你为联系人时需要你的确认"));
        m_switch->setOn(settings && settings->friendValid());
        if (m)
            m->asyncGetPrivateSetting(OLAsyncCallback(this, &SettingDisturbViewController::cbGetFriendValde), &ignored);
    }
}

void SettingDisturbViewController::viewWillAppear(bool animated)
{
    BaseTableViewController::viewWillAppear(animated);
    OLAnalyticsBeginPage(kDisturbPage);
}

void SettingDisturbViewController::viewWillDisappear(bool animated)
{
    BaseTableViewController::viewWillDisappear(animated);
    OLAnalyticsEndPage(kDisturbPage);
}

UITableViewCell* SettingDisturbViewController::tableViewCellForRowAtIndexPath(UITableView*, const NSIndexPath&) { return m_cell; }

// Common end of both requests. A failed answer leaves the setting and the switch alone. With off
// stored and on answered, on is written to the settings and the switch slides over; equal values
// change nothing. The setting is picked by isNight() when the answer arrives, so the type must not
// change while a request is out.
void SettingDisturbViewController::takeServiceValue(const OLAsyncResult& result)
{
    OLAccountManager* m = accounts();
    OLAccountSettings* settings = m ? m->accountSettings() : nullptr;
    if (!result.successed() || !settings)
        return;
    const bool service = result.result().toBool();
    const bool device = isNight() ? settings->neightNoDisturb() : settings->friendValid();
    if (service == device)
        return;
    isNight() ? settings->setNeightNoDisturb(service) : settings->setFriendValid(service);
    m_switch->setOn(service, true);
}

void SettingDisturbViewController::cbGetNeightnoDis(const OLAsyncResult& result) { takeServiceValue(result); }
void SettingDisturbViewController::cbGetFriendValde(const OLAsyncResult& result) { takeServiceValue(result); }

// The request carries an empty callback, so nothing here reacts to its outcome. Only turning the
// night setting on is counted as an event.
void SettingDisturbViewController::switched()
{
    OLAccountManager* m = accounts();
    if (!m || !m->accountSettings())
        return;
    const bool on = m_switch->isOn();
    OLError ignored;
    // The device keeps the user's choice whether or not the service takes it; the next opening corrects it.
    if (isNight()) {
        if (on)
            OLAnalyticsEvent(QStringLiteral("E1157"));
        m->accountSettings()->setNeightNoDisturb(on);
        m->asyncSetNotNoticeNightSetting(on, OLAsyncCallback(), &ignored);
    } else {
        m->accountSettings()->setFriendValid(on);
        m->asyncSetPrivateSetting(on, OLAsyncCallback(), &ignored);
    }
}

void SettingDisturbViewController::backBtnClicked()
{
    if (navigationController())
        navigationController()->popViewControllerAnimated(true);
}
