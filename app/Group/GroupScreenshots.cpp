/*
 * Draws the group and quiz screens into one window and hands each finished state to the caller's
 * save function under a fixed name. One entry point fills the screens with groups, questions and
 * scores built here; the other lets them load from the service and waits for their rows or labels.
 * OLServiceScreenshotsAsked divides the work: when it is true, the first entry point leaves out
 * the states that the second one draws. Screens are made through the storyboard registry, so the
 * scenes must be registered first. Both return how many saves reported success, because the bool
 * of each save is added to the count.
 */
#include "GroupScreenshots.h"

#include "CreditNotEnoughtViewController.h"
#include "EarnCreditViewController.h"
#include "GroupCreateChkController.h"
#include "GroupCreateVController.h"
#include "GroupDetailVController.h"
#include "GroupInfoPopController.h"
#include "GroupListVController.h"
#include "GroupTabViewController.h"
#include "GroupUsersTController.h"
#include "MyGroupVController.h"
#include "GroupShareListViewController.h"
#include "QuesionDetailVController.h"
#include "QuesionRankTController.h"
#include "QuesionResultViewController.h"
#include "QuesionTableViewController.h"
#include "Group/ui/PhraseCell.h"
#include "ServiceScreenshots.h"
#include "uikit/UIKit.h"

#include "Base/OLFactory.h"
#include "Manager/Model/OLAccount.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLGroupGameManager.h"
#include "Manager/OLGroupManager.h"

#include <QTextStream>

#include "Manager/Model/OLBuddy.h"
#include "Manager/Model/OLGroup.h"
#include "Manager/Model/OLGroupGameList.h"

namespace {

// Groups of the shapes of devserver/fixtures/groups/groups.json: the demo user's groups and the recommended groups
// nearby.
OLGroupPtr shotGroup(const char* id, const char* name, const char* about, qint64 state, int role, int status, qint64 genderForbid,
                     bool full = false)
{
    // Each call builds a new group with its own member list, so a change made through one screen
    // cannot show up in another picture.
    auto g = std::make_shared<OLGroup>();
    g->setId(QString::fromLatin1(id));
    g->setName(QString::fromUtf8(name));
    g->setContent(QString::fromUtf8(about));
    g->setState(state);
    g->setMyRole(qint8(role));
    g->setMyState(qint8(status));
    g->setGenderForbid(genderForbid);
    g->setIsFull(full);
    // The role decides who owns the group: RoleOwner gives user 10000, who is also the first
    // member row below, and other roles give user 20001.
    g->setUserId(role == OLGroup::RoleOwner ? QStringLiteral("10000") : QStringLiteral("20001"));
    g->setOwnerRealName(role == OLGroup::RoleOwner ? QStringLiteral("林晓梅") : QStringLiteral("陈桂兰"));
    g->setOwnerGender(0);
    // The count is set on its own and is not derived from the four member rows below.
    g->setUserCount(12);
    g->setAreaForbid(QStringLiteral("330100"));
    auto members = std::make_shared<QList<OLBuddyPtr>>();
    // The rows differ in gender, role and state (1, 0, 1 and 4) so that a member list has unlike
    // rows to draw.
    const struct {
        const char* id;
        const char* name;
        int gender, role, state;
    } rows[] = {{"10000", "林晓梅", 0, 1, 1}, {"20002", "刘建华", 1, 3, 0}, {"20003", "赵丽", 0, 3, 1}, {"20004", "王德福", 1, 3, 4}};
    for (const auto& r : rows) {
        auto b = std::make_shared<OLBuddy>();
        b->setFriendId(QString::fromLatin1(r.id));
        b->setName(QString::fromUtf8(r.name));
        b->setGender(r.gender);
        b->setGroupRole(qint8(r.role));
        b->setGroupState(qint8(r.state));
        members->append(b);
    }
    g->setUsersList(members);
    return g;
}

// Callers pick from this list by position: 0 is the owner's open group, 1 a group joined as a
// member, 3 the refused one used for the correction form. Keep these places when adding groups.
// The states 1, 0, 2, 5 and 8 all occur, so the own groups' rows are drawn in each of them.
QList<OLGroupPtr> shotMine()
{
    return {shotGroup("900001", "林家一家人", "爸爸妈妈和孩子们每天分享生活的小群", 1, OLGroup::RoleOwner, OLGroup::Member, -1),
            shotGroup("900002", "杭州宝妈交流群", "育儿经验交流，互帮互助", 1, OLGroup::RoleMember, OLGroup::Member, 0),
            shotGroup("900003", "林家亲戚", "逢年过节聚一聚，亲戚们常联系", 0, OLGroup::RoleOwner, OLGroup::Member, -1),
            shotGroup("900004", "老同学聚会", "杭二中零三届同学们的群", 2, OLGroup::RoleOwner, OLGroup::Member, -1),
            shotGroup("900005", "菜市场团购", "附近邻居一起买菜更便宜", 5, OLGroup::RoleMember, OLGroup::Member, -1),
            shotGroup("900006", "西湖摄影小组", "周末一起去西湖边拍照", 8, OLGroup::RoleOwner, OLGroup::Member, -1)};
}

// Groups the user does not belong to: RoleNone with a member state of -1. They vary the gender
// limit (-1, 0 and 1), and the last two are full. Position 0 serves as the visitor's detail page.
QList<OLGroupPtr> shotRecommended()
{
    return {shotGroup("900011", "退休老师联谊会", "退休教师们交流养生和书法", 1, OLGroup::RoleNone, -1, -1),
            shotGroup("900012", "姐妹读书会", "每月读一本书，周日下午茶馆见", 1, OLGroup::RoleNone, -1, 0),
            shotGroup("900013", "钓鱼爱好者", "周末一起去郊区水库钓鱼", 1, OLGroup::RoleNone, -1, 1),
            shotGroup("900014", "西湖边广场舞", "每天晚上七点在文化广场一起跳舞", 1, OLGroup::RoleNone, -1, 0, true),
            shotGroup("900015", "杭州象棋角", "楼下象棋角的棋友们", 1, OLGroup::RoleNone, -1, -1, true)};
}

// Returns a plain UIViewController; callers narrow it with qobject_cast and skip the picture when
// the cast gives null.
UIViewController* groupScene(const char* board, const char* identifier)
{
    return UIStoryboard::storyboardWithName(QLatin1String(board))->instantiateViewControllerWithIdentifier(QLatin1String(identifier));
}

// Questions of devserver's bank (fixtures/quiz.json): a choice and a phrase.
OLQuestionPtr bankQuestion(bool phrase)
{
    // Type 3 is the phrase and type 2 the choice. The answer has to agree with the items built
    // below: "B" is the second text, 粽子, and the phrase uses the first five of its eight
    // characters, leaving three that do not belong.
    auto q = std::make_shared<OLQuestion>();
    q->setId(phrase ? QStringLiteral("9002") : QStringLiteral("9001"));
    q->setType(phrase ? 3 : 2);
    q->setTitle(phrase ? QStringLiteral("用下面的字组成一个成语：") : QStringLiteral("端午节通常吃什么？"));
    q->setAnswer(phrase ? QStringLiteral("家和万事兴") : QStringLiteral("B"));
    // A fixed time rather than the current one; the answer times of the detail page are counted
    // from it.
    q->setThisTime(1'780'000'000'000);
    const QStringList texts = phrase ? QStringList{"家", "和", "万", "事", "兴", "福", "安", "乐"}
                                     : QStringList{"月饼", "粽子", "汤圆", "饺子"};
    QList<OLQuestionItemPtr> items;
    for (int i = 0; i < texts.size(); ++i) {
        auto item = std::make_shared<OLQuestionItem>();
        // Phrase pieces are numbered from "1" to "8"; choices are lettered from the index, so i =
        // 2 gives "C".
        item->setOption(phrase ? QString::number(i + 1) : QString(QChar(u'A' + i)));
        item->setContent(texts[i]);
        items << item;
    }
    q->setItems(items);
    return q;
}

// The demo family's players, as the devserver group "张家亲友群" holds them.
QList<OLBuddyPtr> players(int n)
{
    // Ids run from 30001 and depend only on the position, so the same index is the same person in
    // each list built here. Beyond the ten names a player is numbered: i = 10 becomes 玩家11.
    const QStringList names = {"妈妈", "爸爸", "妹妹", "舅舅", "张小明", "李华", "王芳", "赵磊", "刘洋", "陈晨"};
    QList<OLBuddyPtr> out;
    for (int i = 0; i < n; ++i) {
        auto b = std::make_shared<OLBuddy>();
        b->setFriendId(QString::number(30001 + i));
        b->setName(i < names.size() ? names[i] : QStringLiteral("玩家%1").arg(i + 1));
        b->setGender(i % 2 ? 1 : 2);
        out << b;
    }
    return out;
}

// Puts the screen at the bottom of a new navigation controller, replacing whatever the window
// showed before. The layout pass at the end matters: callers look up cells and buttons straight
// afterwards. Properties that a screen reads while loading must be set before this call.
UIViewController* onStack(UIWindow& window, UIViewController* screen)
{
    window.setRootViewController(new UINavigationController(screen));
    window.makeKeyAndVisible();
    window.layoutTreeIfNeeded();
    return screen;
}

// Runs through the quiz states one after the other. Each one installs its own root controller, so
// none relies on the screen before it. The rankings come last because they need the quiz cache
// filled, and they are left out when the service is to supply them.
int quizScreens(UIWindow& window, const std::function<bool(UIView*, const QString& name)>& save)
{
    int count = 0;
    const UIStoryboardPtr group = UIStoryboard::storyboardWithName(QStringLiteral("Group"));
    const UIStoryboardPtr groupView = UIStoryboard::storyboardWithName(QStringLiteral("GroupView"));
    const QString groupId = QStringLiteral("5151");
    // The two kinds of question; the phrase with two pieces placed.
    for (bool phrase : {false, true}) {
        // Group id and question are set before onStack, since the view loads there.
        auto* q = qobject_cast<QuesionTableViewController*>(group->instantiateViewControllerWithIdentifier(QStringLiteral("QuestionView")));
        q->setGroupId(groupId);
        q->setQuestion(bankQuestion(phrase));
        onStack(window, q);
        if (phrase) {
            // Row 2 of section 0 is expected to hold the phrase cell. If it is another kind of
            // cell or missing, the cast gives null, the taps are skipped and the picture is still
            // saved.
            auto* cell = qobject_cast<PhraseCell*>(q->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(2, 0)));
            // Sends real touch events to the first two options, so the cell's own handler places
            // the pieces.
            for (int j : {0, 1})
                if (cell && j < cell->arrOptions().size())
                    cell->arrOptions()[j]->sendActionsForControlEvents(UIControlEventTouchUpInside);
        }
        count += save(&window, phrase ? QStringLiteral("Group_quiz_phrase") : QStringLiteral("Group_quiz_choice"));
    }
    // The three results, and the next question held back.
    auto scored = std::make_shared<OLQesAnswer>();
    // One answer object serves both screens that show points, results 0 and 3.
    scored->setUserScore(10);
    scored->setGroupScore(10);
    // Values 0 to 2 are passed on as the answer result. 3 is only a marker of this loop: it shows
    // result 0 again, with times that hold back the next question.
    for (int result : {0, 1, 2, 3}) {
        auto* r = qobject_cast<QuesionResultViewController*>(group->instantiateViewControllerWithIdentifier(QStringLiteral("QuesionResult")));
        // Result 2 is shown over the phrase, the others over the choice.
        const OLQuestionPtr q = bankQuestion(result == 2);
        if (result == 3) {
            // Current and next lie 60,000 apart, and the local creation time is this moment by
            // UIClock in milliseconds, so the wait has only just begun when the picture is taken.
            q->setCurrent(1'000'000);
            q->setNext(1'060'000);
            q->setLocalCreateTime(UIClock::currentDateTime().toMSecsSinceEpoch());
        }
        r->setQuestion(q);
        r->setAnswerResult(result == 3 ? 0 : result);
        // Only results 0 and 3 carry points; 1 and 2 get a null answer and must be drawn without
        // one.
        r->setAnswerInfo(result == 0 || result == 3 ? scored : nullptr);
        r->setGroupId(groupId);
        onStack(window, r);
        count += save(&window, result == 3 ? QStringLiteral("Group_quiz_result_waiting") : QStringLiteral("Group_quiz_result_%1").arg(result));
    }
    {
        auto* page = qobject_cast<ShareResultViewController*>(group->instantiateViewControllerWithIdentifier(QStringLiteral("ShareResult")));
        onStack(window, page);
        // The titles are set after onStack because the buttons come with the loaded view.
        page->btnBack()->setTitle(QStringLiteral("继续抢答"), UIControlStateNormal);
        page->btnComein()->setTitle(QStringLiteral("进入聊天"), UIControlStateNormal);
        count += save(&window, QStringLiteral("Group_quiz_share_result"));
    }
    // Share to groups, with its tip.
    if (auto* nav = qobject_cast<UINavigationController*>(groupView->instantiateViewControllerWithIdentifier(QStringLiteral("ShareToGroup")))) {
        // The scene is already a navigation controller, so it becomes the root directly; onStack
        // would nest it in a second one.
        auto* list = qobject_cast<GroupShareListViewController*>(nav->topViewController());
        // The shared question is handed over before the list is on screen.
        list->setShareObject(QVariant::fromValue(bankQuestion(false)));
        window.setRootViewController(nav);
        window.makeKeyAndVisible();
        window.layoutTreeIfNeeded();
        // Asked for only after layout, so that the tip is placed over a list that has its final
        // size.
        list->tryShowViewTip();
        count += save(&window, QStringLiteral("Group_quiz_share_groups_tip"));
    }
    // The detail page in both modes over one answered question.
    const OLQuestionPtr answered = bankQuestion(false);
    // Users and answers are parallel lists: answer i belongs to player i, so both hold three
    // entries.
    answered->setUsers(players(3));
    QList<OLQesAnswerPtr> answers;
    for (int i = 0; i < 3; ++i) {
        auto a = std::make_shared<OLQesAnswer>();
        // The second answer is wrong and the others are right. The times are 2300, 4600 and 6900
        // ms after the question's own time.
        a->setIsRight(i != 1);
        a->setCreateAt(answered->thisTime() + 2300 * (i + 1));
        answers << a;
    }
    answered->setUserAnswers(answers);
    // The same question object feeds both modes; only the flag differs, and it is set before the
    // view loads.
    for (bool detail : {false, true}) {
        auto* page = qobject_cast<QuesionDetailVController*>(groupView->instantiateViewControllerWithIdentifier(QStringLiteral("QuesionDetail")));
        page->setQuestion(answered);
        page->setIsDetail(detail);
        page->setGroupId(groupId);
        onStack(window, page);
        page->RefreshData();
        count += save(&window, detail ? QStringLiteral("Group_quiz_detail_group") : QStringLiteral("Group_quiz_detail_fastest"));
    }
    // The four rankings over a filled quiz cache: 60 players, 12 groups, the members, the records (with a service,
    // the service's rankings come later).
    if (OLServiceScreenshotsAsked())
        return count;
    // The getters below return shared pointers into this single cache, so writing through them is
    // what fills the ranking screens.
    OLGroupGameList* cache = OLGroupGameList::getInstance();
    const OLQesRankPersonPtr person = cache->getQesRankPerson();
    person->userList = players(60);
    // Assigning userList replaces it, but scores are appended, so the old ones must go first or
    // the two lists would no longer match by index.
    person->scoreList.clear();
    // Scores fall by 10 from 600 at rank 1 to 10 at rank 60.
    for (int i = 0; i < 60; ++i)
        person->scoreList << std::make_shared<OLQesScore>(OLQesScore{600 - 10 * i, i + 1, {}, {}});
    // Agrees with the list: index 48 gives 600 - 480 = 120 at rank 49.
    person->myScore = std::make_shared<OLQesScore>(OLQesScore{120, 49, {}, {}});
    // Group, member and record rankings are kept by group id, so this must be the id given to the
    // tabs further down.
    const OLQesRankGroupPtr groups = cache->getGroupRank(groupId);
    groups->groupList.clear();
    groups->scoreList.clear();
    const QStringList groupNames = {"张家亲友群", "李家大院", "王氏宗亲", "幸福一家人", "老同学聚会", "赵家兄妹", "快乐家庭", "亲情港湾",
                                    "相亲相爱", "四世同堂", "刘家小院", "团圆饭"};
    // Group and score are added together to keep the lists in step. Points run from 1200 at rank 1
    // down to 1200 - 990 = 210 at rank 12.
    for (int i = 0; i < groupNames.size(); ++i) {
        auto g = std::make_shared<OLGroup>();
        g->setName(groupNames[i]);
        groups->groupList << g;
        groups->scoreList << std::make_shared<OLQesScore>(OLQesScore{1200 - 90 * i, i + 1, {}, {}});
    }
    // The user's group is the first of the list, with the same 1200 points and rank 1.
    groups->groupScore = std::make_shared<OLQesScore>(OLQesScore{1200, 1, {}, {}});
    const OLQesRankDevotePtr devote = cache->getDevoteRank(groupId);
    devote->userList = players(6);
    devote->scoreList.clear();
    // Six scores from 60 down to 10. The fourth, with 30 points, carries INT32_MIN where a rank of
    // 4 would stand, so one row is drawn with a rank that is no ordinary number.
    for (int i = 0; i < 6; ++i)
        devote->scoreList << std::make_shared<OLQesScore>(OLQesScore{60 - 10 * i, i == 3 ? INT32_MIN : i + 1, {}, {}});
    devote->myScore = std::make_shared<OLQesScore>(OLQesScore{30, 3, {}, {}});
    const OLQesRecordsPtr records = cache->getQesRecord(groupId);
    // The first record is the question from the detail pages with its users and answers; the
    // second is a phrase with five users and no answers.
    records->questionList = {answered, bankQuestion(true)};
    records->questionList[1]->setUsers(players(5));
    auto* tabs = qobject_cast<QuesionRankTabController*>(groupView->instantiateViewControllerWithIdentifier(QStringLiteral("QuesionRankTab")));
    tabs->setGroupId(groupId);
    onStack(window, tabs);
    for (int i = 0; i < 4; ++i) {
        // The tab is switched first, then its list is told to read the filled cache, and the
        // layout pass builds the rows before the picture is taken.
        tabs->btnShowTab(tabs->tab(i));
        tabs->list(i)->RefreshData();
        window.layoutTreeIfNeeded();
        count += save(&window, QStringLiteral("Group_quiz_rank_%1").arg(i));
    }
    return count;
}

} // namespace

// Works in two parts: the group screens on one shared navigation stack, then quizScreens, which
// sets its own roots. Within the first part each screen is pushed, saved and popped without
// animation, so the next one starts from the same stack and no picture catches a transition.
int OLRenderGroupScreenshots(UIWindow& window, const std::function<bool(UIView*, const QString& name)>& save)
{
    int count = 0;
    // Groups: the tab, lists, creation, details and members.
    {
        // An empty page at the bottom of the stack; it stays there while the screens come and go,
        // and later takes the points panel as a child.
        auto* root = new UIViewController;
        auto* nav = new UINavigationController(root);
        window.setRootViewController(nav);
        window.makeKeyAndVisible();
        // When true, the screens below that have a counterpart in OLRenderServiceGroupScreenshots
        // get a null pointer or an empty list and so skip themselves.
        const bool fromService = OLServiceScreenshotsAsked();
        auto* tab = fromService ? nullptr : qobject_cast<GroupTabViewController*>(groupScene("GroupView", "GroupTab"));
        if (tab) {
            nav->pushViewController(tab, false);
            // The sources go in after the push. Both pages get both lists and the area 330100, the
            // same one shotGroup sets as each group's area limit.
            tab->groupComm()->setSources(shotMine(), shotRecommended(), QStringLiteral("330100"));
            tab->groupMine()->setSources(shotMine(), shotRecommended(), QStringLiteral("330100"));
            tab->btnGroupComm()->sendActionsForControlEvents(UIControlEventTouchUpInside);
            count += save(&window, QStringLiteral("Group_GroupTab_recommended"));
            tab->btnGroupMine()->sendActionsForControlEvents(UIControlEventTouchUpInside);
            count += save(&window, QStringLiteral("Group_GroupTab_mine"));
            // The own groups' page is still in front here, so emptying it is enough for the next
            // picture.
            tab->groupMine()->setSources({}, {}, QString());
            count += save(&window, QStringLiteral("Group_GroupTab_mine_empty"));
            // This page is emptied while hidden and then brought forward by its button; the empty
            // area string gives the state without an area.
            tab->groupComm()->setSources({}, {}, QString());
            tab->btnGroupComm()->sendActionsForControlEvents(UIControlEventTouchUpInside);
            count += save(&window, QStringLiteral("Group_GroupTab_recommended_noarea"));
            nav->popViewControllerAnimated(false);
        }
        if (auto* both = fromService ? nullptr : qobject_cast<MyGroupVController*>(groupScene("GroupView", "MyGroup"))) {
            nav->pushViewController(both, false);
            both->setSources(shotMine(), shotRecommended(), QStringLiteral("330100"));
            count += save(&window, QStringLiteral("Group_MyGroup"));
            nav->popViewControllerAnimated(false);
        }
        if (auto* check = qobject_cast<GroupCreateChkController*>(groupScene("GroupView", "GroupCreateChk"))) {
            // The check page gets a score of 35 and the form below 250, so the two pages are drawn
            // with different points.
            check->setScore(35);
            nav->pushViewController(check, false);
            count += save(&window, QStringLiteral("Group_GroupCreateChk"));
            nav->popViewControllerAnimated(false);
        }
        if (auto* form = qobject_cast<GroupCreateVController*>(groupScene("GroupView", "GroupCreate"))) {
            form->setScore(250);
            nav->pushViewController(form, false);
            // Enters the name through the form's own callback for a finished setting, with CName
            // as the key of the field.
            form->settingFinished(QStringLiteral("CName"), QStringLiteral("林家亲戚"));
            count += save(&window, QStringLiteral("Group_GroupCreate_new"));
            // Must follow the first picture, as it brings up the pop-up that the second one shows.
            form->checkCondition();
            count += save(&window, QStringLiteral("Group_GroupCreate_popup"));
            nav->popViewControllerAnimated(false);
        }
        // Correcting the refused group, found in the group manager's list as the own groups' rows find it.
        if (OLGroupManager* groups = OLFactory::GetInstance()->groupManager(); groups && !fromService) {
            // Kept in a variable because shotMine builds new objects on each call, and the removal
            // below compares pointers.
            const OLGroupPtr refused = shotMine().at(3);
            // The form is given only an id and looks the group up in this list, so the group has
            // to be there before the form is pushed.
            groups->getMyGroupsList().append(refused);
            if (auto* form = qobject_cast<GroupCreateVController*>(groupScene("GroupView", "GroupCreate"))) {
                form->setEditGroupId(refused->Id());
                nav->pushViewController(form, false);
                count += save(&window, QStringLiteral("Group_GroupCreate_edit"));
                nav->popViewControllerAnimated(false);
            }
            // Takes the built group out again, so that the manager's list does not keep a group
            // the service never sent.
            groups->getMyGroupsList().removeOne(refused);
        }
        struct Detail {
            const char* name;
            OLGroupPtr group;
        };
        // Three views of one page, chosen by the user's role in the group: owner, plain member and
        // none. The list is empty when the service supplies these pictures, so the loop does
        // nothing.
        const QList<Detail> details = fromService ? QList<Detail>()
                                                  : QList<Detail>{{"Group_GroupDetail_owner", shotMine().at(0)},
                                                                  {"Group_GroupDetail_member", shotMine().at(1)},
                                                                  {"Group_GroupDetail_visitor", shotRecommended().at(0)}};
        for (const Detail& d : details)
            if (auto* page = qobject_cast<GroupDetailVController*>(groupScene("GroupView", "GroupDetail"))) {
                page->setGroup(d.group);
                nav->pushViewController(page, false);
                count += save(&window, QString::fromLatin1(d.name));
                nav->popViewControllerAnimated(false);
            }
        if (auto* users = fromService ? nullptr : qobject_cast<GroupUsersTController*>(groupScene("GroupView", "GroupUsers"))) {
            users->setGroup(shotMine().at(0));
            nav->pushViewController(users, false);
            count += save(&window, QStringLiteral("Group_GroupUsers"));
            nav->popViewControllerAnimated(false);
        }
        if (auto* earn = qobject_cast<EarnCreditViewController*>(groupScene("ChildrenPresentation", "EarnCreditViewController"))) {
            nav->pushViewController(earn, false);
            count += save(&window, QStringLiteral("Group_EarnCredit"));
            nav->popViewControllerAnimated(false);
        }
        if (auto* panel = qobject_cast<CreditNotEnoughtViewController*>(groupScene("ChildrenPresentation", "CreditNotEnought"))) {
            // The panel lies over the window instead of being pushed, so no navigation controller
            // sizes it and it needs the window's bounds.
            panel->view()->setFrame(window.bounds());
            window.addSubview(panel->view());
            root->addChildViewController(panel);
            count += save(&window, QStringLiteral("Group_CreditNotEnought"));
            // Closes the panel through its own cancel handler, since popping the stack would not
            // reach a view added straight to the window.
            panel->btnCancelClicked();
        }
        // Lets go of this stack before the quiz screens install theirs; root and nav are not used
        // after this.
        window.setRootViewController(nullptr);
    }

    // The quiz: questions, results, sharing, answers and rankings.
    count += quizScreens(window, save);
    return count;
}

namespace {

// Waits for the screen's pictures from the service and saves.
bool settledSave(UIWindow& window, const std::function<bool(UIView*, const QString& name)>& save, const QString& name)
{
    // The first layout creates the cells and image views that ask for their pictures. The
    // condition never holds, so the wait runs its full 1200, as nothing here reports that pictures
    // have arrived. The second layout places what came in.
    window.layoutTreeIfNeeded();
    OLScreenshotSpinUntil([] { return false; }, 1200);
    window.layoutTreeIfNeeded();
    return save(&window, name);
}

// Returns the first group with exactly this name, passing over null entries, or null when there is
// none.
OLGroupPtr groupNamed(const OLGroupList& list, const QString& name)
{
    for (const OLGroupPtr& g : list)
        if (g && g->name() == name)
            return g;
    return nullptr;
}

} // namespace

// Needs a signed-in account, whose area and gender select the recommended groups. It first loads
// both group lists, picks four known groups by name, and only then touches the window. The screens
// are given ids instead of built groups, so each must load its own data before it is saved.
int OLRenderServiceGroupScreenshots(UIWindow& window, const std::function<bool(UIView*, const QString& name)>& save)
{
    OLGroupManager* groups = OLFactory::GetInstance()->groupManager();
    OLAccountManager* accounts = OLFactory::GetInstance()->accountManager();
    // Without a manager or an account there is nothing to load, and the function ends with a count
    // of 0.
    const OLAccountPtr own = accounts ? accounts->account() : nullptr;
    if (!groups || !own)
        return 0;
    // The user's groups and the recommended groups of its area, as the lists ask for them.
    bool mineDone = false, recommendedDone = false;
    // The callbacks only note that an answer came; the groups themselves are read from the
    // manager's lists afterwards.
    groups->AsyncGetMyGroupListRefresh(1000, OLAsyncCallback([&mineDone](const OLAsyncResult&) { mineDone = true; }));
    groups->AsyncGetCommentGroupListRefresh(own->areaCode(), QString(), QString(), int(own->gender()), 20,
                                            OLAsyncCallback([&recommendedDone](const OLAsyncResult&) { recommendedDone = true; }));
    // A failed answer also ends the wait. It shows only in the lookups below, when a group is not
    // found.
    OLScreenshotSpinUntil([&] { return mineDone && recommendedDone; }, 20000);
    const OLGroupPtr ownOpen = groupNamed(groups->getMyGroupsList(), QStringLiteral("林家一家人"));
    const OLGroupPtr joined = groupNamed(groups->getMyGroupsList(), QStringLiteral("杭州宝妈交流群"));
    const OLGroupPtr refused = groupNamed(groups->getMyGroupsList(), QStringLiteral("老同学聚会"));
    const OLGroupPtr visited = groupNamed(groups->getCommentGroupsList(), QStringLiteral("退休老师联谊会"));
    // All four groups are required: one missing gives up the whole set with a message, before the
    // window is changed.
    if (!ownOpen || !joined || !refused || !visited) {
        QTextStream(stderr) << "group screenshots with the service's data left out: no group fixture\n";
        return 0;
    }
    int count = 0;
    auto* root = new UIViewController;
    auto* nav = new UINavigationController(root);
    window.setRootViewController(nav);
    window.makeKeyAndVisible();
    if (auto* tab = qobject_cast<GroupTabViewController*>(groupScene("GroupView", "GroupTab"))) {
        nav->pushViewController(tab, false);
        // No setSources here: the page fills itself, and its first row is the sign that the data
        // has arrived.
        tab->btnGroupComm()->sendActionsForControlEvents(UIControlEventTouchUpInside);
        // The result of the wait is not looked at, so when the limit of 20000 is reached the page
        // is saved as it stands.
        OLScreenshotSpinUntil([tab] { return tab->groupComm()->tableView()->numberOfRowsInSection(0) > 0; }, 20000);
        count += settledSave(window, save, QStringLiteral("Group_GroupTab_recommended"));
        tab->btnGroupMine()->sendActionsForControlEvents(UIControlEventTouchUpInside);
        OLScreenshotSpinUntil([tab] { return tab->groupMine()->tableView()->numberOfRowsInSection(0) > 0; }, 20000);
        count += settledSave(window, save, QStringLiteral("Group_GroupTab_mine"));
        nav->popViewControllerAnimated(false);
    }
    if (auto* both = qobject_cast<MyGroupVController*>(groupScene("GroupView", "MyGroup"))) {
        nav->pushViewController(both, false);
        // Rows are awaited in the first section only; for the second it is enough that the section
        // exists.
        OLScreenshotSpinUntil([both] { return both->tableView()->numberOfSections() == 2 && both->tableView()->numberOfRowsInSection(0) > 0; }, 20000);
        count += settledSave(window, save, QStringLiteral("Group_MyGroup"));
        nav->popViewControllerAnimated(false);
    }
    if (auto* form = qobject_cast<GroupCreateVController*>(groupScene("GroupView", "GroupCreate"))) {
        // The refresh above already put this group in the manager's list, so it need not be added
        // by hand as with the built data.
        form->setEditGroupId(refused->Id());
        nav->pushViewController(form, false);
        count += settledSave(window, save, QStringLiteral("Group_GroupCreate_edit"));
        nav->popViewControllerAnimated(false);
    }
    const QList<QPair<const char*, OLGroupPtr>> details = {
        {"Group_GroupDetail_owner", ownOpen}, {"Group_GroupDetail_member", joined}, {"Group_GroupDetail_visitor", visited}};
    for (const auto& [name, group] : details)
        if (auto* page = qobject_cast<GroupDetailVController*>(groupScene("GroupView", "GroupDetail"))) {
            // With only an id the page has to fetch the group. Name and owner are both awaited,
            // and the labels are tested for null first.
            page->setGroupId(group->Id());
            nav->pushViewController(page, false);
            OLScreenshotSpinUntil([page] { return page->lbName() && !page->lbName()->text().isEmpty() && page->lbOwner() &&
                                                  !page->lbOwner()->text().isEmpty(); },
                                  20000);
            count += settledSave(window, save, QString::fromLatin1(name));
            nav->popViewControllerAnimated(false);
        }
    if (auto* users = qobject_cast<GroupUsersTController*>(groupScene("GroupView", "GroupUsers"))) {
        users->setGroupId(ownOpen->Id());
        nav->pushViewController(users, false);
        // Waits for seven members, not just one, so that a partly filled list is not saved.
        OLScreenshotSpinUntil([users] { return users->buddyList().size() >= 7; }, 20000);
        count += settledSave(window, save, QStringLiteral("Group_GroupUsers"));
        nav->popViewControllerAnimated(false);
    }
    // The turn's question with its picture, not answered yet.
    if (OLGroupGameManager* game = OLFactory::GetInstance()->groupGameManager()) {
        bool fetched = false;
        game->AsyncQesGetQuestion(ownOpen->Id(), OLAsyncCallback([&fetched](const OLAsyncResult&) { fetched = true; }));
        OLScreenshotSpinUntil([&fetched] { return fetched; }, 20000);
        // The picture is taken only for a question of type 2 that has an image; for anything else
        // this step is left out without a message.
        if (const OLQuestionPtr current = game->lastQuestion(); current && current->type() == 2 && !current->pic().isEmpty()) {
            // A copy, so that clearing the answered mark changes the screen's question and not the
            // one the manager holds.
            auto question = std::make_shared<OLQuestion>(*current);
            question->setHasAnswered(false);
            auto* q = qobject_cast<QuesionTableViewController*>(groupScene("Group", "QuestionView"));
            q->setGroupId(ownOpen->Id());
            q->setQuestion(question);
            nav->pushViewController(q, false);
            count += settledSave(window, save, QStringLiteral("Group_quiz_choice"));
            nav->popViewControllerAnimated(false);
        }
    }
    // The four rankings of the user's open group: sixty players and more, twelve groups and more, its members, its
    // records.
    if (auto* tabs = qobject_cast<QuesionRankTabController*>(groupScene("GroupView", "QuesionRankTab"))) {
        tabs->setGroupId(ownOpen->Id());
        nav->pushViewController(tabs, false);
        for (int i = 0; i < 4; ++i) {
            tabs->btnShowTab(tabs->tab(i));
            QuesionRankTController* list = tabs->list(i);
            // Both conditions are needed: rows alone could be there while a request is still
            // running, and an idle list may have no rows yet.
            OLScreenshotSpinUntil([list] { return !list->isRequesting() && list->tableView()->numberOfRowsInSection(0) > 0; }, 20000);
            count += settledSave(window, save, QStringLiteral("Group_quiz_rank_%1").arg(i));
        }
        nav->popViewControllerAnimated(false);
    }
    // Takes the finished stack off the window, so the caller gets it back without a root
    // controller.
    window.setRootViewController(nullptr);
    return count;
}
