// The profile and account settings against devserver, as the demo user: the own profile with its editors (name
// guard and refusal, gender once with its confirmation, birthday limits, province then city), the picture wall
// (a 640 x 640 pick uploaded as 320 x 320, no delete badge while uploading, wobble edit mode, delete, a list
// the service read before a deletion that does not bring the photo back), the viewer
// (opening index, zoom limits, the page held within the pictures, saving to the album folder), another user's
// page (add as contact, remark, delete and black list only after the answer), the password change with its
// checks and the new password at the next sign-in, and the switch screen corrected by the service.
#include "main_fixture.h"

#include "Helper/OLAreaHelper.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLAccountSettings.h"
#include "Manager/OLBlackListManager.h"
#include "Manager/OLBuddyManager.h"
#include "Manager/OLPicWallManager.h"
#include "Setting/OLImagePickerController.h"
#include "Setting/PicWallViewController.h"
#include "Common/BaseViewController.h"
#include "Setting/SettingAcctViewController.h"
#include "Setting/SettingEditControllers.h"
#include "Setting/SettingPasswordControllers.h"

#include "async_answer.h"

#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTimeZone>

#include <algorithm>

namespace {

OLAccountManager* accounts() { return OLFactory::GetInstance()->accountManager(); }
OLBuddyManager* buddies() { return OLFactory::GetInstance()->buddyManager(); }

// The screen an editor hands its value back to: each "key=value" it was given.
struct EditorOpener : QObject, AccSettingDelegate {
    QStringList got;
    void settingFinished(const QString& k, const QString& v) override { got << k + "=" + v; }
};

class ProfileTest : public maintest::MainScreenFixture {
protected:
    void TearDown() override
    {
        OLImagePickerController::setSource(OLImagePickerController::SourceTypePhotoLibrary, nullptr);
        UIPhotoAlbumSetFolderForTesting(QString());
        MainScreenFixture::TearDown();
    }
    // Registers and signs in a fresh account; its number and password are kept.
    bool signInFresh()
    {
        mobile = logintest::freshMobile();
        const bool ok = oltest::registerThroughSteps(logintest::AppHarness::login(), mobile, password, [this](const QString& m) { return h.smsCode(m); });
        return ok && waitStatus(OLLoginStatus::LoggedIn)
               && oltest::waitUntil([this] { return delegate->mainViewController() != nullptr; }, 15000);
    }
    // The demo profile and wall on the signed-in account, read back into the account manager.
    void giveDemoProfile()
    {
        const QJsonObject r = h.server()->postJson(QStringLiteral("/test/fixtures/profile"), {{"userId", accounts()->account()->userId()}});
        ASSERT_EQ(r.value("wall").toArray().size(), 6);
        ASSERT_TRUE(oltest::awaitResult([](OLAsyncCallback cb, OLError* e) { return accounts()->asyncGetAccountDetail(cb, e); }).successed());
    }
    SettingAcctViewController* openProfile(const OLBuddyPtr& person = nullptr)
    {
        UIViewController* vc = UIStoryboard::storyboardWithName(QStringLiteral("Setting"))->instantiateViewControllerWithIdentifier(QStringLiteral("AccoutInfo"));
        auto* page = qobject_cast<SettingAcctViewController*>(vc);
        if (page && person)
            setBuddy(page, person);
        stack()->pushViewController(vc, false);
        return page;
    }
    static void tapSheet(const QString& title)
    {
        ASSERT_TRUE(oltest::waitUntil([] { return !UIActionSheet::visibleSheets().isEmpty(); }, 5000));
        UIActionSheet* sheet = UIActionSheet::visibleSheets().last();
        for (NSInteger i = 0; i < sheet->numberOfButtons(); ++i)
            if (sheet->buttonTitleAtIndex(i) == title) {
                uitest::tapSheetButtonAtIndex(sheet, i);
                return;
            }
        FAIL() << "no button " << title.toStdString();
    }
    static bool waitAlert(const QString& text)
    {
        return oltest::waitUntil([text] {
            for (UIAlertView* a : UIAlertView::visibleAlerts())
                if (a->message() == text || a->title() == text)
                    return true;
            return false;
        }, 15000);
    }
    QImage fetchPicture(const QString& url)
    {
        QNetworkAccessManager nam;
        QNetworkReply* reply = nam.get(QNetworkRequest{QUrl(url)});
        oltest::waitUntil([reply] { return reply->isFinished(); }, 15000);
        QImage img = QImage::fromData(reply->readAll());
        delete reply;
        return img;
    }
    // The row of a province in the province list (the area table's order).
    static int provinceRow(const QString& code)
    {
        const QList<OLAreaPtr>& list = OLAreaHelper::getInstance().provinceList();
        for (int i = 0; i < list.size(); ++i)
            if (list.at(i)->code() == code)
                return i;
        return -1;
    }
    bool waitToastNow(const QString& text)
    {
        for (UIToastView* t : UIToastView::toastsIn(window))
            if (t->text() == text)
                return true;
        return false;
    }
    bool waitToast(const QString& text)
    {
        return oltest::waitUntil([this, text] {
            for (UIToastView* t : UIToastView::toastsIn(window))
                if (t->text() == text)
                    return true;
            return false;
        }, 15000);
    }
    QString mobile;
    const QString password = QStringLiteral("secret12");
};

TEST_F(ProfileTest, OwnProfileShowsTheDemoValuesAndEditsReachTheService)
{
    ASSERT_TRUE(signInFresh());
    giveDemoProfile();
    SettingAcctViewController* page = openProfile();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->isCurrentUser());
    EXPECT_EQ(page->valueLabel(SettingAcctViewController::RowName)->text(), QStringLiteral("林晓梅"));
    EXPECT_EQ(page->valueLabel(SettingAcctViewController::RowGender)->text(), QStringLiteral("未设置"));
    EXPECT_EQ(page->valueLabel(SettingAcctViewController::RowBirthday)->text(), QStringLiteral("1985-3-12"));
    EXPECT_EQ(page->valueLabel(SettingAcctViewController::RowCity)->text(), QStringLiteral("浙江 杭州市"));
    EXPECT_EQ(page->lbVelotaId()->text(), accounts()->account()->userId());
    EXPECT_TRUE(page->cell(SettingAcctViewController::RowOperate)->isHidden());

    // Name: the guard stops at 7; a name the service refuses alerts and the label shows the stored one again.
    page->openRow(SettingAcctViewController::RowName);
    auto* name = waitForPushed<SettingAcctDetailVController>();
    ASSERT_NE(name, nullptr);
    name->textValue()->setText(QString());
    uitest::type(name->textValue(), QStringLiteral("一二三四五六七八"));
    EXPECT_EQ(name->textValue()->text(), QStringLiteral("一二三四五六七"));
    name->textValue()->setText(QStringLiteral("<小梅>"));
    name->save();
    ASSERT_TRUE(waitAlert(QStringLiteral("含有非法字符！"))) << alertMessages().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(page->valueLabel(SettingAcctViewController::RowName)->text(), QStringLiteral("林晓梅"));
    dismissAlerts();
    page->openRow(SettingAcctViewController::RowName);
    name = waitForPushed<SettingAcctDetailVController>();
    name->textValue()->setText(QStringLiteral("林小梅"));
    name->save();
    ASSERT_TRUE(oltest::waitUntil([] { return accounts()->account()->name() == QStringLiteral("林小梅"); }, 15000));

    // Gender: editable while not given, after the confirmation sheet; then no more.
    page->openRow(SettingAcctViewController::RowGender);
    auto* gender = waitForPushed<SettingAcctDetailTController>();
    ASSERT_NE(gender, nullptr);
    uitest::tapRow(gender->tableView(), NSIndexPath(0, 0));
    gender->save();
    tapSheet(QStringLiteral("取消"));
    EXPECT_EQ(stack()->topViewController(), gender); // cancelled: the editor stays with the choice made
    gender->save();
    tapSheet(QStringLiteral("确认"));
    ASSERT_TRUE(oltest::waitUntil([] { return accounts()->account()->gender() == 1; }, 15000));
    EXPECT_TRUE(oltest::waitUntil([page] { return page->valueLabel(SettingAcctViewController::RowGender)->text() == QStringLiteral("男"); }, 5000));
    EXPECT_FALSE(page->shouldPerformSegueWithIdentifier(QStringLiteral("CGender"), nullptr));

    // Birthday: the wheel holds between 1 January 1900 and today; the chosen date reaches the service whole.
    page->openRow(SettingAcctViewController::RowBirthday);
    auto* birth = waitForPushed<SettingAcctDetailBController>();
    ASSERT_NE(birth, nullptr);
    EXPECT_EQ(birth->datePicker()->date().date(), QDate(1985, 3, 12));
    struct Turn {
        QDate chosen, shown;
    } turns[] = {{QDate::currentDate().addDays(3), QDate::currentDate()}, {QDate(1899, 6, 1), QDate(1900, 1, 1)}, {QDate(2000, 2, 29), QDate(2000, 2, 29)}};
    for (const Turn& t : turns) {
        birth->datePicker()->setDate(QDateTime(t.chosen, QTime(12, 0)));
        birth->dateChanged();
        EXPECT_EQ(birth->datePicker()->date().date(), t.shown) << t.chosen.toString().toStdString();
    }
    EXPECT_EQ(birth->lbStar()->text(), QStringLiteral("双鱼座"));
    birth->save();
    ASSERT_TRUE(oltest::waitUntil([] {
        const OLAccountPtr a = accounts()->account();
        return a->birthYear() == QLatin1String("2000") && a->birthMonth() == QLatin1String("2") && a->birthDay() == QLatin1String("29");
    }, 15000));

    // Area: a province, then its city, back on the profile with the city's code.
    page->openRow(SettingAcctViewController::RowCity);
    auto* provinces = waitForPushed<SettingAcctDetailTController>();
    ASSERT_NE(provinces, nullptr);
    const int zhejiang = provinceRow(QStringLiteral("330000"));
    ASSERT_GE(zhejiang, 0);
    uitest::tapRow(provinces->tableView(), NSIndexPath(0, zhejiang));
    auto* cities = waitForPushed<SettingAcctDetailTController>();
    ASSERT_NE(cities, provinces);
    UITableView* t = cities->tableView();
    ASSERT_TRUE(t->cellForRowAtIndexPath(NSIndexPath(0, 0)));
    EXPECT_EQ(t->cellForRowAtIndexPath(NSIndexPath(0, 0))->accessoryType(), UITableViewCellAccessoryCheckmark); // 杭州市
    uitest::tapRow(t, NSIndexPath(0, 1));
    cities->save();
    EXPECT_EQ(stack()->topViewController(), page);
    ASSERT_TRUE(oltest::waitUntil([] { return accounts()->account()->areaCode() == QLatin1String("330200"); }, 15000));
    EXPECT_TRUE(oltest::waitUntil([page] { return page->valueLabel(SettingAcctViewController::RowCity)->text() == QStringLiteral("浙江 宁波市"); }, 5000));
}

TEST_F(ProfileTest, TextEditorGuardsCountersAndDateForms)
{
    struct Case {
        QString key;
        int maxNum;
        QString typed, kept, saveAlert;
    } cases[] = {
        {"CName", -1, "", "", "请输入名称"},
        {"CName", 10, "一二三四五六七八九十一", "一二三四五六七八九十", ""},
        {"CRemark", -1, "", "", ""},                    // an empty remark is handed back
        {"CMyWeixin", -1, "", "", "请输入微信号"},
        {"CJob", -1, QString(25, u'a'), QString(20, u'a'), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        EditorOpener opener;
        UIWindow window(CGRect(0, 0, 375, 667));
        auto* editor = new SettingAcctDetailVController;
        editor->setCType(c.key);
        editor->setCMaxNum(c.maxNum);
        editor->setDelegateObject(&opener);
        window.setRootViewController(new UINavigationController(editor));
        window.makeKeyAndVisible();
        uitest::type(editor->textValue(), c.typed);
        EXPECT_EQ(editor->textValue()->text(), c.kept);
        uitest::tapTitled(&window, QStringLiteral("保存"));
        if (c.saveAlert.isEmpty()) {
            EXPECT_EQ(opener.got, QStringList{c.key + "=" + c.kept});
        } else {
            EXPECT_TRUE(opener.got.isEmpty());
            EXPECT_EQ(alertMessages().value(0), c.saveAlert);
        }
        dismissAlerts();
    }
    // A 24-hour clock for activity times; times are held to the next quarter hour within 31 days.
    EXPECT_EQ(SettingAcctDetailVController::dateFormatFor(QStringLiteral("CTypeActivityTime")), QStringLiteral("yyyy-MM-dd HH:mm"));
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1700000000, QTimeZone::utc()); // 22:13:20 UTC
    EXPECT_EQ(SettingAcctDetailVController::clampActivityTime(now.addSecs(-300), now).toSecsSinceEpoch(), 1700000100);
    EXPECT_EQ(SettingAcctDetailVController::clampActivityTime(now.addDays(40), now).toSecsSinceEpoch(), 1700000000 - 1700000000 % 86400 + 2678400);
    EXPECT_EQ(SettingAcctDetailVController::clampActivityTime(now.addSecs(1000), now).toSecsSinceEpoch(), 1700001000); // 22:30 stays
}

// The signature editor shows a grey hint while empty; a user's tap into the text clears it, so what they type is
// all that is saved (not the hint before it, nor nothing at all).
TEST_F(ProfileTest, ASignatureTypedAfterATapIsSavedWithoutTheHint)
{
    EditorOpener opener;
    UIWindow window(CGRect(0, 0, 375, 667));
    auto* editor = new SettingAcctDetailVController;
    editor->setCType(QStringLiteral("CSign"));
    editor->setDelegateObject(&opener);
    window.setRootViewController(new UINavigationController(editor));
    window.makeKeyAndVisible();
    window.layoutTreeIfNeeded();
    ASSERT_TRUE(editor->isEmpty());
    ASSERT_FALSE(editor->txtMultiValue()->isFirstResponder());
    uitest::type(editor->txtMultiValue(), QStringLiteral("一家人"));
    EXPECT_EQ(editor->txtMultiValue()->text(), QStringLiteral("一家人"));
    uitest::tapTitled(&window, QStringLiteral("保存"));
    EXPECT_EQ(opener.got, QStringList{QStringLiteral("CSign=一家人")}) << alertMessages().join(u'|').toStdString();
    dismissAlerts();
}

TEST_F(ProfileTest, PictureWallAddWobbleDeleteAndTheViewer)
{
    ASSERT_TRUE(signInFresh());
    giveDemoProfile();
    QTemporaryDir album;
    UIPhotoAlbumSetFolderForTesting(album.path());
    QImage big(640, 640, QImage::Format_RGB32);
    big.fill(QColor(80, 140, 200));
    OLImagePickerController::setSource(OLImagePickerController::SourceTypePhotoLibrary, [big] { return big; });
    SettingAcctViewController* page = openProfile();
    ASSERT_NE(page, nullptr);
    UICollectionView* grid = page->picWallView();
    ASSERT_TRUE(oltest::waitUntil([page] { return page->picWalllist().size() == 6; }, 15000));
    EXPECT_EQ(page->collectionViewNumberOfItemsInSection(grid, 0), 7); // six photos and the add tile

    // The add tile, the library, the framing step: the photo shows at once, without a badge until it is listed.
    h.server()->getJson(QStringLiteral("/test/stall?key=PicWallList&ms=3000"));
    page->tapProfileImage(6);
    tapSheet(QStringLiteral("从手机相册选择"));
    auto* picker = qobject_cast<OLImagePickerController*>(stack()->presentedViewController());
    ASSERT_NE(picker, nullptr);
    EXPECT_TRUE(page->isPickingImg());
    picker->usePhoto();
    EXPECT_FALSE(page->isPickingImg());
    ASSERT_EQ(page->picWalllist().size(), 7);
    EXPECT_EQ(page->picWalllist().last()->Id(), -1);
    page->longPressProfileImage(0);
    ASSERT_TRUE(page->picWallDelete());
    grid->reloadData();
    auto* uploading = static_cast<PicWallCell*>(grid->cellForItemAtIndexPath(NSIndexPath(0, 6)));
    auto* listed = static_cast<PicWallCell*>(grid->cellForItemAtIndexPath(NSIndexPath(0, 0)));
    ASSERT_TRUE(uploading && listed);
    EXPECT_TRUE(uploading->deleteButton()->isHidden());
    EXPECT_TRUE(uploading->isWobbling());
    EXPECT_FALSE(listed->deleteButton()->isHidden());
    page->deletePhoto(6); // no id yet: nothing to delete
    EXPECT_EQ(page->picDeleteIndex(), -1);
    // Listed by the service: the photo has its id, and the file it got is 320 x 320.
    ASSERT_TRUE(oltest::waitUntil([page] { return page->picWalllist().size() == 7 && page->picWalllist().last()->Id() > 0; }, 15000));
    EXPECT_EQ(fetchPicture(page->picWalllist().last()->url()).size(), QSize(320, 320));
    EXPECT_EQ(page->collectionViewNumberOfItemsInSection(grid, 0), 8); // seven photos and the add tile

    // Delete the first photo: the rest move up, and the service forgets it.
    const qint64 first = page->picWalllist().first()->Id(), second = page->picWalllist().at(1)->Id();
    page->deletePhoto(0);
    ASSERT_TRUE(oltest::waitUntil([page] { return page->picWalllist().size() == 6; }, 5000));
    EXPECT_EQ(page->picWalllist().first()->Id(), second);
    EXPECT_EQ(page->picDeleteIndex(), -1);
    OLPicWallManager* wall = page->picWallManager();
    EXPECT_TRUE(oltest::waitUntil([wall, first] {
        if (!oltest::awaitResult([wall](OLAsyncCallback cb, OLError* e) { return wall->asyncGetPicList(QString(), cb, e); }).successed())
            return false;
        for (const OLPicWallPtr& p : wall->getPicWallList())
            if (p->Id() == first)
                return false;
        return wall->getPicWallList().size() == 6;
    }, 15000));
    page->tapCollectionView();
    EXPECT_FALSE(page->picWallDelete());

    // The viewer opens at the tapped photo; zoom holds within 0.5-2; a long press saves to the album folder.
    page->tapProfileImage(2);
    auto* viewer = waitForPushed<PicWallViewController>();
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->curPageIndex(), 2);
    EXPECT_EQ(viewer->lbPage()->text(), QStringLiteral("3/6"));
    PicWallZoomView* zoom = viewer->pages().at(2);
    zoom->setZoomScale(5);
    EXPECT_EQ(zoom->zoomScale(), 2);
    zoom->setZoomScale(0.1);
    EXPECT_EQ(zoom->zoomScale(), 0.5);
    oltest::waitUntil([zoom] { return !zoom->imageView()->image().isNull(); }, 10000);
    viewer->longPressImage();
    tapSheet(QStringLiteral("保存图片到相册"));
    EXPECT_EQ(QDir(album.path()).entryList(QDir::Files).size(), 1);
}

// A portrait picked on the own page reaches the service, and the picture written for the upload does not stay in
// the temporary folder.
TEST_F(ProfileTest, APickedPortraitIsUploadedAndItsFileGoesAfterTheAnswer)
{
    ASSERT_TRUE(signInFresh());
    giveDemoProfile();
    QImage big(640, 480, QImage::Format_RGB32);
    big.fill(QColor(200, 90, 60));
    OLImagePickerController::setSource(OLImagePickerController::SourceTypePhotoLibrary, [big] { return big; });
    SettingAcctViewController* page = openProfile();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(oltest::waitUntil([page] { return page->portraitView()->property("tapInstalled").toBool(); }, 15000));
    const QString before = accounts()->account()->portrait();
    const auto pictures = [] { return QDir(QDir::tempPath()).entryList({QStringLiteral("*.png")}, QDir::Files); };
    const QStringList picturesBefore = pictures();

    uitest::tap(page->portraitView());
    tapSheet(QStringLiteral("从手机相册选择"));
    auto* picker = qobject_cast<OLImagePickerController*>(stack()->presentedViewController());
    ASSERT_NE(picker, nullptr);
    picker->usePhoto();
    EXPECT_TRUE(oltest::waitUntil([&] { return pictures() == picturesBefore; }, 15000))
        << "the uploaded picture is left in the temporary folder: " << pictures().join(u' ').toStdString();
    ASSERT_TRUE(oltest::awaitResult([](OLAsyncCallback cb, OLError* e) { return accounts()->asyncGetAccountDetail(cb, e); }).successed());
    EXPECT_NE(accounts()->account()->portrait(), before) << "the service has the new portrait";
}

// An account-detail answer the service read before an own edit was confirmed does not undo the edit.
TEST_F(ProfileTest, AccountDetailReadBeforeAnEditDoesNotUndoIt)
{
    ASSERT_TRUE(signInFresh());
    oltest::drainEvents();
    ASSERT_EQ(accounts()->account()->gender(), -1);

    // The service reads the account with its gender unset and answers 3 s later; the gender is set meanwhile.
    h.server()->getJson(QStringLiteral("/test/stall?key=AccountDetail&ms=3000"));
    oltest::Answer held;
    ASSERT_TRUE(accounts()->asyncGetAccountDetail(held.callback(), nullptr));
    ASSERT_TRUE(oltest::waitUntil([this] {
        return !h.server()->getJson(QStringLiteral("/test/stall?key=AccountDetail")).value("pending").toBool();
    }, 15000));
    oltest::Answer edit;
    ASSERT_TRUE(accounts()->asyncModifyAccountDetail(OLAccountItemGender, 1, edit.callback(), nullptr));
    ASSERT_TRUE(edit.wait());
    ASSERT_TRUE(edit.ok());
    EXPECT_EQ(accounts()->account()->gender(), 1);

    ASSERT_TRUE(held.wait());
    ASSERT_TRUE(held.ok());
    EXPECT_EQ(accounts()->account()->gender(), 1);
}

TEST_F(ProfileTest, PictureWallListReadBeforeADeletionDoesNotBringThePhotoBack)
{
    ASSERT_TRUE(signInFresh());
    giveDemoProfile();
    SettingAcctViewController* page = openProfile();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(oltest::waitUntil([page] { return page->picWalllist().size() == 6; }, 15000));
    const qint64 first = page->picWalllist().first()->Id();
    const auto holds = [first](const OLPicWallList& list) {
        return std::any_of(list.begin(), list.end(), [first](const OLPicWallPtr& p) { return p->Id() == first; });
    };

    // The service reads the list with six photos and answers 4 s later; the first photo is deleted meanwhile.
    h.server()->getJson(QStringLiteral("/test/stall?key=PicWallList&ms=4000"));
    OLPicWallManager* wall = page->picWallManager();
    oltest::Answer held;
    ASSERT_TRUE(wall->asyncGetPicList(QString(), held.callback(), nullptr));
    ASSERT_TRUE(oltest::waitUntil([this] {
        return !h.server()->getJson(QStringLiteral("/test/stall?key=PicWallList")).value("pending").toBool();
    }, 15000));
    page->deletePhoto(0);
    ASSERT_TRUE(oltest::waitUntil([page] { return page->picWalllist().size() == 5; }, 5000));

    // The caller, the cache and the page get the list as it is after the deletion.
    ASSERT_TRUE(held.wait());
    ASSERT_TRUE(held.ok());
    EXPECT_FALSE(holds(held.value<OLPicWallList>()));
    EXPECT_EQ(held.value<OLPicWallList>().size(), 5);
    EXPECT_FALSE(holds(wall->getPicWallList()));
    oltest::drainEvents();
    EXPECT_FALSE(holds(page->picWalllist()));
    EXPECT_EQ(page->picWalllist().size(), 5);
    EXPECT_EQ(page->collectionViewNumberOfItemsInSection(page->picWallView(), 0), 6); // five photos and the add tile
}

TEST_F(ProfileTest, ViewerHoldsThePageWithinThePictures)
{
    QVariantList twelve;
    for (int i = 0; i < 12; ++i)
        twelve << QStringLiteral("/nonexistent/%1.png").arg(i);
    PicWallViewController viewer;
    viewer.setPicWallList(twelve);
    viewer.setCurPageIndex(11);
    QStringList deleted;
    viewer.setBlockDelete([&deleted](const QString& url) { deleted << url; });
    viewer.view(); // loads the pages
    EXPECT_EQ(viewer.lbPage()->text(), QStringLiteral("12/12"));
    viewer.scrollView()->setContentOffset(CGPoint(viewer.scrollView()->frame().width() * 11, 0));
    EXPECT_EQ(viewer.pageInView(), 11);
    viewer.btnDeleteClicked();
    EXPECT_EQ(deleted, QStringList{QStringLiteral("/nonexistent/11.png")});
    viewer.scrollView()->setContentOffset(CGPoint(-200, 0));
    EXPECT_EQ(viewer.pageInView(), 0);
}

TEST_F(ProfileTest, AnotherUsersPageActsOnlyOnTheAnswer)
{
    const QString otherMobile = logintest::freshMobile();
    ASSERT_TRUE(h.registerAccount(otherMobile, QStringLiteral("other123")));
    ASSERT_TRUE(signInFresh());
    const OLAsyncResult found = oltest::awaitResult([otherMobile](OLAsyncCallback cb, OLError* e) { return accounts()->asyncGetUserDetail(otherMobile, cb, e); });
    ASSERT_TRUE(found.successed());
    const OLBuddyPtr stranger = found.result().value<OLBuddyPtr>();
    ASSERT_TRUE(stranger);

    SettingAcctViewController* page = openProfile(stranger);
    ASSERT_FALSE(page->isCurrentUser());
    EXPECT_FALSE(page->btnAddFriend()->isHidden());
    EXPECT_TRUE(page->btnMessage()->isHidden());
    EXPECT_EQ(page->navigationItem()->rightBarButtonItem(), nullptr);
    for (const char* id : {"CName", "CGender", "CBirthday", "CProv", "CSign"})
        EXPECT_FALSE(page->shouldPerformSegueWithIdentifier(QString::fromLatin1(id), nullptr)) << id;

    // The page shows the person's details once the service has given them.
    ASSERT_TRUE(oltest::waitUntil([page, otherMobile] { return page->valueLabel(SettingAcctViewController::RowPhone)->text() == otherMobile; }, 15000));

    // Add as contact: the toast and back to the home screen.
    page->btnAddFriendPressed();
    ASSERT_TRUE(oltest::waitUntil([this] { return stack()->viewControllers().size() == 1; }, 15000))
        << stack()->viewControllers().size() << " " << stack()->topViewController()->metaObject()->className() << " "
        << alertMessages().join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(buddies()->getBuddyInList(stranger->friendId()));

    // The contact's page, opened again on the person's buddy record now in the list: the remark is saved.
    openProfile(buddies()->getBuddyInList(stranger->friendId()));
    page = qobject_cast<SettingAcctViewController*>(stack()->topViewController());
    ASSERT_NE(page, nullptr) << stack()->topViewController()->metaObject()->className();
    ASSERT_EQ(buddy(page)->friendId(), stranger->friendId());
    EXPECT_TRUE(page->btnAddFriend()->isHidden());
    EXPECT_TRUE(page->shouldPerformSegueWithIdentifier(QStringLiteral("CSign"), nullptr));
    page->settingFinished(QStringLiteral("CRemark"), QStringLiteral("老王"));
    ASSERT_TRUE(oltest::waitUntil([&] { return buddies()->getBuddyInList(stranger->friendId())->alias() == QStringLiteral("老王"); }, 15000));

    // Black list: the toast only once the service took it.
    h.server()->getJson(QStringLiteral("/test/stall?key=AddBlackList&ms=3000"));
    page->addToBlackList();
    oltest::drainEvents();
    EXPECT_FALSE(waitToastNow(QStringLiteral("已成功加入到黑名单")));
    ASSERT_TRUE(waitToast(QStringLiteral("已成功加入到黑名单")));
    EXPECT_FALSE(OLFactory::GetInstance()->blackListManager()->getBlackList().isEmpty());

    // Delete: the page stays until the answer, then pops.
    h.server()->getJson(QStringLiteral("/test/stall?key=DeleteContactPerson&ms=3000"));
    page->deleteContact();
    EXPECT_EQ(stack()->topViewController(), page);
    ASSERT_TRUE(oltest::waitUntil([this] { return stack()->viewControllers().size() == 1; }, 15000));
}

TEST_F(ProfileTest, PasswordChecksThenTheNewPasswordSignsIn)
{
    ASSERT_TRUE(signInFresh());
    auto* screen = new SettingChgPwdViewController;
    stack()->pushViewController(screen, false);
    struct Case {
        QString oldPwd, newPwd, again, message;
        int focus; // 0 old, 1 new, 2 repetition
    } cases[] = {
        {"", "abcdef", "abcdef", "请输入旧密码", 0},
        {"secret12", "", "", "请输入新密码", 1},
        {"secret12", "abcde", "abcde", "新密码长度不能少于6位", 1},
        {"secret12", "abcdef", "", "请再次输入新密码", 2},
        {"secret12", "abcdef", "ABCDEF", "两次密码输入不一致", 2},
    };
    UITextField* fields[] = {screen->txtOldpwd(), screen->txtNewpwd(), screen->txtReNewpwd()};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        screen->txtOldpwd()->setText(c.oldPwd);
        screen->txtNewpwd()->setText(c.newPwd);
        screen->txtReNewpwd()->setText(c.again);
        screen->btnOkClick();
        EXPECT_EQ(alertMessages(), QStringList{c.message});
        EXPECT_TRUE(fields[c.focus]->isFirstResponder());
        dismissAlerts();
    }
    // The registration's limit of 20 characters, not fewer.
    screen->txtNewpwd()->setText(QString());
    uitest::type(screen->txtNewpwd(), QString(21, u'x'));
    EXPECT_EQ(screen->txtNewpwd()->text().size(), 20);

    // A wrong old password: the service's reason.
    screen->txtOldpwd()->setText(QStringLiteral("wrong99"));
    screen->txtNewpwd()->setText(QStringLiteral("fresh456"));
    screen->txtReNewpwd()->setText(QStringLiteral("fresh456"));
    screen->btnOkClick();
    ASSERT_TRUE(waitAlert(QStringLiteral("密码修改失败,原因:密码错误！")));
    dismissAlerts();
    screen->txtOldpwd()->setText(password);
    screen->btnOkClick();
    ASSERT_TRUE(waitToast(QStringLiteral("密码修改已成功")));
    ASSERT_TRUE(h.logout());
    OLError error;
    ASSERT_TRUE(logintest::AppHarness::login()->asyncLogin(OLLoginAccount::initWithPassport(mobile, QStringLiteral("fresh456")), &error));
    EXPECT_TRUE(waitStatus(OLLoginStatus::LoggedIn));
}

TEST_F(ProfileTest, SwitchTakesTheServiceValue)
{
    ASSERT_TRUE(signInFresh());
    OLAccountSettings* settings = accounts()->accountSettings();
    ASSERT_TRUE(oltest::awaitResult([](OLAsyncCallback cb, OLError* e) { return accounts()->asyncSetNotNoticeNightSetting(true, cb, e); }).successed());
    settings->setNeightNoDisturb(false);
    auto* screen = new SettingDisturbViewController;
    screen->setCType(SettingDisturbViewController::kNightNoDisturb);
    stack()->pushViewController(screen, false);
    ASSERT_TRUE(oltest::waitUntil([screen] { return screen->Switch()->isOn(); }, 15000));
    EXPECT_TRUE(settings->neightNoDisturb());

    screen->Switch()->setOn(false);
    screen->switched();
    EXPECT_FALSE(settings->neightNoDisturb());
    ASSERT_TRUE(oltest::waitUntil([] {
        const OLAsyncResult r = oltest::awaitResult([](OLAsyncCallback cb, OLError* e) { return accounts()->asyncGetNotNoticeNightSetting(cb, e); });
        return r.successed() && !r.result().toBool();
    }, 15000));
}

} // namespace
