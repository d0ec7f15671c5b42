/*
 * Gives settings pages null-tolerant access to the shared managers, plus the row, portrait,
 * empty-state and logout pieces they have in common. The helpers keep no state: the managers are
 * looked up through OLFactory on every call, and a view to be reused is found again in its parent.
 * A logout is confirmed through OLSettingLogoutAlert, started by OLSettingLogout and then followed
 * by OLSettingFollowLogout as login status notifications arrive. SettingStaticTableController
 * keeps weak pointers to its rows so that it can delete those that no parent owns.
 */
#include "SettingCommon.h"

#include "Base/OLFactory.h"
#include "Common/OLStyle.h"
#include "Login/LoginCommon.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLConfigManager.h"
#include "Manager/OLLoginManager.h"
#include "OrvaleFaceAppDelegate.h"

#include <QFileInfo>

namespace {
const QString kDefaultPortrait = QStringLiteral("DefaultPortrait");
}

OLAccountManager* OLSettingAccountManager()
{
    // Null while there is no factory. The account helpers below pass that null on, so a page has
    // to test what it gets.
    return OLFactory::GetInstance() ? OLFactory::GetInstance()->accountManager() : nullptr;
}

OLAccountPtr OLSettingAccount()
{
    OLAccountManager* m = OLSettingAccountManager();
    return m ? m->account() : nullptr;
}

OLAccountSettings* OLSettingSwitches()
{
    OLAccountManager* m = OLSettingAccountManager();
    return m ? m->accountSettings() : nullptr;
}

OrvaleFaceAppDelegate* OLSettingDelegate() { return OrvaleFaceAppDelegate::shared(); }

void OLSettingShowPortrait(UIImageView* view, const QString& portrait, CGFloat radius)
{
    if (!view)
        return;
    view->setClipsToBounds(true);
    // The view needs its final frame before this call, because half the height is taken once: a
    // view 60 points high gets a radius of 30, which is a circle if it is as wide.
    view->layer()->setCornerRadius(radius < 0 ? view->frame().height() / 2 : radius);
    view->layer()->setBorderWidth(OLSpacing::kHairline);
    view->layer()->setBorderColor(UIColor::lightGrayColor());
    if (portrait.isEmpty()) {
        // A web load begun earlier for this view could finish later and replace the picture set
        // here, so it is cancelled first.
        cancelCurrentImageLoad(view);
        view->setImage(UIImage::imageNamed(kDefaultPortrait));
    } else if (portrait.startsWith(QLatin1String("http:")) || portrait.startsWith(QLatin1String("https:"))) {
        loadImageWithURL(view, QUrl(portrait), UIImage::imageNamed(kDefaultPortrait), 0, nullptr, nullptr);
    } else {
        cancelCurrentImageLoad(view);
        view->setImage(UIImage::imageWithContentsOfFile(portrait));
    }
}

QString OLSettingNumberText(const OLAccountPtr& account)
{
    return QStringLiteral("托维玛号:%1").arg(account ? account->userId() : QString());
}

void OLSettingShowEmptyState(UITableView* table, bool empty, const QString& text)
{
    if (!table)
        return;
    const QString name = QStringLiteral("ol.setting.emptyState");
    // Looking the label up by name among the table's direct children lets repeated calls change
    // one label instead of stacking new ones, and leaves labels inside the rows out of the search.
    auto* label = table->findChild<UILabel*>(name, Qt::FindDirectChildrenOnly);
    if (!label) {
        label = new UILabel;
        label->setObjectName(name);
        label->setNumberOfLines(0);
        label->setTextAlignment(NSTextAlignmentCenter);
        label->setFont(OLType::font(OLType::kBody));
        label->setTextColor(OLPalette::textPlaceholder());
        label->setBackgroundColor(OLPalette::clear());
        table->addSubview(label);
    }
    const CGFloat w = table->bounds().width();
    label->setFrame(CGRect(OLSpacing::kMargin, 2 * OLSpacing::kLarge, w - 2 * OLSpacing::kMargin, 3 * OLSpacing::kLarge));
    label->setText(text);
    label->setHidden(!empty);
}

UITableViewCell* OLSettingRow(NSInteger tag, const QString& title, UIView* accessory, CGFloat height)
{
    auto* cell = new UITableViewCell(UITableViewCellStyleDefault, QString());
    cell->setTag(tag);
    cell->setFrame(CGRect(0, 0, 320, height));
    cell->textLabel()->setText(title);
    cell->textLabel()->setFont(OLType::font(OLType::kBody));
    cell->textLabel()->setTextColor(OLPalette::textPrimary());
    if (accessory) {
        cell->setAccessoryView(accessory);
        cell->setSelectionStyle(UITableViewCellSelectionStyleNone);
    } else {
        cell->setAccessoryType(UITableViewCellAccessoryDisclosureIndicator);
    }
    return cell;
}

UILabel* OLSettingRowValue(UITableViewCell* row)
{
    constexpr NSInteger kValueTag = 3;
    // The search starts at the content view, so the tag that OLSettingRow puts on the cell itself
    // does not collide with this one.
    if (auto* label = qobject_cast<UILabel*>(row->contentView()->viewWithTag(kValueTag)))
        return label;
    // The label ends at 110 + 175 = 285, which leaves 35 of the row's initial 320 points on the
    // right. Its height is read from the row once, here.
    auto* label = new UILabel(CGRect(110, 0, 175, row->frame().height()));
    label->setTag(kValueTag);
    label->setTextAlignment(NSTextAlignmentRight);
    label->setFont(OLType::font(OLType::kFootnote));
    label->setTextColor(OLPalette::textSecondary());
    label->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
    row->contentView()->addSubview(label);
    return label;
}

UIAlertView* OLSettingLogoutAlert(UIAlertViewDelegate* delegate, NSInteger tag)
{
    auto* alert = new UIAlertView(QStringLiteral("退出登录"),
                                  QStringLiteral("您确认要退出登录？退出后不会删除相关历史记录，下次使用还可以登录此帐号。"), delegate,
                                  QStringLiteral("取消"), {QStringLiteral("退出")});
    alert->setTag(tag);
    alert->show();
    return alert;
}

void OLSettingLogout()
{
    if (OrvaleFaceAppDelegate* app = OLSettingDelegate())
        app->thirdPartyLogout();
    // Tested apart from the app delegate, so the login manager is still asked to log out when
    // there is no delegate.
    if (OLLoginManager* login = OLFactory::GetInstance() ? OLFactory::GetInstance()->loginManager() : nullptr)
        login->asyncLogout(nullptr);
}

std::optional<OLLoginStatus> OLSettingFollowLogout(UIViewController* page, const OLNotification& n)
{
    const OLLoginStatusEvent e = OLReadLoginStatusEvent(n);
    // A failed event gives nullopt and leaves the overlay as it is. Statuses other than the two
    // below are returned without touching it.
    if (!e.succeeded)
        return std::nullopt;
    if (OrvaleFaceAppDelegate* app = OLSettingDelegate()) {
        if (e.status == OLLoginStatus::LoggingOut)
            app->showWaiting(page, QStringLiteral("注销中..."));
        else if (e.status == OLLoginStatus::LoggedOut)
            app->hideWaiting(page);
    }
    return e.status;
}

namespace {
void openServicePage(UIViewController* caller, const QString& key, const QString& title)
{
    OLConfigManager* config = OLFactory::GetInstance() ? OLFactory::GetInstance()->configManager() : nullptr;
    OrvaleFaceAppDelegate* app = OLSettingDelegate();
    if (!config || !app)
        return;
    const QString address = config->serverConfig().stringValue(key);
    // A key with no address in the server configuration opens nothing and shows no message.
    if (!address.isEmpty())
        app->showWebView(caller, address, title);
}
} // namespace

void OLSettingOpenHelp(UIViewController* caller) { openServicePage(caller, QStringLiteral("Help"), QStringLiteral("帮助")); }

void OLSettingOpenFeedback(UIViewController* caller)
{
    openServicePage(caller, QStringLiteral("Feedback"), QStringLiteral("意见反馈"));
}

SettingStaticTableController::~SettingStaticTableController()
{
    // Done first, so that no notification reaches the page while its rows are being deleted.
    OLNotificationCenter::defaultCenter().removeObserver(this);
    // Rows the table never took in have no parent widget.
    for (const QPointer<UITableViewCell>& row : std::as_const(m_rows))
        if (row && !row->parentWidget())
            delete row.data();
}

void SettingStaticTableController::setRows(const QList<StaticSection>& sections)
{
    m_rows.clear();
    // The rows are noted before the base class gets them, so the destructor can find one the table
    // never took in. A row deleted elsewhere turns its QPointer null and is skipped there.
    for (const StaticSection& s : sections)
        for (UITableViewCell* c : s.cells)
            m_rows.append(c);
    setStaticSections(sections);
}
