// The settings pages against devserver as a signed-in user: the settings and Me headers and the logout with its
// overlay, the side menu's rows over the home screen, the profile editor (gender once, refused values put back, the
// birthday's three fields, the portrait's size), the black and privacy lists (removal, failures shown, adding after
// the confirmation, the forced-logout alert, the words of an empty list), clearing the message box, the about pages'
// three store answers and the rating and help addresses, and the reminder switch that silences the home screen's
// chime.
#include "main_fixture.h"
#include "clone_paths.h"

#include "Base/OLEvents.h"
#include "Common/MsgVoiceManager.h"
#include "Common/ui/OLProgressHUD.h"
#include "Main/FYMainViewController.h"
#include "Manager/Model/OLMessage.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLAccountSettings.h"
#include "Manager/OLConfigManager.h"
#include "Manager/OLBlackListManager.h"
#include "Manager/OLBuddyManager.h"
#include "Setting/SetTvmAccountVController.h"
#include "Setting/SetTvmBindControllers.h"
#include "Setting/OLImagePickerController.h"
#include "Setting/SetTvmUserInfoVController.h"
#include "Setting/SettingAboutControllers.h"
#include "Setting/SettingPrivacyControllers.h"
#include "Setting/SettingStyle.h"
#include "Setting/SettingViewControllers.h"
#include "Utils/OLAppInfo.h"
#include "Utils/OLLibUtils.h"
#include "Web/WebViewController.h"
#include "web/UIWebView.h"
#include "sound/OLSystemSound.h"

#include <QDesktopServices>
#include <QDir>
#include <QSet>
#include <QTemporaryDir>

#include "qstring_print.h"

namespace {

// Records the addresses handed to the desktop.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    // Qt calls the handler by the method name given as text, so "open" must match the slot below.
    // That also needs the meta-object code, which is why the moc output is included at the end.
    UrlRecorder()
    {
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "open");
    }
    // The handlers are registered for the whole process and point at this object, so they have to
    // go before it does. A later opened address would otherwise be delivered to a destroyed
    // recorder.
    ~UrlRecorder() override
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    }
    // Addresses in the order they were opened. A test clears the list before a step that must open
    // nothing.
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened.append(url); }
};

// Adds to the main screen fixture the accessors these tests share. A test signs in first: stack()
// gives null while there is no home screen, and open() uses its result without a check.
class SettingPagesTest : public maintest::MainScreenFixture {
protected:
    // Undoes the settings that live outside a single test, and does so before the base class takes
    // its own part down, because switches() still reaches through the factory. Googletest calls
    // this after a failed ASSERT as well, so the tests need no clean-up of their own for these.
    void TearDown() override
    {
        // A picker set by a test may hold references to that test's local variables, which are
        // gone by now. It is taken out before anything else can call it.
        SetTvmUserInfoVController::setImagePicker(nullptr);
        OLImagePickerController::setSource(OLImagePickerController::SourceTypePhotoLibrary, nullptr);
        OLAppInfo::clearTestingValues();
        // The null check covers a run that ends with no account settings to put back. Both
        // switches go back on because the sound test starts by expecting them on.
        if (OLAccountSettings* s = switches()) {
            s->setNotifySing(true);
            s->setNotifyDance(true);
        }
        // Takes out the recording player. A raw pointer that a test kept to it must not be used
        // after this.
        OLSystemSound::setPlayer(nullptr);
        MainScreenFixture::TearDown();
    }
    static OLAccountSettings* switches() { return OLFactory::GetInstance()->accountManager()->accountSettings(); }
    static OLAccountPtr account() { return OLFactory::GetInstance()->accountManager()->account(); }
    // The account menu of the home screen's side bar (loaded), null when there is none.
    SetTvmAccountVController* sideMenu(OLSideBarController** barOut = nullptr)
    {
        // The cast gives null for a missing bar and for one of another class. The out parameter is
        // written before the return below, so a caller then gets null there too and not a stale
        // pointer.
        auto* bar = qobject_cast<OLSideBarController*>(delegate->leftSideBar());
        if (barOut)
            *barOut = bar;
        if (!bar)
            return nullptr;
        // Loads the bar's view before its children are read. With no children value(0) yields
        // null, which the cast passes on, so the caller sees one null for all these cases.
        bar->view();
        return qobject_cast<SetTvmAccountVController*>(bar->childViewControllers().value(0));
    }
    UINavigationController* stack() const
    {
        // Looked up again on each call, so no pointer to the stack outlives a sign-out.
        FYMainViewController* home = delegate->mainViewController();
        return home ? home->navigationController() : nullptr;
    }
    // Creates the scene from its storyboard and pushes it without animation, so it is the top page
    // when the call returns. A scene of another class than T records a failure, is not pushed and
    // gives null, so callers still need their own ASSERT before using the page.
    template <class T>
    T* open(const char* board, const char* scene)
    {
        auto* page = qobject_cast<T*>(UIStoryboard::storyboardWithName(QLatin1String(board))->instantiateViewControllerWithIdentifier(QLatin1String(scene)));
        EXPECT_NE(page, nullptr) << scene;
        if (page)
            stack()->pushViewController(page, false);
        return page;
    }
    // Finds a row by its cell's tag, so the tests do not depend on where a layout puts it.
    // Sections are searched in order and the first match wins. Without a match the failure is
    // recorded but the test goes on with the row at 0, 0.
    static NSIndexPath rowWithTag(UITableViewController* page, NSInteger tag)
    {
        UITableView* t = page->tableView();
        for (NSInteger s = 0; s < page->numberOfSectionsInTableView(t); ++s)
            for (NSInteger r = 0; r < page->tableViewNumberOfRowsInSection(t, s); ++r)
                if (page->staticCellAt(NSIndexPath(s, r)) && page->staticCellAt(NSIndexPath(s, r))->tag() == tag)
                    return NSIndexPath(s, r);
        ADD_FAILURE() << "no row tagged " << tag;
        return NSIndexPath(0, 0);
    }
    // Taps through the table as a user would, so the page's own row selection code runs rather
    // than being called directly.
    static void select(UITableViewController* page, NSInteger tag) { uitest::tapRow(page->tableView(), rowWithTag(page, tag)); }
    // Text of the first progress overlay inside this page's view, or an empty string when the page
    // has none. An overlay placed on another page is not found here.
    static QString hudText(UIViewController* page)
    {
        // The body returns in its first pass, so the loop serves as "the first one, if there is
        // one".
        for (auto* hud : page->view()->findChildren<OLProgressHUD*>())
            return hud->labelText();
        return {};
    }
    // Texts of the toasts anywhere in the window, whichever page raised them. Tests ask whether a
    // text is contained, since toasts of earlier steps may still be there.
    QStringList toasts() const
    {
        QStringList out;
        for (UIToastView* t : window->findChildren<UIToastView*>())
            out.append(t->text());
        return out;
    }
    // The last entry of the visible alerts, or null when none is up. Waits use the null to tell
    // that an alert has not come yet, so an old alert must be dismissed before waiting for a new
    // one.
    static UIAlertView* lastAlert()
    {
        const QList<UIAlertView*> alerts = UIAlertView::visibleAlerts();
        return alerts.isEmpty() ? nullptr : alerts.last();
    }
    // Sends to the test server, mainly to prepare its data or make it refuse. The app does not
    // learn of such a change by this call and has to fetch it.
    QJsonObject post(const QString& path, const QJsonObject& body) { return h.server()->postJson(path, body); }
};

TEST_F(SettingPagesTest, SettingsAndMeShowTheAccountAndLogOutAfterTheConfirmation)
{
    ASSERT_NE(signIn(), nullptr);
    // Both pages stay on the stack, Me below and Settings on top. The overlay check further down
    // looks at the two of them.
    auto* me = open<MeViewController>("Me", "MeView");
    auto* settings = open<SettingViewController>("Setting", "SettingView");
    ASSERT_TRUE(me && settings);
    EXPECT_EQ(settings->lbName()->text(), account()->name());
    EXPECT_EQ(settings->lbNumber()->text(), QStringLiteral("托维玛号:") + account()->userId());
    EXPECT_EQ(me->lblNumber()->text(), settings->lbNumber()->text());
    EXPECT_FALSE(settings->portraitView()->image().isNull()) << "an account without portrait shows the default one";

    // Block strangers: stored on the device and sent.
    uitest::setSwitch(settings->privacySwitch(), true);
    // Reads the stored setting back, which covers the device's side of the switch.
    EXPECT_TRUE(switches()->shieldStranger());
    uitest::setSwitch(settings->privacySwitch(), false);
    EXPECT_FALSE(switches()->shieldStranger());

    // Another alert of the page, and the confirmation cancelled: still signed in.
    UIAlertView other(QString(), QString(), nullptr, QStringLiteral("取消"), {QStringLiteral("好")});
    // Index 1 is the confirming button of the logout alert. Passing it with a foreign alert shows
    // that the page looks at which alert answered and not at the index alone. The status check
    // after the cancelled confirmation covers this call as well.
    settings->alertViewClickedButtonAtIndex(&other, 1);
    uitest::tap(settings->btnLogout());
    ASSERT_NE(lastAlert(), nullptr);
    EXPECT_EQ(lastAlert()->title(), QStringLiteral("退出登录"));
    uitest::tapSheetButtonAtIndex(lastAlert(), 0);
    // Gives a logout started by mistake the chance to run before the status is read.
    oltest::drainEvents();
    EXPECT_EQ(h.login()->currentLoginStatus(), OLLoginStatus::LoggedIn);

    // Confirmed: "注销中..." over the pages while the logout runs, then signed out.
    uitest::tap(settings->btnLogout());
    ASSERT_NE(lastAlert(), nullptr);
    QStringList shown;
    // Attached before the confirming tap, so the change to LoggingOut cannot be missed.
    OLEventHandler(QLatin1String(OLEventLoginStatusChanged)).attachBlock([&](const OLNotification&) {
        // The texts are read one event loop turn later, when the other handlers of this
        // notification have had their turn to put the overlay up. The list holds two entries once
        // sampled, even if both are empty, so a later notification does not replace the first
        // sample.
        if (h.login()->currentLoginStatus() == OLLoginStatus::LoggingOut && shown.isEmpty())
            QTimer::singleShot(0, [&] { shown = {hudText(settings), hudText(me)}; });
    }, settings);
    uitest::tapSheetButtonAtIndex(lastAlert(), 1);
    EXPECT_TRUE(oltest::waitUntil([&] { return !shown.isEmpty(); }, 15000));
    // One overlay at a time: it covers whichever of the two pages showed it last.
    EXPECT_EQ(shown.join(QString()), QStringLiteral("注销中..."));
    // If the logout is still under way, its one-shot timer is fired by hand instead of being
    // waited out.
    if (h.login()->currentLoginStatus() != OLLoginStatus::LoggedOut)
        h.fireOneShotTimer();
    EXPECT_TRUE(waitStatus(OLLoginStatus::LoggedOut));
}

TEST_F(SettingPagesTest, SideMenuRowsOpenTheirScreensAndCloseTheBarOnce)
{
    FYMainViewController* home = signIn();
    ASSERT_NE(home, nullptr);
    OLSideBarController* bar = nullptr;
    SetTvmAccountVController* menu = sideMenu(&bar);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->lbName()->text(), account()->name());
    EXPECT_FALSE(menu->imgviewMemberPointRedHot()->isHidden()) << "registered just now";
    // The five characters are the four of the title and the bracket. The number of points that
    // follows is left out of the comparison.
    EXPECT_EQ(menu->lbMemberPoints()->text().left(5), QStringLiteral("我的积分("));

    // The order of the entries matters: the last three replace the menu's rows with a single
    // made-up one, after which the real tags could no longer be found.
    struct Case {
        NSInteger tag;
        const char* screen; // class of the pushed page; null: nothing pushed
    } cases[] = {
        {SetTvmAccountVController::kUserInfo, "SetTvmUserInfoVController"},
        {SetTvmAccountVController::kMessageBoard, "MessageBoardViewController"},
        {SetTvmAccountVController::kAccountSettings, "MeSettingViewController"},
        {SetTvmAccountVController::kTelevisions, "SetTvmBindListController"},
        {SetTvmAccountVController::kFamilyList, "FamilyListVC"},
        {SetTvmAccountVController::kAbout, "SetTvmAboutTController"},
        {SetTvmAccountVController::kNothing108, nullptr},
        {SetTvmAccountVController::kNothing109, nullptr},
        {150, nullptr},
    };
    for (const Case& c : cases) {
        // Puts the start back for the next entry: the home screen on top and the bar open. The row
        // before has closed the bar and may have pushed a page.
        stack()->popToRootViewControllerAnimated(false);
        if (!bar->isOpen())
            bar->showHideSidebar();
        ASSERT_TRUE(bar->isOpen());
        // Takes the tags from kNothing108 upwards except kAnonymous, which includes 150. They get
        // a cell made here because searching the menu for them would fail.
        if (c.tag >= SetTvmAccountVController::kNothing108 && c.tag != SetTvmAccountVController::kAnonymous) {
            // Rows without an action (the menu shows none of them; a later layout may).
            auto* odd = new UITableViewCell(UITableViewCellStyleDefault, QString());
            odd->setTag(c.tag);
            menu->setStaticSections({{{}, {}, {odd}}});
            uitest::tapRow(menu->tableView(), NSIndexPath(0, 0));
        } else {
            select(menu, c.tag);
        }
        oltest::drainEvents();
        // The bar is opened and closed by the same toggle, so a row that called it twice would
        // leave the bar open. This check catches that as well as a row that never closes it.
        EXPECT_FALSE(bar->isOpen()) << "tag " << c.tag;
        UIViewController* top = stack()->topViewController();
        if (c.screen)
            EXPECT_STREQ(top->metaObject()->className(), c.screen) << "tag " << c.tag;
        else
            EXPECT_EQ(top, home) << "tag " << c.tag;
    }
    // The invitation leaves the bar open under its sheet.
    bar->showHideSidebar();
    // The bar is closed after the loop, so the single toggle above opened it. The sheet is
    // cancelled by its third button, index 2, and the bar must still be open then.
    menu->shareWithWeiBo();
    ASSERT_FALSE(UIActionSheet::visibleSheets().isEmpty());
    EXPECT_EQ(UIActionSheet::visibleSheets().last()->shownButtonTitles(),
              (QStringList{QStringLiteral("分享到微信朋友圈"), QStringLiteral("分享给微信好友"), QStringLiteral("取消")}));
    uitest::tapSheetButtonAtIndex(UIActionSheet::visibleSheets().last(), 2);
    EXPECT_TRUE(bar->isOpen());
}

// The side bar's header follows the account: its blurred copy of the portrait goes when the next account has none.
TEST_F(SettingPagesTest, TheSideBarHeaderFollowsTheAccountsPortrait)
{
    ASSERT_NE(signIn(), nullptr);
    SetTvmAccountVController* menu = sideMenu();
    ASSERT_NE(menu, nullptr);
    QTemporaryDir dir;
    // The portrait is handed over as a path, so the picture has to exist as a file for as long as
    // the header may read it. The temporary folder lives until the test ends.
    const QString file = dir.filePath(QStringLiteral("portrait.png"));
    QImage picture(40, 40, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(file));
    const QString before = account()->portrait();
    // The order carries the test: the first pass gives the header a picture, and the second has to
    // remove it. Starting with the empty portrait would only show that nothing had been set.
    for (const QString& portrait : {file, QString()}) {
        SCOPED_TRACE(portrait.toStdString());
        account()->setPortrait(portrait);
        // The menu redraws on this notification, so it is raised by hand after the change.
        // Draining the events lets it arrive before the header is checked.
        OLEventHandler(QLatin1String(OLEventAccountInfoChanged)).invokeInMainThread(OLAsyncResult(QVariant(), true, OLError()));
        oltest::drainEvents();
        EXPECT_EQ(menu->headerimagebg()->isHidden(), portrait.isEmpty());
        EXPECT_EQ(menu->headerimagebg()->image().isNull(), portrait.isEmpty());
    }
    // The account object is reached through the factory and is not this test's own, so its
    // portrait is put back.
    account()->setPortrait(before);
}

TEST_F(SettingPagesTest, FirstDayMarkerEndsAfter86399Seconds)
{
    const qint64 registered = 1'700'000'000'123;
    // Registration is in milliseconds and now is in seconds. 1'700'000'000'123 ms is second
    // 1'700'000'000, so a difference of 86399 still shows the marker and 86400 does not. The
    // lowest qint64 as registration time must count as long past and show nothing.
    struct Case {
        qint64 registerMs, now;
        bool shown;
    } cases[] = {
        {registered, 1'700'000'000, true},
        {registered, 1'700'000'000 + 86399, true},
        {registered, 1'700'000'000 + 86400, false},
        {std::numeric_limits<qint64>::min(), 1'700'000'000, false},
    };
    // A failure prints the seconds since registration, such as 86400, which says more than the
    // full time.
    for (const Case& c : cases)
        EXPECT_EQ(SetTvmAccountVController::isFirstDay(c.registerMs, c.now), c.shown) << c.now - 1'700'000'000;
}

TEST_F(SettingPagesTest, UserInfoEditsReachTheServiceAndRefusalsRevert)
{
    ASSERT_NE(signIn(), nullptr);
    auto* info = open<SetTvmUserInfoVController>("SettingTVM", "UserInfo");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->lblGender()->text(), QStringLiteral("未设置"));
    EXPECT_EQ(info->lblBirthday()->text(), QStringLiteral("无"));
    EXPECT_EQ(info->lbage()->text(), QStringLiteral("无"));

    // The gender row opens the choice while the gender is unset.
    select(info, SetTvmUserInfoVController::kGender);
    UIViewController* editor = stack()->topViewController();
    ASSERT_NE(editor, info);
    // The editor is examined through its property names, so its class need not be known here.
    // cType says which value is edited, cValue is the text shown now, and delegate is the page
    // that gets the result through settingFinished.
    EXPECT_EQ(editor->property("cType").toString(), QStringLiteral("CGender"));
    EXPECT_EQ(editor->property("cValue").toString(), QStringLiteral("未设置"));
    EXPECT_EQ(editor->property("delegate").value<QObject*>(), info);
    // Leaves the editor without a choice, so the gender is still unset. The result is then handed
    // to the page directly, with the same key the editor was given.
    uitest::tapBack(editor);
    info->settingFinished(QStringLiteral("CGender"), QStringLiteral("男"));
    ASSERT_TRUE(oltest::waitUntil([] { return account()->gender() == 1; }, 10000));
    // With the gender stored as 1 the same row must push nothing and answer with a single toast.
    select(info, SetTvmUserInfoVController::kGender);
    EXPECT_EQ(stack()->topViewController(), info) << "chosen once";
    EXPECT_TRUE(UIToastView::toastsIn(info->view()).size() == 1 && UIToastView::toastsIn(info->view()).value(0)->text() == QStringLiteral("此项不允许修改"));

    // A name and a birthday reach the service; the birthday keeps its month and day.
    info->settingFinished(QStringLiteral("CName"), QStringLiteral("周小川"));
    info->settingFinished(QStringLiteral("CBirthday"), QStringLiteral("1990-05-17"));
    // Checked without waiting: the sign follows the entered date at once and not the service's
    // answer. The expected text comes from the same helpers, so this checks the date used and not
    // the wording.
    EXPECT_EQ(info->lbStar()->text(), OLLibUtils::getConstellationString(OLLibUtils::convertDateToConstel(QDate(1990, 5, 17))));
    // Year, month and day go as three requests at once, so they may be stored in any order.
    ASSERT_TRUE(oltest::waitUntil([] {
        // All four values have to be right in the same poll. The month was entered as 05 and is
        // stored as 5, which is also why the refused birthday below returns to 1990-5-17.
        return account()->name() == QStringLiteral("周小川") && account()->birthDay() == QStringLiteral("17") &&
               account()->birthMonth() == QStringLiteral("5") && account()->birthYear() == QStringLiteral("1990");
    }, 10000)) << account()->birthYear().toStdString() << "-" << account()->birthMonth().toStdString() << "-"
               << account()->birthDay().toStdString();

    // Refused by the service, or unreadable before sending: the error shows and the stored value returns.
    const struct {
        const char* key;
        const char* value;
        UILabel* label;
        QString stored;
    } refusals[] = {
        {"CName", "<b>周</b>", info->lbName(), QStringLiteral("周小川")},
        {"CBirthday", "1990-13-45", info->lblBirthday(), QStringLiteral("1990-5-17")},
    };
    for (const auto& r : refusals) {
        // The wait below ends as soon as an alert is up, so one left by the previous entry would
        // end it too early.
        dismissAlerts();
        info->settingFinished(QLatin1String(r.key), QString::fromUtf8(r.value));
        ASSERT_TRUE(oltest::waitUntil([] { return lastAlert() != nullptr; }, 10000)) << r.key;
        EXPECT_FALSE(lastAlert()->message().isEmpty()) << r.key;
        EXPECT_EQ(r.label->text(), r.stored) << r.key;
    }
}

// The sign follows the stored birthday (1985-3-12 is 双鱼座) also when the service gave none; an edit that a lost
// connection stopped keeps the typed text for the next try, where a refusal put the stored value back.
TEST_F(SettingPagesTest, UserInfoSignFollowsTheBirthdayAndALostConnectionKeepsTheEdit)
{
    ASSERT_NE(signIn(), nullptr);
    // These values go into the account on the device and are not sent. The sign is set to -1, so
    // the page has to work it out from 1985-3-12.
    account()->setBirthYear(QStringLiteral("1985"));
    account()->setBirthMonth(QStringLiteral("3"));
    account()->setBirthDay(QStringLiteral("12"));
    account()->setConstellation(-1);
    // The page asks for a fresh record as it opens; the service holds that answer until the edit below has gone.
    const auto stall = [&](const QString& query) { return h.server()->getJson(QStringLiteral("/test/stall?key=AccountDetail") + query); };
    // Must come before the page is opened, because opening it sends the read that is to be held.
    stall(QStringLiteral("&ms=30000"));
    auto* info = open<SetTvmUserInfoVController>("SettingTVM", "UserInfo");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->lblBirthday()->text(), QStringLiteral("1985-3-12"));
    EXPECT_EQ(info->lbStar()->text(), QStringLiteral("双鱼座"));
    // A missing field counts as still pending through toBool(true), so an incomplete answer cannot
    // end the wait early.
    ASSERT_TRUE(oltest::waitUntil([&] { return !stall({}).value("pending").toBool(true); }, 20000)) << "the page's read";

    // The edit's endpoint drops the connection.
    OLConfigManager* config = OLFactory::GetInstance()->configManager();
    // Kept so that the working address can be put back after the dropped edit.
    const QString endpoint = config->serverConfig().stringValue(QStringLiteral("ModifyUserDetail"));
    // Sets the address on the server, has the app fetch its configuration, and then looks at what
    // the app holds. It is true when the fetch came back within ten seconds, succeeded and brought
    // this path. Setting the server alone would leave the app using the old address.
    const auto point = [&](const QString& path) {
        h.server()->setConfig(QStringLiteral("ModifyUserDetail"), path);
        std::optional<bool> fetched;
        config->asyncGetServerConfig(OLAsyncCallback([&](const OLAsyncResult& r) { fetched = r.successed(); }));
        return oltest::waitUntil([&] { return fetched.has_value(); }, 10000) && *fetched &&
               config->serverConfig().stringValue(QStringLiteral("ModifyUserDetail")) == path;
    };
    ASSERT_TRUE(point(QStringLiteral("/test/drop")));
    const QString stored = account()->name();
    dismissAlerts();
    info->settingFinished(QStringLiteral("CName"), QStringLiteral("林晓梅"));
    // The result is kept and not asserted here, because the address has to be put back before a
    // failure may end the test.
    const bool alerted = oltest::waitUntil([] { return lastAlert() != nullptr; }, 10000);
    EXPECT_TRUE(point(endpoint));
    ASSERT_TRUE(alerted);
    EXPECT_EQ(lastAlert()->message(), OL_TEXT_NETWORK_UNREACHABLE);
    EXPECT_EQ(info->lbName()->text(), QStringLiteral("林晓梅")) << "the typed name stays";
    // The record read as the page opened arrives now (a read of the test's own, answered after it, marks when),
    // and the page shows it: the typed name stays over it.
    stall(QStringLiteral("&release=1"));
    std::optional<bool> read;
    OLFactory::GetInstance()->accountManager()->asyncGetAccountDetail(
        OLAsyncCallback([&](const OLAsyncResult& r) { read = r.successed(); }), nullptr);
    // The value of the answer is looked at after the wait has succeeded. Reading the empty
    // optional after a timeout would be undefined.
    ASSERT_TRUE(oltest::waitUntil([&] { return read.has_value(); }, 20000) && *read) << "the records arrived";
    // Draws the page from the account again, which still has the stored name. The label must keep
    // the typed one, so the unsent edit has to take precedence over the record.
    info->showAccount();
    EXPECT_EQ(info->lbName()->text(), QStringLiteral("林晓梅")) << "the typed name stays over the record";
    EXPECT_EQ(account()->name(), stored);
    dismissAlerts();
}

TEST_F(SettingPagesTest, PickedPortraitIsReducedAndUploaded)
{
    // 300 by 200 is below 320 on both sides and stays as it is. 640 by 480 becomes a 320 square,
    // so the proportions are not kept. 319 by 320 shows that one side at 320 is enough, and that
    // the shorter side is then widened.
    struct Case {
        int w, h, sentW, sentH;
    } cases[] = {{300, 200, 300, 200}, {640, 480, 320, 320}, {640, 640, 320, 320}, {319, 320, 320, 320}};
    for (const Case& c : cases) {
        QPixmap p(c.w, c.h);
        p.fill(Qt::darkCyan);
        const UIImage out = SetTvmUserInfoVController::imageWithImage(UIImage(p));
        EXPECT_EQ(out.size(), CGSize(c.sentW, c.sentH)) << c.w << "x" << c.h;
    }

    ASSERT_NE(signIn(), nullptr);
    auto* info = open<SetTvmUserInfoVController>("SettingTVM", "UserInfo");
    ASSERT_NE(info, nullptr);
    // No picture in the photo library: the access alert.
    OLImagePickerController::setSource(OLImagePickerController::SourceTypePhotoLibrary, [] { return QImage(); });
    select(info, SetTvmUserInfoVController::kPortrait);
    ASSERT_FALSE(UIActionSheet::visibleSheets().isEmpty());
    uitest::tapSheetButtonAtIndex(UIActionSheet::visibleSheets().last(), 1);
    ASSERT_NE(lastAlert(), nullptr);
    EXPECT_EQ(lastAlert()->title(), QStringLiteral("请在隐私设置中，开通访问相册的权限后再试。"));
    dismissAlerts();

    int source = -1;
    // Replaces the picker and answers within the call, so the picture is on the page when the
    // sheet's button has been handled. The source number is noted to tell which button led here:
    // index 0 has to ask for source 0.
    SetTvmUserInfoVController::setImagePicker([&source](UIViewController*, int s, bool, std::function<void(const UIImage&)> picked) {
        source = s;
        QPixmap p(640, 480);
        p.fill(Qt::darkRed);
        picked(UIImage(p));
        return true;
    });
    const QString before = account()->portrait();
    const auto pictures = [] { return QDir(QDir::tempPath()).entryList({QStringLiteral("*.png")}, QDir::Files); };
    // Taken before the upload, so pictures already in the temporary folder do not count as left
    // behind.
    const QStringList picturesBefore = pictures();
    select(info, SetTvmUserInfoVController::kPortrait);
    uitest::tapSheetButtonAtIndex(UIActionSheet::visibleSheets().last(), 0);
    EXPECT_EQ(source, 0) << "the camera";
    // The 640 by 480 picture is shown in its reduced form, before the upload has been answered.
    EXPECT_EQ(info->portraitView()->image().size(), CGSize(320, 320));
    // Both conditions are needed: an account that passes through an empty portrait has changed
    // too, but has not received the new one.
    EXPECT_TRUE(oltest::waitUntil([&] { return account()->portrait() != before && !account()->portrait().isEmpty(); }, 10000))
        << account()->portrait().toStdString();
    // The account is fetched again after the service's answer, by which time the file written for the upload is gone.
    EXPECT_EQ(pictures().join(u' '), picturesBefore.join(u' ')) << "the uploaded picture is not left in the temporary folder";
}

TEST_F(SettingPagesTest, BlackAndPrivacyListsRemoveAddAndShowFailures)
{
    ASSERT_NE(signIn(), nullptr);
    const QString me = account()->userId();
    ASSERT_EQ(post(QStringLiteral("/test/fixtures/blacklist"), {{"user", me}}).value("userIds").toArray().size(), 3);
    // The relatives are for the adding part at the end. Their list is requested now, and the wait
    // for it comes just before it is needed.
    const QJsonObject seeded = post(QStringLiteral("/test/relatives"), {{"user", me}, {"count", 2}});
    OLFactory::GetInstance()->buddyManager()->asyncGetBuddyList();

    auto* black = open<SettingBlackTableController>("Me", "BlackList");
    ASSERT_NE(black, nullptr);
    ASSERT_TRUE(oltest::waitUntil([&] { return black->buddyList().size() == 3; }, 10000));
    EXPECT_EQ(black->tableViewNumberOfRowsInSection(black->tableView(), 0), 3);
    EXPECT_EQ(black->buddyList().value(0)->name(), QStringLiteral("赵志强"));

    // The row's button removes; a refused removal is shown and the member stays.
    auto* row = qobject_cast<SettingBlackTableCell*>(black->tableView()->cellForRowAtIndexPath(NSIndexPath(0, 0)));
    ASSERT_NE(row, nullptr);
    // The refusal is used up by one removal: the second tap below goes through without anything
    // being reset on the server.
    post(QStringLiteral("/test/blacklist/fail"), {{"user", me}});
    uitest::tap(row->dialButton);
    ASSERT_TRUE(oltest::waitUntil([] { return lastAlert() != nullptr; }, 10000));
    EXPECT_TRUE(lastAlert()->message().startsWith(QStringLiteral("删除失败:")));
    dismissAlerts();
    EXPECT_TRUE(oltest::waitUntil([&] { return black->buddyList().size() == 3; }, 10000));
    // The cell is fetched anew because the list was filled again after the refusal, and the
    // earlier pointer need not be the row on screen any more.
    row = qobject_cast<SettingBlackTableCell*>(black->tableView()->cellForRowAtIndexPath(NSIndexPath(0, 0)));
    uitest::tap(row->dialButton);
    ASSERT_TRUE(oltest::waitUntil([&] { return black->buddyList().size() == 2; }, 10000));
    // The row goes at once, before the service has the removal; the refusal set up next must not meet it.
    const auto membersOnServer = [&] {
        const QJsonObject list = h.server()->getJson(QStringLiteral("/api/ListBlackList?token=") + h.login()->token());
        return list.value("blackList").toArray().size();
    };
    ASSERT_TRUE(oltest::waitUntil([&] { return membersOnServer() == 2; }, 10000));
    stack()->popToRootViewControllerAnimated(false);

    // The privacy list is the same list; a refused swipe brings the row back with the reason.
    auto* allow = open<SetTvmAllowVController>("SettingTVM", "AllowLIst");
    ASSERT_NE(allow, nullptr);
    // No wait here: the two people left are already on the device when the second page opens.
    ASSERT_EQ(allow->buddyList().size(), 2);
    auto* cell = qobject_cast<AllowedTableViewCell*>(allow->tableViewCellForRowAtIndexPath(allow->tableView(), NSIndexPath(0, 0)));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->btnAdd()->titleForState(UIControlStateNormal), QStringLiteral("删除"));
    post(QStringLiteral("/test/blacklist/fail"), {{"user", me}});
    // The count goes from 2 to 1 with the swipe and back to 2 with the refusal. By the time the
    // alert is up the row must have returned, so the last check does not wait.
    uitest::swipeToDelete(allow->tableView(), NSIndexPath(0, 0));
    EXPECT_EQ(allow->buddyList().size(), 1) << "gone at once";
    ASSERT_TRUE(oltest::waitUntil([] { return lastAlert() != nullptr; }, 10000));
    EXPECT_TRUE(lastAlert()->message().startsWith(QStringLiteral("删除失败:")));
    dismissAlerts();
    EXPECT_EQ(allow->buddyList().size(), 2) << "back after the refusal";

    // Adding: relatives not on the list; cancel adds nothing, confirm pops back and the list grows.
    ASSERT_TRUE(oltest::waitUntil([] {
        // Counts the relatives among the buddies, each comparison adding 0 or 1. The adding page
        // below is filled from people already known, so it must not be opened before both have
        // arrived.
        int relatives = 0;
        for (const OLBuddyPtr& b : OLFactory::GetInstance()->buddyManager()->buddyList())
            relatives += b->relationType() == OLBuddy::RelationRelative;
        return relatives >= 2;
    }, 10000));
    allow->addAllowed();
    auto* add = qobject_cast<SetTvmAllowAddController*>(stack()->topViewController());
    ASSERT_NE(add, nullptr);
    ASSERT_EQ(add->buddyList().size(), 2) << seeded["userIds"].toArray().size();
    // Lets the newly pushed table build its rows, so that there is a cell to ask for.
    oltest::drainEvents();
    auto* addRow = qobject_cast<AllowedTableViewCell*>(add->tableView()->cellForRowAtIndexPath(NSIndexPath(0, 0)));
    ASSERT_NE(addRow, nullptr);
    EXPECT_EQ(addRow->btnAdd()->titleForState(UIControlStateNormal), QStringLiteral("添加"));
    uitest::tap(addRow->btnAdd());
    ASSERT_NE(lastAlert(), nullptr);
    EXPECT_EQ(lastAlert()->title(), QStringLiteral("确认添加？"));
    // Index 0 cancels, and the adding page must stay on top. The same row can then be tapped again
    // for the confirmed run with index 1, which takes the list from 2 to 3.
    uitest::tapSheetButtonAtIndex(lastAlert(), 0);
    EXPECT_EQ(stack()->topViewController(), add);
    uitest::tap(addRow->btnAdd());
    uitest::tapSheetButtonAtIndex(lastAlert(), 1);
    EXPECT_EQ(stack()->topViewController(), allow) << "back at once";
    EXPECT_TRUE(oltest::waitUntil([&] { return allow->buddyList().size() == 3; }, 10000));
}

// An empty privacy or black list says so on screen; the words go once the list has people.
TEST_F(SettingPagesTest, EmptyPrivacyAndBlackListsSaySoUntilTheyHavePeople)
{
    ASSERT_NE(signIn(), nullptr);
    // Returns the first label with this object name that is visible and has text, or an empty
    // string. Visibility in Qt includes the parents, so the page has to be on screen when it is
    // asked.
    const auto shownEmptyText = [](UITableViewController* page) {
        for (UILabel* l : page->tableView()->findChildren<UILabel*>(QStringLiteral("ol.setting.emptyState")))
            if (l->isVisible() && !l->text().isEmpty())
                return l->text();
        return QString();
    };
    auto* allow = open<SetTvmAllowVController>("SettingTVM", "AllowLIst");
    ASSERT_NE(allow, nullptr);
    EXPECT_EQ(shownEmptyText(allow), QStringLiteral("还没有受隐私保护的亲友，点右上角的“+”添加"));
    // Goes back to the home screen so that the black list is opened from there and not on top of
    // the privacy list.
    stack()->popToRootViewControllerAnimated(false);

    auto* black = open<SettingBlackTableController>("Me", "BlackList");
    ASSERT_NE(black, nullptr);
    EXPECT_EQ(shownEmptyText(black), QStringLiteral("黑名单里还没有人"));
    ASSERT_EQ(post(QStringLiteral("/test/fixtures/blacklist"), {{"user", account()->userId()}}).value("userIds").toArray().size(), 3);
    // The three people were added on the server alone. The shared manager has to fetch them, and
    // the open page must follow without being opened again.
    OLFactory::GetInstance()->blackListManager()->AsyncRefreshList(OLAsyncCallback(), nullptr);
    ASSERT_TRUE(oltest::waitUntil([&] { return black->buddyList().size() == 3; }, 10000));
    EXPECT_EQ(shownEmptyText(black), QString()) << "three people on the list";
}

TEST_F(SettingPagesTest, AccountSettingsClearsTheMessageBoxAndTheRefusedPasswordAlertLogsOut)
{
    ASSERT_NE(signIn(), nullptr);
    auto* page = open<MeSettingViewController>("Me", "MeSet");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->lblMobileNumber()->text(), account()->mobile());
    select(page, MeSettingViewController::kClearMessages);
    ASSERT_NE(lastAlert(), nullptr);
    EXPECT_EQ(lastAlert()->message(), QStringLiteral("确认清空消息记录？"));
    uitest::tapSheetButtonAtIndex(lastAlert(), 1);
    EXPECT_TRUE(oltest::waitUntil([&] { return toasts().contains(QStringLiteral("消息记录已清空")); }, 10000));

    // The two codes differ in the last digit: the first must pass without an alert, the second
    // must raise one. The null check relies on the clearing confirmation having been closed by its
    // button.
    page->handleLoginError(OLMakeError(10000001, QString(), QString()));
    EXPECT_EQ(lastAlert(), nullptr) << "only a refused password";
    page->handleLoginError(OLMakeError(10000002, QString(), QString()));
    ASSERT_NE(lastAlert(), nullptr);
    EXPECT_EQ(lastAlert()->shownButtonTitles(), QStringList{QStringLiteral("退出")});
    // Here index 0 is the logout, unlike the other alerts in these tests, where it cancels. There
    // is no second button, so the user cannot stay signed in.
    uitest::tapSheetButtonAtIndex(lastAlert(), 0);
    if (!oltest::waitUntil([&] { return h.login()->currentLoginStatus() == OLLoginStatus::LoggedOut; }, 3000))
        h.fireOneShotTimer();
    EXPECT_TRUE(waitStatus(OLLoginStatus::LoggedOut));
}

TEST_F(SettingPagesTest, AboutPagesAnswerNewerSameAndFailedChecks)
{
    ASSERT_NE(signIn(), nullptr);
    // Created before the first step that could open an address, so that nothing reaches the real
    // browser during the test.
    UrlRecorder urls;
    // These values stand in for the app's own and are cleared in TearDown. They are set before the
    // page is made, which shows the version when it opens.
    OLAppInfo::setValueForTesting(QLatin1String(OLAppInfoAppID), QStringLiteral("4242"));
    OLAppInfo::setValueForTesting(QLatin1String(OLAppInfoVersion), QStringLiteral("2.1.9"));
    OLAppInfo::setValueForTesting(QLatin1String(OLAppInfoStoreLookupAddress), h.server()->url(QStringLiteral("/lookup")));
    OLAppInfo::setValueForTesting(QLatin1String(OLAppInfoStoreHost), QStringLiteral("store.example.com"));

    // Newer (a numeric comparison): the upgrade alert; cancelling opens nothing.
    post(QStringLiteral("/test/storeversion"), {{"version", "2.1.10"}});
    auto* about = open<SetTvmAboutTController>("SettingTVM", "SetAbout");
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->lblVersion()->text(), QStringLiteral("托维玛2.1.9"));
    uitest::tap(about->btnVersion());
    ASSERT_TRUE(oltest::waitUntil([] { return lastAlert() != nullptr; }, 10000));
    EXPECT_EQ(lastAlert()->message(), QStringLiteral("发现新版本,是否进行升级？"));
    uitest::tapSheetButtonAtIndex(lastAlert(), 0);
    EXPECT_TRUE(urls.opened.isEmpty());
    // Cancelling opens nothing, but the address for the upgrade is kept and ends with the app's
    // number.
    EXPECT_TRUE(about->downloadUrl().endsWith(QStringLiteral("/app/4242")));

    // The same version: the button says so and stays quiet.
    post(QStringLiteral("/test/storeversion"), {{"version", "2.1.9"}});
    uitest::tap(about->btnVersion());
    ASSERT_TRUE(oltest::waitUntil([&] { return about->btnVersion()->titleForState(UIControlStateNormal) == QStringLiteral("您已是最新版本"); }, 10000));
    // The address kept from the newer version must be gone, or the page would still offer an
    // upgrade that no longer exists.
    EXPECT_TRUE(about->downloadUrl().isNull());

    // The rating page: https on the store host.
    select(about, 101);
    ASSERT_EQ(urls.opened.size(), 1);
    EXPECT_EQ(urls.opened.value(0).scheme(), QStringLiteral("https"));
    EXPECT_EQ(urls.opened.value(0).host(), QStringLiteral("store.example.com"));
    EXPECT_TRUE(urls.opened.value(0).query().contains(QStringLiteral("id=4242")));

    // The older page: before an answer, after a failed lookup.
    UIScriptedWebPages pages;
    // Nothing is expected to listen on port 1 of the local machine, so the lookup fails quickly.
    // It is set before the older page opens.
    OLAppInfo::setValueForTesting(QLatin1String(OLAppInfoStoreLookupAddress), QStringLiteral("http://127.0.0.1:1/lookup"));
    auto* older = open<SettingAboutViewController>("Setting", "SettingAbout");
    ASSERT_NE(older, nullptr);
    select(older, 1);
    EXPECT_TRUE(toasts().contains(QStringLiteral("此版本已为最新版本")));
    // The page marks a failed lookup with the word error in place of an address. The same row,
    // which before the answer said the version was the latest, must then report the network.
    ASSERT_TRUE(oltest::waitUntil([&] { return older->downloadUrl() == QStringLiteral("error"); }, 10000));
    select(older, 1);
    EXPECT_TRUE(toasts().contains(QStringLiteral("网络无法连接，请稍后再试")));

    // Feedback opens in the in-app page at the configured address; nothing goes to the desktop browser.
    urls.opened.clear();
    select(older, 4);
    auto* web = qobject_cast<WebViewController*>(stack()->topViewController());
    ASSERT_NE(web, nullptr);
    // Only the start is compared, because the page adds a query that carries the user's token.
    EXPECT_TRUE(web->webUrl().startsWith(h.server()->tlsUrl(QStringLiteral("/web/feedback"))))
        << web->webUrl().toStdString();
    UIScriptedWebPage* page = UIScriptedWebPages::of(web->webView());
    ASSERT_TRUE(page && !page->loads().isEmpty());
    EXPECT_EQ(page->loads().first().scheme(), QStringLiteral("https"));
    EXPECT_TRUE(page->loads().first().query().contains(QStringLiteral("token=") + h.login()->token())) << "a service page over https";
    EXPECT_TRUE(urls.opened.isEmpty());
}

TEST_F(SettingPagesTest, TurningTheSoundOffSilencesTheHomeScreensChime)
{
    // The player is handed over to OLSystemSound, and the raw pointer is kept to read what was
    // played. It may be used until TearDown takes the player out.
    auto player = std::make_unique<OLRecordingSoundPlayer>();
    OLRecordingSoundPlayer* played = player.get();
    OLSystemSound::setPlayer(std::move(player));
    MsgVoiceManager::getInstance()->enablePlayVoice(true);
    ASSERT_NE(signIn(), nullptr);
    auto* sound = open<SettingSoundViewController>("Setting", "SettingSound");
    ASSERT_NE(sound, nullptr);
    // The expectations below depend on this start. With the vibration off, the first message would
    // give an empty list.
    EXPECT_TRUE(sound->soundSwitch()->isOn() && sound->shakeSwitch()->isOn() && sound->newmsgSwitch()->isOn());

    // Builds a new message on each call and announces it as an arrival from the service would be.
    // The events are drained so that the home screen has reacted before the player is read.
    const auto receive = [] {
        auto m = std::make_shared<OLMessage>();
        m->setType(1);
        m->setRole(1);
        m->setContent(QStringLiteral("在吗"));
        m->setToId(QStringLiteral("g1"));
        OLNotificationCenter::defaultCenter().post(QLatin1String(OLEventMessageReceived), OLAsyncResult(QVariant::fromValue(m), true));
        oltest::drainEvents();
    };
    uitest::setSwitch(sound->soundSwitch(), false);
    EXPECT_FALSE(switches()->notifySing());
    // Drops what was played before, so the list holds the answer to this one message. The
    // comparison is exact: a chime next to the vibration would fail it.
    played->clear();
    receive();
    EXPECT_EQ(played->played(), QStringList{QStringLiteral("vibrate")}) << "the vibration stays";
    // The opposite setting: vibration off and sound on must leave the chime alone. Together the
    // two runs show that neither switch controls the other.
    uitest::setSwitch(sound->shakeSwitch(), false);
    uitest::setSwitch(sound->soundSwitch(), true);
    played->clear();
    receive();
    EXPECT_EQ(played->played(), QStringList{QStringLiteral("sound msgvoice.caf")});
}

// Each row of the side menu shows its own drawing at rest and the pressed drawing while held, both at the style's
// size; a missing or misnamed picture leaves the row without an icon. Pressing swaps the two and lifts the title.
TEST(SideMenuRows, ShowTheirIconAtRestAndPressed)
{
    // The pictures come from the source tree. No sign-in is needed, since the menu is built on its
    // own without the home screen.
    UIImage::addResourceFolder(QString::fromStdString(oltest::sourcePath("resources/images")));
    auto* menu = new SetTvmAccountVController;
    UINavigationController nav(menu);
    // Loads the view, which the menu needs before its rows are counted.
    menu->view();
    int rows = 0;
    QSet<QByteArray> drawings;
    UITableView* t = menu->tableView();
    for (NSInteger s = 0; s < menu->numberOfSectionsInTableView(t); ++s)
        for (NSInteger r = 0; r < menu->tableViewNumberOfRowsInSection(t, s); ++r) {
            // Cells of another class give null and are passed over, so the count at the end covers
            // the rows that have an icon.
            auto* cell = qobject_cast<SetTvmMenuCell*>(menu->staticCellAt(NSIndexPath(s, r)));
            if (!cell)
                continue;
            ++rows;
            const UIImage rest = cell->imgNor()->image(), pressed = cell->imgTouch()->image();
            ASSERT_FALSE(rest.isNull()) << "row " << cell->tag();
            ASSERT_FALSE(pressed.isNull()) << "row " << cell->tag();
            EXPECT_EQ(rest.size(), CGSize(SettingStyle::kMenuIconSize, SettingStyle::kMenuIconSize)) << "row " << cell->tag();
            EXPECT_EQ(cell->imgNor()->frame(), cell->imgTouch()->frame());
            const QImage restPixels = rest.pixmap().toImage(), pressedPixels = pressed.pixmap().toImage();
            EXPECT_NE(restPixels, pressedPixels) << "row " << cell->tag() << ": the pressed form looks the same";
            // The bytes of the pixels serve as the key, so two rows with the same drawing fall
            // together. The set then has fewer entries than there are rows, which the last check
            // finds.
            drawings.insert(QByteArray(reinterpret_cast<const char*>(restPixels.constBits()), int(restPixels.sizeInBytes())));

            EXPECT_FALSE(cell->imgNor()->isHidden());
            EXPECT_TRUE(cell->imgTouch()->isHidden());
            // Pressing has to hide one picture and show the other, at the same frame, so the icon
            // does not jump. After the release the title must have its resting size again.
            cell->setHighlighted(true, false);
            EXPECT_TRUE(cell->imgNor()->isHidden());
            EXPECT_FALSE(cell->imgTouch()->isHidden());
            EXPECT_EQ(cell->lbTitle()->font().pointSize(), SettingStyle::menuTitlePressedFont().pointSize());
            cell->setHighlighted(false, false);
            EXPECT_EQ(cell->lbTitle()->font().pointSize(), SettingStyle::menuTitleFont().pointSize());
        }
    EXPECT_EQ(rows, 11) << "the points row and ten action rows";
    EXPECT_EQ(drawings.size(), rows) << "every row has a drawing of its own";
}

} // namespace

#include "setting_pages_test.moc"
