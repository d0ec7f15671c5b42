/*
 * Signs in a demo user with made-up people and then draws the settings pages into pictures. The
 * sign-in fills the shared account, relatives, stranger and black-list stores, and the pages
 * rendered later take their data from there, so it has to run first. The rendering puts one page
 * after another on the window given, hands it to the caller's save function and counts the
 * successes. It changes the relatives list for one picture and puts it back afterwards.
 */
#include "SettingScreenshots.h"

#include "Base/OLFactory.h"
#include "Common/UIImageView+Indicator.h"
#include "Session/OLSession.h"
#include "Base/OLList.h"
#include "Helper/OLPersistentHelper.h"
#include "Main/FYMainViewController.h"
#include "Manager/Model/OLNormalBuddyList.h"
#include "Manager/Model/OLStrangerBuddyList.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLBlackListManager.h"
#include "Setting/SetTvmAccountVController.h"
#include "Setting/SetTvmBindControllers.h"
#include "Setting/SetTvmUserInfoVController.h"
#include "Setting/SettingAboutControllers.h"
#include "Setting/SettingPrivacyControllers.h"
#include "Setting/SettingViewControllers.h"
#include "Utils/OLLibUtils.h"
#include "uikit/UIWebImage.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QPainter>

namespace {

// A portrait painted for the demo people: a warm or cool ground, head and shoulders in a lighter tone.
QString paintPortrait(const QString& folder, const QString& name, const QColor& ground, const QColor& figure)
{
    // The format has no alpha channel, so the fill gives a solid ground to the corners too.
    QImage img(160, 160, QImage::Format_RGB32);
    img.fill(ground);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(figure);
    p.drawEllipse(QPoint(80, 64), 30, 32);
    // The ellipse runs from y 104 to 194 while the picture ends at 160, so its lower part is cut
    // off and the rest reads as shoulders. Its centre, 28 + 52 = 80, lies under the head.
    p.drawEllipse(QRect(28, 104, 104, 90));
    // The painter has to let go of the image before the image is saved.
    p.end();
    const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
    img.save(path, "PNG");
    return path;
}

// A relative's portrait as the service gives it, by web address: the painted picture is put in the web picture
// cache under that address, so that every screen that loads portraits from the web shows it (the address is never
// asked). The file's path when the cache has no folder.
QString servedPortrait(const QString& folder, const QString& name, const QColor& ground, const QColor& figure)
{
    const QString path = paintPortrait(folder, name, ground, figure);
    const QString address = QStringLiteral("http://127.0.0.1/portraits/%1.png").arg(name);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return path;
    OLInstallWebImageCache();
    UIWebImageManager* cache = UIWebImageManager::sharedManager();
    // The bytes of the painted file go in as they are, keyed by the same address that is returned
    // as the portrait.
    cache->storeImageData(address, file.readAll());
    // Reading the entry back shows whether the store worked. A null image means the address would
    // lead to nothing, so the file path is given instead.
    return cache->imageFromDiskCacheForKey(address).isNull() ? path : address;
}

// Sets only the fields the demo people share. Alias, portrait, signature and relation type are
// left to the caller, which passes age 0 and an empty area where there is nothing to show.
OLBuddyPtr person(const QString& id, const QString& name, int gender, int age, const QString& mobile, const QString& area)
{
    auto b = std::make_shared<OLBuddy>();
    b->setFriendId(id);
    b->setName(name);
    b->setGender(gender);
    b->setAge(age);
    b->setMobile(mobile);
    b->setAreaCode(area);
    return b;
}

// The demo relative and stranger once the demo user has signed in.
struct DemoPeople {
    OLBuddyPtr contact, stranger;
};
// One instance, made at the first call and handed out by reference: the sign-in writes into it and
// the two accessors below read from it. Before the sign-in both pointers are null.
DemoPeople& demoPeople()
{
    static DemoPeople people;
    return people;
}

} // namespace

OLBuddyPtr OLScreenshotContact() { return demoPeople().contact; }
OLBuddyPtr OLScreenshotStranger() { return demoPeople().stranger; }

OLAccountPtr OLSignInScreenshotUser(const QString& folder)
{
    OLFactory* registry = OLFactory::GetInstance();
    OLSession::start();
    auto a = std::make_shared<OLAccount>();
    a->setUserId(QStringLiteral("100234"));
    a->setName(QStringLiteral("林晓梅"));
    a->setMobile(QStringLiteral("13957101234"));
    a->setGender(-1);
    a->setAge(41);
    a->setBirthYear(QStringLiteral("1985"));
    a->setBirthMonth(QStringLiteral("3"));
    a->setBirthDay(QStringLiteral("12"));
    a->setConstellation(1);
    a->setAreaCode(QStringLiteral("330100"));
    a->setSignature(QStringLiteral("喜欢旅行和拍照，周末常带孩子去西湖边散步"));
    a->setJob(QStringLiteral("中学老师"));
    a->setCompany(QStringLiteral("杭州第二中学"));
    a->setSchool(QStringLiteral("浙江大学"));
    a->setWeChat(QStringLiteral("linxm85"));
    // Taken from the clock, unlike the fixed values around it, so it differs from run to run.
    a->setRegisterTime(QDateTime::currentMSecsSinceEpoch());
    a->setPortrait(paintPortrait(folder, QStringLiteral("me"), QColor(0xFF, 0xD1, 0xA3), QColor(0xFF, 0xF4, 0xE8)));
    // The black list below is saved in the user's folder, so the current user has to be known
    // before that path is asked for.
    OLPersistentHelper::setCurrentUserId(a->userId());
    if (OLAccountManager* accounts = registry->accountManager())
        accounts->setAccount(a);

    // The relatives list as the last sync left it: a parent, a sister and two bound televisions.
    OLBuddyPtr& father = demoPeople().contact;
    // The name is a reference into the shared demo people, so this assignment is also what gives
    // OLScreenshotContact its value.
    father = person(QStringLiteral("100235"), QStringLiteral("林国华"), 1, 68, QStringLiteral("13957105678"), QStringLiteral("330100"));
    father->setAlias(QStringLiteral("爸爸"));
    father->setSignature(QStringLiteral("退休在家，养花下棋"));
    father->setBirthYear(QStringLiteral("1958"));
    father->setBirthMonth(QStringLiteral("10"));
    father->setBirthDay(QStringLiteral("3"));
    // Worked out from the date given here, not from the birth fields above; a change of the
    // birthday has to be made in both places.
    father->setConstellation(OLLibUtils::convertDateToConstel(QDate(1958, 10, 3)));
    father->setPortrait(servedPortrait(folder, QStringLiteral("father"), QColor(0x4A, 0x7F, 0xC1), QColor(0xDC, 0xEB, 0xFA)));
    auto sister = person(QStringLiteral("100236"), QStringLiteral("林晓丽"), 0, 37, QStringLiteral("13957109012"), QStringLiteral("330100"));
    sister->setPortrait(servedPortrait(folder, QStringLiteral("sister"), QColor(0x3F, 0x8F, 0x5F), QColor(0xDD, 0xF1, 0xE4)));
    // A television's account is its "600" number.
    auto livingRoom = person(QStringLiteral("60012345678"), QStringLiteral("客厅电视"), -1, 0, QStringLiteral("60012345678"), QString());
    auto parents = person(QStringLiteral("60087654321"), QStringLiteral("爸妈家电视"), -1, 0, QStringLiteral("60087654321"), QString());
    livingRoom->setRelationType(OLBuddy::RelationTV);
    parents->setRelationType(OLBuddy::RelationTV);
    father->setRelationType(OLBuddy::RelationRelative);
    sister->setRelationType(OLBuddy::RelationRelative);
    // Merged after portraits and relation types are set, so the list receives finished records.
    OLNormalBuddyList::getInstance().merge({father, sister, livingRoom, parents});
    // A stranger whose page was opened from the discover page: known, so no detail fetch replaces the record.
    OLBuddyPtr& stranger = demoPeople().stranger;
    stranger = person(QStringLiteral("100777"), QStringLiteral("王建国"), 1, 63, QStringLiteral("13900000077"), QStringLiteral("310100"));
    stranger->setSignature(QStringLiteral("老有所乐"));
    OLStrangerBuddyList::getInstance().addBuddy(stranger);

    // The black list as the login reads it: the file of the user's folder.
    struct Blocked {
        const char* id;
        const char* name;
        int gender;
        const char* mobile;
        QColor ground;
    } const blocked[] = {
        {"100901", "赵志强", 1, "13800000901", QColor(0xC2, 0x50, 0x4A)},
        {"100902", "钱美玲", 0, "13800000902", QColor(0x7A, 0x5B, 0xAE)},
        {"100903", "孙德胜", 1, "13800000903", QColor(0x97, 0x97, 0x97)},
    };
    OLList<OLBuddy> black;
    for (const Blocked& x : blocked) {
        // Ids and mobile numbers are plain digits, for which Latin-1 is enough; the names are
        // Chinese and have to be decoded as UTF-8.
        auto b = person(QLatin1String(x.id), QString::fromUtf8(x.name), x.gender, 0, QLatin1String(x.mobile), QString());
        // The id serves as the picture's name, which keeps these files and cache addresses apart
        // from one another and from "father" and "sister".
        b->setPortrait(servedPortrait(folder, QLatin1String(x.id), x.ground, QColor(0xFF, 0xF4, 0xE8)));
        black.list().append(b);
    }
    if (OLBlackListManager* m = registry->blackListManager()) {
        // The file is written first because load is what brings it into the manager. Without a
        // manager neither step is done.
        OLSaveListFile(black, OLPersistentHelper::blackListPath());
        m->load();
    }
    return a;
}

// Returns how many pictures were saved: a true from save adds 1, a false adds 0 and the run goes
// on. With all saved the sum is 4 television pages, 12 from the table, the notice and the side
// menu, 18 in all.
int OLRenderSettingScreenshots(OrvaleFaceAppDelegate& delegate, UIWindow& window,
                               const std::function<bool(UIView*, const QString& name)>& save)
{
    int count = 0;
    // The television list without the bound televisions, then as the signed-in user has it.
    OLNormalBuddyList& relatives = OLNormalBuddyList::getInstance();
    // A copy of the full list, taken before the shorter one goes in, since it is needed to restore
    // the televisions.
    const QList<OLBuddyPtr> all = relatives.buddy_list().list();
    QList<OLBuddyPtr> people;
    for (const OLBuddyPtr& b : all)
        if (!b->isTV())
            people.append(b);
    // The merge serves as a replacement here: of the four demo relatives the father and the sister
    // are passed, and the televisions have to be gone for the empty page.
    relatives.merge(people);
    auto* nav = new UINavigationController(new SetTvmBindListController);
    window.setRootViewController(nav);
    count += save(&window, QStringLiteral("Setting_tvListEmpty"));
    window.setRootViewController(nullptr);
    // The first page is off the window before the list changes, and a new controller is built
    // afterwards, so the second picture starts from the full list.
    relatives.merge(all);
    nav = new UINavigationController(new SetTvmBindListController);
    window.setRootViewController(nav);
    count += save(&window, QStringLiteral("Setting_tvList"));
    nav->pushViewController(new SetTvmBindTypesController, false);
    count += save(&window, QStringLiteral("Setting_tvBindTypes"));
    auto* form = new SetTvmBindTVViewController;
    // The number of the demo living-room television, set before the push so that the form has it
    // when it appears.
    form->setPresetAccount(QStringLiteral("60012345678"));
    nav->pushViewController(form, false);
    count += save(&window, QStringLiteral("Setting_tvBindForm"));
    window.setRootViewController(nullptr);

    // The table holds factories rather than controllers, so a page is built only when its turn
    // comes in the loop.
    const struct {
        const char* name;
        std::function<UIViewController*()> make;
    } pages[] = {
        {"Setting_settings", [] { return new SettingViewController; }},
        {"Setting_me", [] { return new MeViewController; }},
        {"Setting_menuPage", [] { return new SettingTvmTController; }},
        {"Setting_userInfo", [] { return new SetTvmUserInfoVController; }},
        {"Setting_accountSettings", [] { return new MeSettingViewController; }},
        {"Setting_blackList", [] { return new SettingBlackTableController; }},
        {"Setting_privacyList", [] { return new SetTvmAllowVController; }},
        {"Setting_privacyAdd", [] { return new SetTvmAllowAddController; }},
        {"Setting_about", [] { return new SettingAboutViewController; }},
        {"Setting_aboutMenu", [] { return new SetTvmAboutTController; }},
        {"Setting_aboutPictures", [] { return new SetTvmAboutWXController; }},
        {"Setting_reminders", [] { return new SettingSoundViewController; }},
    };
    for (const auto& p : pages) {
        // A blank controller lies at the bottom, so the page is the second on the stack and
        // appears as a pushed page, not as the root.
        auto* stack = new UINavigationController(new UIViewController);
        window.setRootViewController(stack);
        stack->pushViewController(p.make(), false);
        count += save(&window, QLatin1String(p.name));
        window.setRootViewController(nullptr);
    }
    // The privacy notice over the settings page, as the navigation interface shows it.
    {
        auto* settings = new SettingViewController;
        window.setRootViewController(new UINavigationController(settings));
        // Laid out once so that the notice comes over a page already in place, and again
        // afterwards so that the notice itself is laid out before the picture.
        window.layoutTreeIfNeeded();
        delegate.showPrivacyView(settings);
        window.layoutTreeIfNeeded();
        count += save(&window, QStringLiteral("Setting_privacyNotice"));
        window.setRootViewController(nullptr);
    }
    // The side menu opened over the home screen.
    window.setRootViewController(delegate.loginStory()->instantiateInitialViewController());
    delegate.showMainStory();
    // The cast gives null when the left side bar is missing or of another type; the picture is
    // then left out and the count is one lower.
    if (auto* bar = qobject_cast<OLSideBarController*>(delegate.leftSideBar())) {
        bar->showHideSidebar();
        count += save(&window, QStringLiteral("Setting_sideMenuOverHome"));
        // The same call opens and closes the menu, so this second one leaves it closed again.
        bar->showHideSidebar();
    }
    // The window is handed back without a root controller.
    window.setRootViewController(nullptr);
    return count;
}
