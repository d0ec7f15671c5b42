/*
 * Builds two about pages and a page of QR pictures, together with the store review address that
 * both about pages open. Each about page asks the configuration manager for a newer version and
 * keeps the outcome in m_downloadUrl: a null string when there is none, the text "error" when the
 * request failed, otherwise the address to open. The older page asks on loading and again when a
 * login succeeds after a failure; the other asks only when its button is tapped. The QR page draws
 * its codes from server configuration texts and saves a picture on a long press. Addresses opened
 * here pass through openOutside, which drops empty and invalid ones.
 */
#include "SettingAboutControllers.h"

#include "Base/OLFactory.h"
#include "Common/OLStyle.h"
#include "Login/LoginCommon.h"
#include "Manager/OLConfigManager.h"
#include "Manager/OLLoginManager.h"
#include "OrvaleFaceAppDelegate.h"
#include "Setting/SettingStyle.h"
#include "Utils/OLAnalytics.h"
#include "Utils/OLAppInfo.h"
#include "Utils/OLBIData.h"
#include "qr/QRCodeGenerator.h"
#include "uikit/UIPhotoAlbum.h"

#include <QUrlQuery>

namespace {

// This title is also a state: btnChecked asks for a version only while the button still carries
// it.
const QString kCheckTitle = QStringLiteral("检测升级");
const QString kLatestTitle = QStringLiteral("您已是最新版本");
// Stands in m_downloadUrl in place of an address after a failed request, so it must be compared
// with before the text is opened as one.
const QString kFailed = QStringLiteral("error");

// Null when the factory is not there, so callers test the result before using it.
OLConfigManager* config() { return OLFactory::GetInstance() ? OLFactory::GetInstance()->configManager() : nullptr; }

QString installedVersion() { return OLAppInfo::stringValue(QLatin1String(OLAppInfoVersion)); }

// The whole window hosts the toast when the page is in one; otherwise the page's own view does.
UIView* windowOf(UIViewController* page)
{
    return page->view()->window() ? static_cast<UIView*>(page->view()->window()) : page->view();
}

// Callers may pass whatever they have: an empty address, such as the one OLSettingAppraiseUrl
// returns without a store host, simply opens nothing.
void openOutside(const QUrl& url)
{
    if (url.isValid() && !url.isEmpty())
        UIApplication::sharedApplication()->openURL(url);
}

} // namespace

QUrl OLSettingAppraiseUrl()
{
    // A desktop has no store client: the store's review page opens in the browser, over https.
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    const QString host = OLAppInfo::stringValue(QLatin1String(OLAppInfoStoreHost));
    // The authority may include a port: "host:8443" is split into host and port, which setting the
    // host alone would not do.
    url.setAuthority(host);
    url.setPath(QStringLiteral("/WebObjects/MZStore.woa/wa/viewContentsUserReviews"));
    QUrlQuery query;
    // QUrlQuery leaves a plus sign as it is, so the type reaches the store with its "+" and not as
    // an encoded character.
    query.setQueryItems({{QStringLiteral("type"), QStringLiteral("Purple+Software")},
                         {QStringLiteral("id"), OLAppInfo::stringValue(QLatin1String(OLAppInfoAppID))}});
    url.setQuery(query);
    // Without a configured host the rest would still form a URL, so an empty one is returned for
    // openOutside to ignore.
    return host.isEmpty() ? QUrl() : url;
}

// --- the older about page

namespace {
// The tags start at 1 because the selection switch uses 0 for a tap on no known row.
enum AboutRow { kVersionRow = 1, kScoreRow, kHelpRow, kFeedbackRow };
}

SettingAboutViewController::SettingAboutViewController() : SettingStaticTableController(UITableViewStyleGrouped) {}

void SettingAboutViewController::viewDidLoad()
{
    SettingStaticTableController::viewDidLoad();
    setTitle(QStringLiteral("关于托维玛"));
    initBackButton(this);
    OLBIReportEvent(QStringLiteral("SETING"), QStringLiteral("E114"));
    UITableViewCell* version = OLSettingRow(kVersionRow, QStringLiteral("版本更新"), nullptr, 60);
    m_verDetail = OLSettingRowValue(version);
    m_verDetail->setText(installedVersion());
    // 22 above, 16 of mark and 22 below fill the 60 given to the row, which centres the mark; the
    // flexible left margin keeps it near the right edge.
    m_verImg = new UIImageView(CGRect(250, 22, 30, 16));
    m_verImg->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
    m_verImg->setBackgroundColor(OLPalette::destructive());
    // Half of the height of 16, so the mark has fully rounded ends.
    m_verImg->layer()->setCornerRadius(8);
    auto* newLabel = new UILabel(CGRect(0, 0, 30, 16));
    newLabel->setText(QStringLiteral("NEW"));
    newLabel->setTextAlignment(NSTextAlignmentCenter);
    newLabel->setFont(SettingStyle::newMarkFont());
    newLabel->setTextColor(OLPalette::onAccent());
    m_verImg->addSubview(newLabel);
    // The mark stays hidden until cbNewVersion learns of a newer version.
    m_verImg->setHidden(true);
    version->contentView()->addSubview(m_verImg);
    setRows({{{}, {}, {version}},
             {{}, {}, {OLSettingRow(kScoreRow, QStringLiteral("给我们评分"), nullptr, 60), OLSettingRow(kHelpRow, QStringLiteral("帮助"), nullptr, 60),
                       OLSettingRow(kFeedbackRow, QStringLiteral("意见反馈"), nullptr, 60)}}});
    // The check comes after the label and the mark have been made, because its answer changes both
    // without testing them.
    check();
    OLSettingAttach(this, OLEventLoginStatusChanged, &SettingAboutViewController::onLoginStatusChanged);
}

void SettingAboutViewController::check()
{
    if (OLConfigManager* c = config())
        c->asyncGetNewVersion(OLAsyncCallback(this, &SettingAboutViewController::cbNewVersion));
}

void SettingAboutViewController::onLoginStatusChanged(const OLNotification& n)
{
    const OLLoginStatusEvent e = OLReadLoginStatusEvent(n);
    // Only a failed request is repeated, and only once the login has gone through. An answer that
    // named a version, or reported none, is kept.
    if (e.succeeded && e.status == OLLoginStatus::LoggedIn && m_downloadUrl == kFailed)
        check();
}

CGFloat SettingAboutViewController::tableViewHeightForRowAtIndexPath(UITableView*, const NSIndexPath& indexPath)
{
    const UITableViewCell* row = staticCellAt(indexPath);
    // A hidden or missing row gets height 0, so it leaves no gap in the table.
    return !row || row->isHidden() ? 0 : 60;
}

// There are three outcomes: failure, a version found, and success without a version, which means
// the installed one is current. The tap on the version row later reads the outcome from
// m_downloadUrl.
void SettingAboutViewController::cbNewVersion(const OLAsyncResult& result)
{
    // Reading the value before testing for success does no harm: a QVariant that holds no such
    // pointer gives a null one.
    const OLNewVersionPtr found = result.result().value<OLNewVersionPtr>();
    if (!result.successed()) {
        m_downloadUrl = kFailed;
    } else if (found) {
        // The mark takes the place of the installed version's number, so just one of the two is
        // visible.
        m_verImg->setHidden(false);
        m_verDetail->setHidden(true);
        m_downloadUrl = found->url();
    } else {
        // This has to be a null string, because the version row tests isNull and an empty but
        // non-null text would not pass.
        m_downloadUrl = QString();
    }
    tableView()->reloadData();
}

void SettingAboutViewController::tableViewDidSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath)
{
    tableView->deselectRowAtIndexPath(indexPath, true);
    const UITableViewCell* row = staticCellAt(indexPath);
    // A missing cell becomes 0, which no row uses, and ends in the default branch.
    switch (row ? row->tag() : 0) {
    case kVersionRow:
        OLBIReportEvent(QStringLiteral("SETING"), QStringLiteral("E086"));
        // Null gives the up-to-date toast and "error" the network toast; only what is left is
        // treated as an address. The comparison with the failure text must precede the opening, or
        // that text would be used as a URL.
        if (m_downloadUrl.isNull())
            makeToast(windowOf(this), QStringLiteral("此版本已为最新版本"), 1.0, QStringLiteral("bottom"));
        else if (m_downloadUrl == kFailed)
            makeToast(windowOf(this), QStringLiteral("网络无法连接，请稍后再试"), 1.0, QStringLiteral("bottom"));
        else
            openOutside(QUrl(m_downloadUrl));
        break;
    case kScoreRow: gotoScore(); break;
    case kHelpRow:
        OLBIReportEvent(QStringLiteral("SETING"), QStringLiteral("E112"));
        gotoHelp();
        break;
    case kFeedbackRow:
        OLBIReportEvent(QStringLiteral("SETING"), QStringLiteral("E113"));
        gotoFeedback();
        break;
    default:
        break;
    }
}

void SettingAboutViewController::gotoScore() { openOutside(OLSettingAppraiseUrl()); }

void SettingAboutViewController::gotoHelp() { OLSettingOpenHelp(this); }

void SettingAboutViewController::gotoFeedback() { OLSettingOpenFeedback(this); }

void SettingAboutViewController::backBtnClicked()
{
    ::setInvokeCallback(this, false);
    if (navigationController())
        navigationController()->popViewControllerAnimated(true);
}

// --- the side menu's about page

namespace {
enum MenuAboutRow { kIntroRow = 100, kRateRow = 101 };
}

SetTvmAboutTController::SetTvmAboutTController() : SettingStaticTableController(UITableViewStyleGrouped) {}

void SetTvmAboutTController::viewDidLoad()
{
    SettingStaticTableController::viewDidLoad();
    setTitle(QStringLiteral("关于"));
    initBackButton(this);
    const CGFloat w = view()->frame().width();
    // The header: the name and version over the check button, filling the screen above the footer.
    auto* footer = new UIView(CGRect(0, 0, w, 60));
    m_btnMtc = new UIButton(CGRect(0, 10, w, 30));
    m_btnMtc->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    m_btnMtc->setTitle(QStringLiteral("百度MTC质量认证"), UIControlStateNormal);
    m_btnMtc->setTitleColor(SettingStyle::certificateLink(), UIControlStateNormal);
    // The font is changed on a copy and then set, since the underline belongs to the font and not
    // to the title.
    UIFont underlined = OLType::font(OLType::kFootnote);
    underlined.setUnderline(true);
    m_btnMtc->titleLabel()->setFont(underlined);
    m_btnMtc->addTarget(this, &SetTvmAboutTController::bacMTCClicked, UIControlEventTouchUpInside);
    footer->addSubview(m_btnMtc);
    const CGFloat screen = UIScreen::mainScreen()->bounds().height() - 20 - 44;
    // A screen 667 high leaves 667 − 20 − 44 = 603, and the header takes 603 − 60 − 135 = 408. On
    // a screen 400 high the same sum gives 141, so the minimum of 200 applies.
    const CGFloat headerHeight = std::max<CGFloat>(200, std::floor(screen - footer->frame().height() - 135));
    auto* header = new UIView(CGRect(0, 0, w, headerHeight));
    auto* logo = new UIImageView(CGRect((w - 80) / 2, 40, 80, 80));
    logo->setImage(UIImage::imageNamed(QStringLiteral("velotaicon"))); // the application's icon
    // With both side margins flexible the icon stays centred when the width changes; the check
    // button does the same.
    logo->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin);
    header->addSubview(logo);
    m_lblVersion = new UILabel(CGRect(0, 130, w, 24));
    m_lblVersion->setTextAlignment(NSTextAlignmentCenter);
    m_lblVersion->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    m_lblVersion->setText(QStringLiteral("托维玛%1").arg(installedVersion()));
    header->addSubview(m_lblVersion);
    m_btnVersion = new UIButton(CGRect((w - 160) / 2, 170, 160, 36));
    m_btnVersion->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin);
    // It must be this very constant, because btnChecked compares the title with it.
    m_btnVersion->setTitle(kCheckTitle, UIControlStateNormal);
    m_btnVersion->setTitleColor(OLPalette::accent(), UIControlStateNormal);
    m_btnVersion->setBackgroundColor(OLPalette::background());
    m_btnVersion->layer()->setCornerRadius(OLSpacing::kCorner);
    m_btnVersion->layer()->setBorderWidth(OLSpacing::kHairline);
    m_btnVersion->layer()->setBorderColor(OLPalette::separator());
    m_btnVersion->addTarget(this, &SetTvmAboutTController::btnChecked, UIControlEventTouchUpInside);
    header->addSubview(m_btnVersion);
    // The header and footer already have their heights by now; a table takes the space for them
    // from their frames.
    tableView()->setTableHeaderView(header);
    tableView()->setTableFooterView(footer);
    setRows({{{}, {}, {OLSettingRow(kIntroRow, QStringLiteral("功能介绍")), OLSettingRow(kRateRow, QStringLiteral("给我们评分"))}}});
}

void SetTvmAboutTController::viewWillAppear(bool animated)
{
    SettingStaticTableController::viewWillAppear(animated);
    OLAnalyticsBeginPage(QStringLiteral("P1030关于页面"));
}

void SetTvmAboutTController::viewWillDisappear(bool animated)
{
    SettingStaticTableController::viewWillDisappear(animated);
    OLAnalyticsEndPage(QStringLiteral("P1030关于页面"));
}

void SetTvmAboutTController::btnChecked()
{
    // Once the title says that the version is the latest, further taps do nothing. After a failure
    // or a version found the title is unchanged, so another tap asks again.
    if (m_btnVersion->titleForState(UIControlStateNormal) != kCheckTitle)
        return;
    OLAnalyticsEvent(QStringLiteral("E1176"));
    if (OLConfigManager* c = config())
        c->asyncGetNewVersion(OLAsyncCallback(this, &SetTvmAboutTController::cbNewVersion));
}

// Only a version found brings up the question. The address is stored before the alert is shown,
// because the alert's answer reads it from m_downloadUrl.
void SetTvmAboutTController::cbNewVersion(const OLAsyncResult& result)
{
    const OLNewVersionPtr found = result.result().value<OLNewVersionPtr>();
    if (!result.successed()) {
        m_downloadUrl = kFailed;
    } else if (found) {
        m_downloadUrl = found->url();
        auto* alert = new UIAlertView(QString(), QStringLiteral("发现新版本,是否进行升级？"), this, QStringLiteral("取消"), {QStringLiteral("确定")});
        // The tag lets the click handler tell this alert from others that report to the same page.
        alert->setTag(kTagUpgradeAlert);
        alert->show();
    } else {
        m_btnVersion->setTitle(kLatestTitle, UIControlStateNormal);
        // With nothing to install, an address left from an earlier check is cleared.
        m_downloadUrl = QString();
    }
    tableView()->reloadData();
}

void SetTvmAboutTController::alertViewClickedButtonAtIndex(UIAlertView* alert, NSInteger index)
{
    // Button 0 is cancel and button 1 confirms, so only 1 opens the download address.
    if (alert->tag() == kTagUpgradeAlert && index == 1)
        openOutside(QUrl(m_downloadUrl));
}

void SetTvmAboutTController::tableViewDidSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath)
{
    tableView->deselectRowAtIndexPath(indexPath, true);
    const UITableViewCell* row = staticCellAt(indexPath);
    if (row && row->tag() == kRateRow)
        gotoScore();
    else if (row && row->tag() == kIntroRow)
        OLAnalyticsEvent(QStringLiteral("E1177"));
}

void SetTvmAboutTController::gotoScore() { openOutside(OLSettingAppraiseUrl()); }

void SetTvmAboutTController::bacMTCClicked()
{
    // The address comes from the application's settings; when it is empty, openOutside does
    // nothing.
    openOutside(QUrl(OLAppInfo::stringValue(QLatin1String(OLAppInfoCertificationAddress))));
}

// --- the QR pictures page

void SetTvmAboutWXController::viewDidLoad()
{
    BaseUIViewController::viewDidLoad();
    setTitle(QStringLiteral("关注托维玛"));
    initBackButton(this);
    UIView* root = view();
    root->setBackgroundColor(OLPalette::groupedBackground());
    m_scroll = new UIScrollView(root->bounds());
    m_scroll->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    root->addSubview(m_scroll);
    const CGFloat w = root->frame().width();
    const CGFloat side = 180;
    OLConfigManager* c = config();
    // Without a configuration manager both texts are empty, and the pictures fall back to the text
    // chosen below.
    const QString invite = c ? c->serverConfig().smsInviteUrl() : QString();
    const QString team = c ? c->serverConfig().velotaTeam() : QString();
    // Places one code with its caption under it, starting at height y, and returns the image view
    // so that a gesture can be attached. It captures locals by reference, so it may be used only
    // within this method.
    const auto picture = [&](CGFloat y, const QString& text, const QString& caption) {
        auto* image = new UIImageView(CGRect((w - side) / 2, y, side, side));
        // An empty address is replaced by a fixed text, so there is still something to encode and
        // the picture is not blank.
        image->setImage(QRCodeGenerator::qrImageForString(text.isEmpty() ? QStringLiteral("托维玛") : text, float(side)));
        // Image views ignore touches by default; the long press needs them switched on.
        image->setUserInteractionEnabled(true);
        m_scroll->addSubview(image);
        auto* label = new UILabel(CGRect(0, y + side + 6, w, 20));
        label->setText(caption);
        label->setTextAlignment(NSTextAlignmentCenter);
        label->setFont(OLType::font(OLType::kFootnote));
        label->setTextColor(OLPalette::textSecondary());
        m_scroll->addSubview(label);
        return image;
    };
    m_first = picture(30, invite, QStringLiteral("扫一扫，下载托维玛"));
    // The second picture starts at 30 + 180 + 50 = 260. The first caption runs from 216 to 236,
    // which leaves 24 between them.
    m_second = picture(30 + side + 50, team, QStringLiteral("长按二维码保存到相册"));
    // The height is 30 + 2 × 230 = 490. The second caption ends at 260 + 180 + 6 + 20 = 466, so it
    // can be scrolled fully into view.
    m_scroll->setContentSize(CGSize(w, 30 + 2 * (side + 50)));
    // Each picture has its own recognizer and handler, which is how save learns which image to
    // store.
    auto* press1 = new UILongPressGestureRecognizer(this, [this](UIGestureRecognizer* r) { longPressImage(r); });
    press1->setMinimumPressDuration(0.5);
    m_first->addGestureRecognizer(press1);
    auto* press2 = new UILongPressGestureRecognizer(this, [this](UIGestureRecognizer* r) { longPressImage2(r); });
    press2->setMinimumPressDuration(0.5);
    m_second->addGestureRecognizer(press2);
}

void SetTvmAboutWXController::longPressImage(UIGestureRecognizer* recognizer) { save(recognizer, m_first); }

void SetTvmAboutWXController::longPressImage2(UIGestureRecognizer* recognizer) { save(recognizer, m_second); }

void SetTvmAboutWXController::save(UIGestureRecognizer* recognizer, UIImageView* view)
{
    // A long press reports several states, from began through changes to ended. Acting only on the
    // first stores one copy per press; a call without a recognizer saves directly.
    if (recognizer && recognizer->state() != UIGestureRecognizerStateBegan)
        return;
    // The album function returns its result code, so the outcome is announced straight away.
    Saved(UIImageWriteToSavedPhotosAlbum(view->image()));
}

// Code 0 means stored. Any other number is added to the failure text, so 3 reads "保存图片失败 3".
void SetTvmAboutWXController::Saved(int code)
{
    // The toast goes on the key window when there is one, and on the page's view otherwise.
    UIWindow* window = UIApplication::sharedApplication()->keyWindow();
    UIView* host = window ? static_cast<UIView*>(window) : view();
    makeToast(host, code == 0 ? QStringLiteral("已将二维码保存到相册") : QStringLiteral("保存图片失败 %1").arg(code), 1.0, QStringLiteral("bottom"));
}
