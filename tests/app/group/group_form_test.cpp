// The creation form on the signed-in home screen against devserver, tapped and typed through the window. A new
// group without picture and description lists both in the pop-up ("群简介15到300字以内"); a picked picture (the picker's
// stand-in) stands in for the missing own portrait; two taps on "创建" create one group. Correcting a group under
// review works on a copy: a new name shows on the form while the cached group keeps its name until it is saved,
// leaving unsaved changes nothing, and saving brings the correction into it. A group the manager does not know is
// fetched; when it cannot be, the form says why and closes. A group's area limit fills only an empty profile area.
// A picked picture's temporary JPEG goes after the upload, or with the form.
#include "main_fixture.h"

#include "Base/OLFactory.h"
#include "Chat/OLImagePicker.h"
#include "Group/GroupCreateVController.h"
#include "Group/GroupInfoPopController.h"
#include "Group/GroupListCell.h"
#include "Group/GroupListVController.h"
#include "Group/GroupPicture.h"
#include "Group/GroupTabViewController.h"
#include "Group/OLGroup+Ext.h"
#include "Manager/Model/OLAccount.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLGroupManager.h"
#include "Setting/SettingEditControllers.h"
#include "Helper/OLAreaHelper.h"
#include "Share/ShareViewController.h"
#include "async_answer.h"
#include "child_process.h"
#include "group_screen_steps.h"

#include <QDir>
#include <QJsonArray>
#include <QPointer>

#include "qstring_print.h"

namespace {

class GroupFormScreens : public maintest::MainScreenFixture {
protected:
    void TearDown() override
    {
        OLSetGroupImagePicker(nullptr);
        MainScreenFixture::TearDown();
    }
    GroupTabViewController* openMine(FYMainViewController* home) { return grouptest::openOwnGroups(window, home); }
    // The row tagged TAG of FORM tapped, its text editor filled with TEXT and saved.
    void edit(GroupCreateVController* form, int tag, const QString& text)
    {
        uitest::tapFound([form, tag] { return form->cellWithTag(tag); });
        auto* editor = waitForPushed<SettingAcctDetailVController>();
        ASSERT_TRUE(editor);
        window->layoutTreeIfNeeded();
        grouptest::typeIntoEditor(editor, text);
        editor->save();
        ASSERT_TRUE(waitForPushed<GroupCreateVController>() == form) << uitest::alertMessages().join(u'|').toStdString();
        window->layoutTreeIfNeeded();
    }
    static int serverGroupCount()
    {
        const oltest::Answer a = oltest::call([](const OLAsyncCallback& cb) { OLFactory::GetInstance()->groupManager()->AsyncGetMyGroupListRefresh(1000, cb); });
        return a.ok() ? int(OLFactory::GetInstance()->groupManager()->getMyGroupsList().size()) : -1;
    }
};

TEST_F(GroupFormScreens, ANewGroupIsCheckedAndCreatedOnceWhateverTheTaps)
{
    h.server()->setConfig(QStringLiteral("create_group_score"), QStringLiteral("100"));
    FYMainViewController* home = signIn();
    ASSERT_TRUE(home);
    h.server()->getJson(QStringLiteral("/test/points?user=%1&add=300").arg(OLOwnUserId()));
    grouptest::AlbumStandIn album(Qt::darkYellow);

    GroupTabViewController* tab = openMine(home);
    ASSERT_TRUE(tab);
    uitest::tap(tab->createButton());
    auto* form = waitForPushed<GroupCreateVController>();
    ASSERT_TRUE(form);
    window->layoutTreeIfNeeded();
    EXPECT_EQ(form->lbScoreDesc()->attributedText().string(), QStringLiteral("你有300个积分,还可以创建3个群聊"));

    edit(form, GroupCreateVController::kTagName, QStringLiteral("李家小院"));
    uitest::tap(form->btnCreate());
    auto pops = form->findChildren<GroupInfoPopController*>();
    ASSERT_EQ(pops.size(), 1);
    window->layoutTreeIfNeeded();
    QStringList shown;
    for (UILabel* l : pops.first()->labels())
        if (!l->isHidden())
            shown << l->attributedText().string();
    EXPECT_EQ(shown, (QStringList{QStringLiteral("﹡ 图片不能为空"), QStringLiteral("﹡ 群简介15到300字以内")}));
    uitest::tap(pops.first()->btnOk());
    EXPECT_FALSE(pops.first()->view()->superview());

    edit(form, GroupCreateVController::kTagContent, QStringLiteral("一二三四五六七八九十一二三四五"));
    grouptest::choosePictureFromAlbum([form] { return form->cellWithTag(GroupCreateVController::kTagPicture); });
    ASSERT_TRUE(oltest::waitUntil([form] { return form->group() && !form->group()->pic().isEmpty(); }, 15000))
        << uitest::alertMessages().join(u'|').toStdString();
    EXPECT_EQ(album.picker.picks, 1);

    // Two quick taps: the second lands while the first is under way.
    const int before = int(OLFactory::GetInstance()->groupManager()->getMyGroupsList().size());
    uitest::tap(form->btnCreate());
    if (form->btnCreate()->isEnabled())
        uitest::tap(form->btnCreate());
    EXPECT_FALSE(form->btnCreate()->isEnabled()) << "saving is off until the answer";
    ASSERT_TRUE(oltest::waitUntil([this, form] { return stack()->topViewController() != form; }, 15000))
        << uitest::alertMessages().join(u'|').toStdString();
    EXPECT_EQ(serverGroupCount(), before + 1) << "one group for two taps";
}

TEST_F(GroupFormScreens, CorrectingWorksOnACopyAndAnUnknownGroupCloses)
{
    FYMainViewController* home = signIn();
    ASSERT_TRUE(home);
    h.server()->getJson(QStringLiteral("/test/points?user=%1&add=300").arg(OLOwnUserId()));
    auto made = std::make_shared<OLGroup>();
    made->setName(QStringLiteral("王家亲友"));
    made->setContent(QStringLiteral("一家人在这里分享每天的生活和照片吧"));
    made->setGenderForbid(-1);
    const oltest::Answer created = oltest::call([&](const OLAsyncCallback& cb) { OLFactory::GetInstance()->groupManager()->AsyncCreateGroup(made, cb); });
    ASSERT_TRUE(created.ok()) << created.code();
    const QString id = created.value<OLGroupPtr>()->Id();

    GroupTabViewController* tab = openMine(home);
    ASSERT_TRUE(tab);
    GroupListVController* mine = tab->groupMine();
    ASSERT_TRUE(oltest::waitUntil([&] { return !mine->myGroups().isEmpty(); }, 15000));
    uitest::tapFound([&] { return grouptest::rowWhere(mine, [&](const OLGroup& g) { return g.Id() == id; }); });
    auto* form = waitForPushed<GroupCreateVController>();
    ASSERT_TRUE(form);
    window->layoutTreeIfNeeded();
    EXPECT_EQ(form->lbScoreDesc2()->text(), OLFactory::GetInstance()->accountManager()->account()->name());
    edit(form, GroupCreateVController::kTagName, QStringLiteral("王家大院"));
    EXPECT_EQ(form->lbName()->text(), QStringLiteral("王家大院"));
    const OLGroupPtr cached = OLFactory::GetInstance()->groupManager()->findGroupbyId(id);
    ASSERT_TRUE(cached);
    EXPECT_NE(form->group().get(), cached.get()) << "the form edits a copy, not the cached group";
    EXPECT_EQ(cached->name(), QStringLiteral("王家亲友")) << "the form edits a copy";
    uitest::tapBack(form);
    ASSERT_TRUE(oltest::waitUntil([this, form] { return stack()->topViewController() != form; }, 15000));
    EXPECT_EQ(OLFactory::GetInstance()->groupManager()->findGroupbyId(id)->name(), QStringLiteral("王家亲友")) << "nothing kept unsaved";

    // Saved, the correction reaches the cached group and its row.
    uitest::tapFound([&] { return grouptest::rowWhere(mine, [&](const OLGroup& g) { return g.Id() == id; }); });
    form = waitForPushed<GroupCreateVController>();
    ASSERT_TRUE(form);
    window->layoutTreeIfNeeded();
    EXPECT_EQ(form->lbName()->text(), QStringLiteral("王家亲友")) << "a new form starts from the cached group";
    edit(form, GroupCreateVController::kTagName, QStringLiteral("王家大院"));
    grouptest::AlbumStandIn album(Qt::darkYellow);
    grouptest::choosePictureFromAlbum([form] { return form->cellWithTag(GroupCreateVController::kTagPicture); });
    ASSERT_TRUE(oltest::waitUntil([form] { return form->group() && !form->group()->pic().isEmpty(); }, 15000))
        << uitest::alertMessages().join(u'|').toStdString();
    uitest::tap(form->btnCreate());
    ASSERT_TRUE(oltest::waitUntil([this, form] { return stack()->topViewController() != form; }, 15000))
        << uitest::alertMessages().join(u'|').toStdString();
    EXPECT_EQ(OLFactory::GetInstance()->groupManager()->findGroupbyId(id)->name(), QStringLiteral("王家大院")) << "the saved name is merged";

    // A group nobody knows: the details are asked for, the refusal is said and the form closes.
    UIViewController* top = stack()->topViewController();
    auto* unknown = qobject_cast<GroupCreateVController*>(
        UIStoryboard::storyboardWithName(QStringLiteral("GroupView"))->instantiateViewControllerWithIdentifier(QStringLiteral("GroupCreate")));
    ASSERT_TRUE(unknown);
    unknown->setEditGroupId(QStringLiteral("987654321"));
    stack()->pushViewController(unknown, false);
    ASSERT_TRUE(oltest::waitUntil([] { return !uitest::alertMessages().isEmpty(); }, 15000));
    ASSERT_TRUE(oltest::waitUntil([this, top] { return stack()->topViewController() == top; }, 15000)) << "the form closes";
    uitest::dismissAlerts();
}

// A group's area limit becomes the user's own area only while the profile has none: the first choice fills the
// profile, a later one leaves it as it is.
TEST_F(GroupFormScreens, AnAreaLimitFillsOnlyAnEmptyProfileArea)
{
    h.server()->setConfig(QStringLiteral("create_group_score"), QStringLiteral("100"));
    FYMainViewController* home = signIn();
    ASSERT_TRUE(home);
    h.server()->getJson(QStringLiteral("/test/points?user=%1&add=300").arg(OLOwnUserId()));
    OLAccountManager* accounts = OLFactory::GetInstance()->accountManager();
    ASSERT_TRUE(accounts->account()->areaCode().isEmpty()) << "a new user has no area";
    GroupTabViewController* tab = openMine(home);
    ASSERT_TRUE(tab);
    const auto chooseCity = [&](int cityRow) {
        uitest::tap(tab->createButton());
        auto* form = waitForPushed<GroupCreateVController>();
        ASSERT_TRUE(form);
        window->layoutTreeIfNeeded();
        uitest::tapFound([form] { return form->cellWithTag(GroupCreateVController::kTagArea); });
        auto* provinces = waitForPushed<SettingAcctDetailTController>();
        ASSERT_TRUE(provinces);
        int zhejiang = -1;
        for (int i = 0; i < OLAreaHelper::getInstance().provinceList().size(); ++i)
            if (OLAreaHelper::getInstance().provinceList().value(i)->code() == QLatin1String("330000"))
                zhejiang = i;
        ASSERT_GE(zhejiang, 0);
        uitest::tapRow(provinces->tableView(), NSIndexPath(0, zhejiang));
        auto* cities = waitForPushed<SettingAcctDetailTController>();
        ASSERT_TRUE(cities && cities != provinces);
        window->layoutTreeIfNeeded();
        uitest::tapRow(cities->tableView(), NSIndexPath(0, cityRow));
        cities->save();
        ASSERT_EQ(waitForPushed<GroupCreateVController>(), form);
        uitest::tapBack(form);
        ASSERT_TRUE(oltest::waitUntil([this, form] { return stack()->topViewController() != form; }, 15000));
    };
    chooseCity(1); // 宁波市
    ASSERT_TRUE(oltest::waitUntil([accounts] { return accounts->account()->areaCode() == QLatin1String("330200"); }, 15000))
        << "the empty profile area takes the group's: " << accounts->account()->areaCode().toStdString();
    chooseCity(0); // 杭州市
    // Nothing is to arrive: the profile is read again from the service to be sure.
    const oltest::Answer again = oltest::call([accounts](const OLAsyncCallback& cb) { accounts->asyncGetAccountDetail(cb, nullptr); });
    ASSERT_TRUE(again.ok()) << again.code();
    EXPECT_EQ(accounts->account()->areaCode(), QStringLiteral("330200")) << "a profile with an area keeps it";
    EXPECT_TRUE(uitest::alertMessages().isEmpty());
}

// A group the manager does not hold (no list read yet) is fetched for the form, which opens saving once it is there.
TEST_F(GroupFormScreens, AGroupNotCachedIsFetchedForTheForm)
{
    FYMainViewController* home = signIn();
    ASSERT_TRUE(home);
    h.server()->postJson(QStringLiteral("/test/groups/seed"),
                         QJsonObject{{"groupId", ""}, {"members", QJsonArray{OLOwnUserId()}}, {"name", QStringLiteral("陈家老屋")}});
    OLGroupManager* groups = OLFactory::GetInstance()->groupManager();
    const oltest::Answer mine = oltest::call([groups](const OLAsyncCallback& cb) { groups->AsyncGetMyGroupListRefresh(1000, cb); });
    ASSERT_TRUE(mine.ok());
    QString id;
    for (const OLGroupPtr& g : groups->getMyGroupsList())
        if (g->name() == QStringLiteral("陈家老屋"))
            id = g->Id();
    ASSERT_FALSE(id.isEmpty());
    groups->reset(); // as after a restart with no lists read yet
    ASSERT_FALSE(groups->findGroupbyId(id));

    auto* form = qobject_cast<GroupCreateVController*>(
        UIStoryboard::storyboardWithName(QStringLiteral("GroupView"))->instantiateViewControllerWithIdentifier(QStringLiteral("GroupCreate")));
    ASSERT_TRUE(form);
    form->setEditGroupId(id);
    stack()->pushViewController(form, false);
    ASSERT_TRUE(oltest::waitUntil([form] { return form->lbName()->text() == QStringLiteral("陈家老屋"); }, 15000))
        << uitest::alertMessages().join(u'|').toStdString();
    EXPECT_TRUE(form->btnCreate()->isEnabled()) << "saving opens once the group is there";
    EXPECT_EQ(stack()->topViewController(), form);
    EXPECT_TRUE(uitest::alertMessages().isEmpty());
}

// A picked picture goes out through a temporary JPEG, which is gone once the upload is answered, and with the form
// when it closes before the answer.
TEST_F(GroupFormScreens, APicturesTemporaryJpegGoesAfterTheUploadAndWithTheForm)
{
    oltest::TempDir tmp("ol-group-jpeg");
    ASSERT_TRUE(tmp.ok());
    const QByteArray tmpBefore = qgetenv("TMPDIR");
    qputenv("TMPDIR", QByteArray::fromStdString(tmp.path()));
    struct Restore {
        QByteArray value;
        ~Restore() { value.isEmpty() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", value); }
    } restore{tmpBefore};
    const QDir dir(QString::fromStdString(tmp.path()));
    const auto jpegs = [&dir] { return dir.entryList({QStringLiteral("*.jpg")}, QDir::Files); };

    h.server()->setConfig(QStringLiteral("create_group_score"), QStringLiteral("100"));
    FYMainViewController* home = signIn();
    ASSERT_TRUE(home);
    h.server()->getJson(QStringLiteral("/test/points?user=%1&add=300").arg(OLOwnUserId()));
    grouptest::AlbumStandIn album(Qt::darkMagenta);
    GroupTabViewController* tab = openMine(home);
    ASSERT_TRUE(tab);
    uitest::tap(tab->createButton());
    QPointer<GroupCreateVController> form = waitForPushed<GroupCreateVController>();
    ASSERT_TRUE(form);
    window->layoutTreeIfNeeded();
    grouptest::choosePictureFromAlbum([form] { return form->cellWithTag(GroupCreateVController::kTagPicture); });
    ASSERT_TRUE(oltest::waitUntil([form] { return form->group() && !form->group()->pic().isEmpty(); }, 15000))
        << uitest::alertMessages().join(u'|').toStdString();
    EXPECT_EQ(jpegs(), QStringList()) << "gone after the upload";

    // The next upload's answer held: the form closes while it waits.
    h.server()->getJson(QStringLiteral("/test/stall?key=UploadPicture&ms=20000"));
    grouptest::choosePictureFromAlbum([form] { return form->cellWithTag(GroupCreateVController::kTagPicture); });
    ASSERT_TRUE(oltest::waitUntil([this] {
        return !h.server()->getJson(QStringLiteral("/test/stall?key=UploadPicture")).value("pending").toBool();
    }, 15000)) << "the upload reaches the service";
    EXPECT_EQ(jpegs().size(), 1) << "the JPEG is there while the upload waits";
    uitest::tapBack(form);
    ASSERT_TRUE(oltest::waitUntil([form] { return form.isNull(); }, 15000)) << "the form goes";
    EXPECT_EQ(jpegs(), QStringList()) << "gone with the form";
    h.server()->getJson(QStringLiteral("/test/stall?key=UploadPicture&release=1"));
}

} // namespace
