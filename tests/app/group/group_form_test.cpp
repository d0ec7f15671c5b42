// The creation form on the signed-in home screen against devserver, tapped and typed through the window. A new
// group without picture and description lists both in the pop-up ("群简介15到300字以内"); a picked picture (the picker's
// stand-in) stands in for the missing own portrait; two taps on "创建" create one group. Correcting a group under
// review works on a copy: a new name shows on the form while the cached group keeps its name until it is saved,
// and leaving unsaved changes nothing. A group the manager does not know is fetched; when it cannot be, the form
// says why and closes.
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
#include "Share/ShareViewController.h"
#include "async_answer.h"

#include <QJsonArray>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

class GroupFormScreens : public maintest::MainScreenFixture {
protected:
    void TearDown() override
    {
        OLSetGroupImagePicker(nullptr);
        MainScreenFixture::TearDown();
    }
    GroupTabViewController* openMine(FYMainViewController* home)
    {
        auto* share = qobject_cast<ShareViewController*>(home->shareListController());
        uitest::tap(home->btnBuddyList());
        uitest::tap(home->btnShare());
        uitest::tap(share->btnFamily());
        window->layoutTreeIfNeeded();
        auto* tab = qobject_cast<GroupTabViewController*>(share->groupController());
        if (tab) {
            uitest::tap(tab->btnGroupMine());
            window->layoutTreeIfNeeded();
        }
        return tab;
    }
    // The row tagged TAG of FORM tapped, its text editor filled with TEXT and saved.
    void edit(GroupCreateVController* form, int tag, const QString& text)
    {
        uitest::tapFound([form, tag] { return form->cellWithTag(tag); });
        auto* editor = waitForPushed<SettingAcctDetailVController>();
        ASSERT_TRUE(editor);
        window->layoutTreeIfNeeded();
        if (editor->multiview() && !editor->multiview()->isHidden()) {
            uitest::type(editor->txtMultiValue(), text);
        } else {
            editor->textValue()->setText(QString());
            uitest::type(editor->textValue(), text);
        }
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
    OLScriptedImagePicker picker;
    picker.next = QImage(640, 480, QImage::Format_RGB32);
    picker.next.fill(Qt::darkYellow);
    OLSetGroupImagePicker(&picker);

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
    uitest::tapFound([form] { return form->cellWithTag(GroupCreateVController::kTagPicture); });
    QList<UIActionSheet*> sheets = UIActionSheet::visibleSheets();
    ASSERT_EQ(sheets.size(), 1);
    uitest::tapSheetButton(sheets.first(), QStringLiteral("从手机相册选择"));
    ASSERT_TRUE(oltest::waitUntil([form] { return form->group() && !form->group()->pic().isEmpty(); }, 15000))
        << uitest::alertMessages().join(u'|').toStdString();
    EXPECT_EQ(picker.picks, 1);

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
    uitest::tapFound([&]() -> UIView* {
        for (NSInteger row = 0; row < mine->tableView()->numberOfRowsInSection(0); ++row)
            if (auto* c = qobject_cast<GroupListCell*>(mine->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(row, 0)));
                c && c->group() && c->group()->Id() == id)
                return c;
        return nullptr;
    });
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

} // namespace
