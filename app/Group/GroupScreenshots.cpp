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
#include "uikit/UIKit.h"

#include "Manager/Model/OLBuddy.h"
#include "Manager/Model/OLGroup.h"

namespace {

// Groups: the demo family's groups and the recommended groups nearby.
OLGroupPtr shotGroup(const char* id, const char* name, const char* about, qint64 state, int role, int status, qint64 genderForbid,
                     bool full = false)
{
    auto g = std::make_shared<OLGroup>();
    g->setId(QString::fromLatin1(id));
    g->setName(QString::fromUtf8(name));
    g->setContent(QString::fromUtf8(about));
    g->setState(state);
    g->setMyRole(qint8(role));
    g->setMyState(qint8(status));
    g->setGenderForbid(genderForbid);
    g->setIsFull(full);
    g->setUserId(role == OLGroup::RoleOwner ? QStringLiteral("10000") : QStringLiteral("20001"));
    g->setOwnerRealName(role == OLGroup::RoleOwner ? QStringLiteral("林晓梅") : QStringLiteral("陈桂兰"));
    g->setOwnerGender(0);
    g->setUserCount(12);
    g->setAreaForbid(QStringLiteral("110105"));
    auto members = std::make_shared<QList<OLBuddyPtr>>();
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

QList<OLGroupPtr> shotMine()
{
    return {shotGroup("900001", "林家一家人", "爸爸妈妈和孩子们每天分享生活的小群", 1, OLGroup::RoleOwner, OLGroup::Member, -1),
            shotGroup("900002", "朝阳广场舞", "每天晚上七点在小区广场一起跳舞锻炼身体", 1, OLGroup::RoleMember, OLGroup::Member, 0),
            shotGroup("900003", "林家亲戚", "逢年过节聚一聚，亲戚们常联系", 0, OLGroup::RoleOwner, OLGroup::Member, -1),
            shotGroup("900004", "老同学聚会", "八二届同学们的群", 2, OLGroup::RoleOwner, OLGroup::Member, -1),
            shotGroup("900005", "菜市场团购", "附近邻居一起买菜更便宜", 5, OLGroup::RoleMember, OLGroup::Member, -1)};
}

QList<OLGroupPtr> shotRecommended()
{
    return {shotGroup("900011", "退休老师联谊会", "退休教师们交流养生和书法", 1, OLGroup::RoleNone, -1, -1),
            shotGroup("900012", "宝妈互助群", "育儿经验交流，互帮互助", 1, OLGroup::RoleNone, -1, 0),
            shotGroup("900013", "钓鱼爱好者", "周末一起去郊区水库钓鱼", 1, OLGroup::RoleNone, -1, 1, true),
            shotGroup("900014", "朝阳区象棋", "楼下象棋角的棋友们", 1, OLGroup::RoleNone, -1, -1, true)};
}

UIViewController* groupScene(const char* board, const char* identifier)
{
    return UIStoryboard::storyboardWithName(QLatin1String(board))->instantiateViewControllerWithIdentifier(QLatin1String(identifier));
}

} // namespace

int OLRenderGroupScreenshots(UIWindow& window, const std::function<bool(UIView*, const QString& name)>& save)
{
    int count = 0;
    // Groups: the tab, lists, creation, details and members.
    {
        auto* root = new UIViewController;
        auto* nav = new UINavigationController(root);
        window.setRootViewController(nav);
        window.makeKeyAndVisible();
        auto* tab = qobject_cast<GroupTabViewController*>(groupScene("GroupView", "GroupTab"));
        if (tab) {
            nav->pushViewController(tab, false);
            tab->groupComm()->setSources(shotMine(), shotRecommended(), QStringLiteral("110105"));
            tab->groupMine()->setSources(shotMine(), shotRecommended(), QStringLiteral("110105"));
            tab->btnGroupComm()->sendActionsForControlEvents(UIControlEventTouchUpInside);
            count += save(&window, QStringLiteral("Group_GroupTab_recommended"));
            tab->btnGroupMine()->sendActionsForControlEvents(UIControlEventTouchUpInside);
            count += save(&window, QStringLiteral("Group_GroupTab_mine"));
            tab->groupMine()->setSources({}, {}, QString());
            count += save(&window, QStringLiteral("Group_GroupTab_mine_empty"));
            tab->groupComm()->setSources({}, {}, QString());
            tab->btnGroupComm()->sendActionsForControlEvents(UIControlEventTouchUpInside);
            count += save(&window, QStringLiteral("Group_GroupTab_recommended_noarea"));
            nav->popViewControllerAnimated(false);
        }
        if (auto* both = qobject_cast<MyGroupVController*>(groupScene("GroupView", "MyGroup"))) {
            nav->pushViewController(both, false);
            both->setSources(shotMine(), shotRecommended(), QStringLiteral("110105"));
            count += save(&window, QStringLiteral("Group_MyGroup"));
            nav->popViewControllerAnimated(false);
        }
        if (auto* check = qobject_cast<GroupCreateChkController*>(groupScene("GroupView", "GroupCreateChk"))) {
            check->setScore(35);
            nav->pushViewController(check, false);
            count += save(&window, QStringLiteral("Group_GroupCreateChk"));
            nav->popViewControllerAnimated(false);
        }
        if (auto* form = qobject_cast<GroupCreateVController*>(groupScene("GroupView", "GroupCreate"))) {
            form->setScore(250);
            nav->pushViewController(form, false);
            form->settingFinished(QStringLiteral("CName"), QStringLiteral("林家亲戚"));
            count += save(&window, QStringLiteral("Group_GroupCreate_new"));
            form->checkCondition();
            count += save(&window, QStringLiteral("Group_GroupCreate_popup"));
            nav->popViewControllerAnimated(false);
        }
        struct Detail {
            const char* name;
            OLGroupPtr group;
        };
        const QList<Detail> details = {{"Group_GroupDetail_owner", shotMine().at(0)},
                                       {"Group_GroupDetail_member", shotMine().at(1)},
                                       {"Group_GroupDetail_visitor", shotRecommended().at(0)}};
        for (const Detail& d : details)
            if (auto* page = qobject_cast<GroupDetailVController*>(groupScene("GroupView", "GroupDetail"))) {
                page->setGroup(d.group);
                nav->pushViewController(page, false);
                count += save(&window, QString::fromLatin1(d.name));
                nav->popViewControllerAnimated(false);
            }
        if (auto* users = qobject_cast<GroupUsersTController*>(groupScene("GroupView", "GroupUsers"))) {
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
            panel->view()->setFrame(window.bounds());
            window.addSubview(panel->view());
            root->addChildViewController(panel);
            count += save(&window, QStringLiteral("Group_CreditNotEnought"));
            panel->btnCancelClicked();
        }
        window.setRootViewController(nullptr);
    }

    // The quiz: questions, results, sharing, answers and rankings.

    (void)window;
    (void)save;
    return count;
}
