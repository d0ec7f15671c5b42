// The group screens end to end: this test process (A, signed in with a mobile number, the home screen as the root
// of an offscreen window) and an olcore child (B) through devserver. A makes a group through the gate and the
// form (the editors, the picker's stand-in for the picture, the pop-up for what is missing); its row shows
// "group_ico_request", and "group_ico_allow_me" once the review opens it. B asks to join; from the row's chat
// (its details opened as its info item does) A's member list shows B's agree button, and after agreeing the row reads "已接受". B's group
// text shows in the chat A opens from the row. A asks to join B's group from its details on the recommended page;
// once B refuses, the group's details offer joining again.
#include "async_answer.h"
#include "group/group_screen_steps.h"
#include "local_core.h"
#include "olcore_child.h"
#include "screens_window.h"
#include "ui_driving.h"

#include "Chat/GroupVC.h"
#include "Chat/OLImagePicker.h"
#include "Chat/OLMessage+UI.h"
#include "Group/GroupCreateVController.h"
#include "Group/GroupDetailVController.h"
#include "Group/GroupInfoPopController.h"
#include "Group/GroupListCell.h"
#include "Group/GroupListVController.h"
#include "Group/GroupPicture.h"
#include "Group/GroupTabViewController.h"
#include "Group/GroupUserCell.h"
#include "Group/GroupUsersTController.h"
#include "Main/FYMainViewController.h"
#include "Manager/Model/OLAccount.h"
#include "Manager/Model/OLMessage.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLGroupManager.h"
#include "OrvaleFaceAppDelegate.h"
#include "Setting/SettingEditControllers.h"
#include "Share/ShareViewController.h"

#include <nlohmann/json.hpp>
#include <QDateTime>
#include <gtest/gtest.h>

#include "qstring_print.h"

namespace {

// Builds an 11-digit number: the prefix 139 and eight digits from a counter seeded once from the
// clock, so that repeated runs seldom meet the same account. With a seed of 1234567 the first call
// computes 1234568 * 13 = 16049384 and returns 13916049384.
QString freshMobile()
{
    static qint64 n = QDateTime::currentMSecsSinceEpoch() % 10000000;
    // The remainder is taken after the multiplication, as the product can pass eight digits:
    // 8000000 * 13 = 104000000 becomes 4000000, which the zero padding turns into 04000000.
    // Without the padding such a number would come out too short.
    return QStringLiteral("139%1").arg(++n * 13 % 100000000, 8, 10, QChar(u'0'));
}

// Holds what the tests share: the devserver, the data root and the signed-in core of A. The
// constructor cannot fail a test itself, so it records its outcome in ready, which SetUp checks.
struct Local {
    oltest::SipDevServer server{"group screens salt"};
    oltest::TempDir root{"ol-group-screens"};
    bool ready = false;
    Local()
    {
        // The order matters and each step runs only if the one before it succeeded: server and
        // directory first, then the core that uses both, then the registration that needs the
        // running core.
        ready = server.isReady() && root.ok() && oltest::startLocalCore(server, root) &&
                oltest::signUpLocal(server, freshMobile(), QStringLiteral("secret12"));
    }
    // Call it only once ready is true: the account is dereferenced without a null check.
    static QString userId() { return OLFactory::GetInstance()->accountManager()->account()->userId(); }
};

Local& local() { return oltest::suiteLocal<Local>(); }

class GroupScreensE2E : public ::testing::Test {
protected:
    // A failed assertion here makes gtest skip the test body, but TearDown still runs.
    void SetUp() override
    {
        ASSERT_TRUE(local().ready) << local().server.errorLog();
        screens.openHome();
        window = screens.window;
        delegate = screens.delegate;
        home = delegate->mainViewController();
        ASSERT_TRUE(home);
        // This constructor leaves the pixels uninitialised, hence the fill before the picture is
        // handed out.
        picker.next = QImage(640, 480, QImage::Format_RGB32);
        picker.next.fill(Qt::darkGreen);
        // Registers a pointer to a member of this fixture, so it must be taken back before the
        // fixture is destroyed; TearDown does that first.
        OLSetGroupImagePicker(&picker);
    }
    void TearDown() override
    {
        OLSetGroupImagePicker(nullptr);
        screens.close();
    }
    // Null until SetUp has found the home screen; waitForPushed relies on this check while it
    // polls.
    UINavigationController* stack() const { return home ? home->navigationController() : nullptr; }
    // Polls for up to 20 seconds until the top screen is a T, then lays out the window so that its
    // views can be found and tapped. The top is read again afterwards, so a timeout gives nullptr
    // and callers must assert on the result. A T that is already on top is returned at once, which
    // is also how edit() notices the return to the form.
    template <class T>
    T* waitForPushed()
    {
        oltest::waitUntil([this] { return stack() && qobject_cast<T*>(stack()->topViewController()) != nullptr; }, 20000);
        window->layoutTreeIfNeeded();
        return stack() ? qobject_cast<T*>(stack()->topViewController()) : nullptr;
    }
    // Fills one field of the form through its editor screen: tap the row, type, save, and wait
    // until the same form is on top again. A failed assertion leaves only this helper, not the
    // calling test, which then goes on to its own checks.
    void edit(GroupCreateVController* form, int tag, const QString& text)
    {
        uitest::tapFound([form, tag] { return form->cellWithTag(tag); });
        auto* editor = waitForPushed<SettingAcctDetailVController>();
        ASSERT_TRUE(editor);
        // One editor class serves both kinds of field; the visible multi-line view tells which
        // input is in use.
        if (editor->multiview() && !editor->multiview()->isHidden()) {
            uitest::type(editor->txtMultiValue(), text);
        } else {
            // Empties the single-line field so that no earlier value remains beside the typed
            // text.
            editor->textValue()->setText(QString());
            uitest::type(editor->textValue(), text);
        }
        editor->save();
        ASSERT_EQ(waitForPushed<GroupCreateVController>(), form) << uitest::alertMessages().join(u'|').toStdString();
    }
    GroupTabViewController* openGroupsPage() { return grouptest::openGroupsPage(window, home); }
    // Searches section 0 for the cell showing the group. It gives nullptr while the group is not
    // listed, so callers poll it, and they look the row up anew each time instead of keeping a
    // cell across list updates.
    static GroupListCell* rowOf(GroupListVController* list, const QString& id)
    {
        for (NSInteger row = 0; row < list->tableView()->numberOfRowsInSection(0); ++row)
            if (auto* c = qobject_cast<GroupListCell*>(list->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(row, 0)));
                c && c->group() && c->group()->Id() == id)
                return c;
        return nullptr;
    }
    oltest::ScreensWindow screens;
    // These three are plain pointers filled in by SetUp; the fixture does not delete them and
    // leaves the closing to screens.
    UIWindow* window = nullptr;
    OrvaleFaceAppDelegate* delegate = nullptr;
    FYMainViewController* home = nullptr;
    OLScriptedImagePicker picker;
};

TEST_F(GroupScreensE2E, MadeReviewedJoinedAcceptedAndTalkedIn)
{
    const std::string a = Local::userId().toStdString();
    // Sets the price of a group to 100 points; the 300 added to A on the next line cover it.
    local().server.post("/test/config", {{"key", "create_group_score"}, {"value", "100"}});
    local().server.get("/test/points?user=" + a + "&add=300");

    // Gate and form, from the home screen.
    GroupTabViewController* tab = openGroupsPage();
    ASSERT_TRUE(tab);
    uitest::tap(tab->btnGroupMine());
    window->layoutTreeIfNeeded();
    uitest::tap(tab->createButton());
    auto* form = waitForPushed<GroupCreateVController>();
    ASSERT_TRUE(form) << uitest::alertMessages().join(u'|').toStdString();
    edit(form, GroupCreateVController::kTagName, QStringLiteral("赵家大院"));
    // Pressed with only the name filled in, so the form has to answer with the pop-up instead of
    // creating the group.
    uitest::tap(form->btnCreate());
    const QList<GroupInfoPopController*> pops = form->findChildren<GroupInfoPopController*>();
    ASSERT_EQ(pops.size(), 1) << "the pop-up lists what is missing";
    window->layoutTreeIfNeeded();
    EXPECT_FALSE(pops.first()->labels().value(1)->isHidden());
    EXPECT_EQ(pops.first()->labels().value(1)->attributedText().string(), QStringLiteral("﹡ 群简介15到300字以内"));
    uitest::tap(pops.first()->btnOk());
    // Sixteen characters, just over the minimum of 15 that the pop-up asked for.
    edit(form, GroupCreateVController::kTagContent, QStringLiteral("赵家的亲戚们都在这里聊聊家常吧！"));
    uitest::tapFound([form] { return form->cellWithTag(GroupCreateVController::kTagPicture); });
    const QList<UIActionSheet*> sheets = UIActionSheet::visibleSheets();
    ASSERT_EQ(sheets.size(), 1);
    uitest::tapSheetButton(sheets.first(), QStringLiteral("从手机相册选择"));
    // The picture reaches the group asynchronously; pressing create before pic() is set would
    // submit the form without it.
    ASSERT_TRUE(oltest::waitUntil([form] { return form->group() && !form->group()->pic().isEmpty(); }, 20000))
        << uitest::alertMessages().join(u'|').toStdString();
    uitest::tap(form->btnCreate());
    // Leaving the form is the sign of success; if it stays on top, the alert texts say why.
    ASSERT_TRUE(oltest::waitUntil([this, form] { return stack()->topViewController() != form; }, 20000))
        << uitest::alertMessages().join(u'|').toStdString();
    window->layoutTreeIfNeeded();

    // Its row: under review, then open after the review.
    GroupListVController* mine = tab->groupMine();
    OLGroupManager* groups = OLFactory::GetInstance()->groupManager();
    QString id;
    // Waits for both the manager's list and the visible row, since either may be updated first.
    // The id is found by name here, and the remaining steps identify the group by it.
    ASSERT_TRUE(oltest::waitUntil([&] {
        for (const OLGroupPtr& g : groups->getMyGroupsList())
            if (g->name() == QStringLiteral("赵家大院"))
                id = g->Id();
        return !id.isEmpty() && rowOf(mine, id);
    }, 20000));
    EXPECT_EQ(rowOf(mine, id)->shownIcons().state, QStringLiteral("group_ico_request"));
    local().server.get("/test/groups/review?id=" + id.toStdString() + "&result=approve");
    // The review result arrives later, so layout and lookup are repeated on each poll until the
    // row shows the new icon.
    ASSERT_TRUE(oltest::waitUntil([&] {
        window->layoutTreeIfNeeded();
        GroupListCell* row = rowOf(mine, id);
        return row && row->shownIcons().gender == QStringLiteral("group_ico_allow_me");
    }, 20000)) << local().server.errorLog();
    EXPECT_TRUE(rowOf(mine, id)->btnCheck()->isHidden());

    // B asks to join; from the row's chat and its details, A's member list.
    oltest::OlcoreChild b(local().root.path() + "/b", local().server);
    // An empty user id means the child never signed in; its log tells more than the later timeouts
    // would.
    ASSERT_FALSE(b.userId().empty()) << b.log();
    b.command("group join " + id.toStdString());
    // The request must have been accepted before A opens the member list, otherwise B's row might
    // not be there yet.
    ASSERT_FALSE(b.waitLine("group join ok").empty()) << b.out();
    uitest::tapFound([&] { return rowOf(mine, id); });
    auto* chat = waitForPushed<GroupVC>();
    ASSERT_TRUE(chat) << "an open group of the user opens its chat; on top "
                      << stack()->topViewController()->metaObject()->className() << " state " << groups->findGroupbyId(id)->state()
                      << " myState " << int(groups->findGroupbyId(id)->myState()) << " myRole " << int(groups->findGroupbyId(id)->myRole());
    // The chat's info item leads to the details (the offscreen home stack shows no navigation bar to tap it in).
    ASSERT_TRUE(chat->navigationItem()->rightBarButtonItem());
    delegate->showGroupDetail(chat, id);
    auto* details = waitForPushed<GroupDetailVController>();
    ASSERT_TRUE(details);
    EXPECT_FALSE(details->btnGroupUpdate()->isHidden()) << "the owner's save button";
    uitest::tapFound([details] { return details->cellWithTag(GroupDetailVController::kTagMembers); });
    auto* members = waitForPushed<GroupUsersTController>();
    ASSERT_TRUE(members);
    // Finds B's row by its number after a fresh layout. It returns nullptr while B is not listed,
    // so each use below checks the result or polls.
    const auto rowOfB = [&]() -> GroupUserCell* {
        window->layoutTreeIfNeeded();
        for (NSInteger row = 0; row < members->tableView()->numberOfRowsInSection(0); ++row)
            if (auto* c = qobject_cast<GroupUserCell*>(members->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(row, 0)));
                c && c->buddy() && c->buddy()->friendId() == b.number())
                return c;
        return nullptr;
    };
    ASSERT_TRUE(oltest::waitUntil([&] { return rowOfB() && !rowOfB()->btnCheck()->isHidden(); }, 20000)) << "B's row with the agree button";
    // The return type is spelled out because the two branches, a button and nullptr, must give one
    // pointer type.
    uitest::tapFound([&]() -> UIView* { return rowOfB() ? rowOfB()->btnCheck() : nullptr; });
    ASSERT_TRUE(oltest::waitUntil([&] { return rowOfB() && !rowOfB()->lbAgree()->isHidden(); }, 20000))
        << uitest::alertMessages().join(u'|').toStdString();
    EXPECT_EQ(rowOfB()->lbAgree()->text(), QStringLiteral("已接受"));
    EXPECT_TRUE(rowOfB()->btnCheck()->isHidden());
    // After the id come the group's state, 1 for open, and B's own status, 1 for member; for a
    // group 57 the match is "57:1:1:", and the word boundary keeps 157 from matching. B must know
    // it is a member before it writes, as an applicant's group text is refused.
    ASSERT_FALSE(b.waitLine("grouplist .*\\b" + id.toStdString() + ":1:1:").empty()) << b.out();

    // B's group text in the chat A opens from the row.
    stack()->popToRootViewControllerAnimated(false);
    window->layoutTreeIfNeeded();
    // Sent before the chat is opened, so the text may be there at once or arrive while the chat is
    // on screen; the wait below accepts both.
    b.command("grouptext " + id.toStdString() + " 大家好，我是新来的");
    uitest::tapFound([&] { return rowOf(mine, id); });
    // The earlier chat was popped with the stack, so the pointer is taken anew.
    chat = waitForPushed<GroupVC>();
    ASSERT_TRUE(chat);
    ASSERT_TRUE(oltest::waitUntil([&] {
        for (const OLMessageUIPtr& m : chat->messageList())
            if (m && m->message() && m->message()->content().contains(QStringLiteral("大家好，我是新来的")))
                return true;
        return false;
    }, 20000)) << b.out();
}

// Roles are swapped: B owns the group and A is the visitor. B gets a data directory of its own,
// b2, apart from the one used in the other test.
TEST_F(GroupScreensE2E, AJoinsFromTheDetailsAndMayAskAgainOnceRefused)
{
    const std::string a = Local::userId().toStdString();
    oltest::OlcoreChild b(local().root.path() + "/b2", local().server);
    ASSERT_FALSE(b.userId().empty()) << b.log();
    local().server.post("/test/config", {{"key", "create_group_score"}, {"value", "100"}});
    // The points go to B this time, since B pays for the group.
    local().server.get("/test/points?user=" + b.number().toStdString() + "&add=300");
    b.command("group create 孙家小院"); // open to every area and gender
    const std::vector<std::string> made = b.waitLine("group create (\\d+) ");
    // The first element is the whole match and the second the captured id, so a successful wait
    // gives exactly two.
    ASSERT_EQ(made.size(), 2u) << b.out();
    const std::string id = made[1];
    local().server.get("/test/groups/review?id=" + id + "&result=approve");

    // The recommended page lists B's group; its row opens the details, whose join button asks to join.
    GroupTabViewController* tab = openGroupsPage();
    ASSERT_TRUE(tab);
    uitest::tap(tab->btnGroupComm());
    window->layoutTreeIfNeeded();
    GroupListVController* comm = tab->groupComm();
    ASSERT_TRUE(comm);
    const QString gid = QString::fromStdString(id);
    // Unlike rowOf, this walks every section of the recommended list, so the group is found
    // whichever section holds it.
    const auto recommendedRow = [&]() -> UIView* {
        window->layoutTreeIfNeeded();
        for (NSInteger section = 0; section < comm->tableView()->numberOfSections(); ++section)
            for (NSInteger row = 0; row < comm->tableView()->numberOfRowsInSection(section); ++row)
                if (auto* c = qobject_cast<GroupListCell*>(comm->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(row, section)));
                    c && c->group() && c->group()->Id() == gid)
                    return c;
        return nullptr;
    };
    ASSERT_TRUE(oltest::waitUntil([&] { return recommendedRow() != nullptr; }, 20000)) << "B's open group is recommended to A";
    uitest::tapFound(recommendedRow);
    auto* details = waitForPushed<GroupDetailVController>();
    ASSERT_TRUE(details);
    ASSERT_TRUE(oltest::waitUntil([details] { return !details->btnGroupJoin()->isHidden(); }, 20000)) << "a visitor's join button";
    uitest::tap(details->btnGroupJoin());
    // The screen closes itself once the request has gone through; if it stays, the alerts explain
    // the failure.
    ASSERT_TRUE(oltest::waitUntil([this, details] { return stack()->topViewController() != details; }, 20000))
        << uitest::alertMessages().join(u'|').toStdString();

    // B refuses; the group is recommended again and its details offer joining.
    b.command("group users " + id);
    // Status 0 after A's id marks an applicant still waiting. Waiting for this line makes sure
    // there is a request for B to decide on.
    ASSERT_FALSE(b.waitLine("group users .*\\b" + a + ":0:3").empty()) << "B sees A's request; " << b.out();
    // Decision 2 refuses the applicant.
    b.command("group decide " + id + " " + a + " 2");
    ASSERT_FALSE(b.waitLine("group decide ok").empty()) << b.out();
    stack()->popToRootViewControllerAnimated(false);
    window->layoutTreeIfNeeded();
    OLGroupManager* groups = OLFactory::GetInstance()->groupManager();
    // Asks the service for the recommended groups again and waits for the answer, so that the list
    // reflects B's refusal and not what was read before it.
    const oltest::Answer listed = oltest::call([groups](const OLAsyncCallback& cb) {
        groups->AsyncGetCommentGroupListRefresh(QString(), QString(), QString(), -1, 20, cb);
    });
    ASSERT_TRUE(listed.ok()) << listed.code();
    ASSERT_TRUE(oltest::waitUntil([&] { return recommendedRow() != nullptr; }, 20000)) << "a refused group is recommended again";
    uitest::tapFound(recommendedRow);
    // A new details screen; the one used for the first request has left the stack.
    details = waitForPushed<GroupDetailVController>();
    ASSERT_TRUE(details);
    ASSERT_TRUE(oltest::waitUntil([details] { return !details->btnGroupJoin()->isHidden(); }, 20000)) << "joining is offered again";
    // Quitting is for those who belong to the group, so a refused applicant must not see this
    // button beside the join button.
    EXPECT_TRUE(details->btnGroupQuit()->isHidden());
}

} // namespace
