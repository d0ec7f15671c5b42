#include "RelationshipScreenshots.h"

#include "FamilyArrangeViewController.h"
#include "FamilyListVC.h"
#include "Manager/Model/OLNormalBuddyList.h"
#include "RelationshipListViewController.h"
#include "Setting/SettingScreenshots.h"
#include "ui/FamilyArrangeView.h"

namespace {

OLBuddyPtr relative(const QString& id, const char* name, const char* pinyin, int gender, int type = OLBuddy::RelationRelative)
{
    auto b = std::make_shared<OLBuddy>();
    b->setFriendId(id);
    b->setMobile(QStringLiteral("139571%1").arg(id.right(5)));
    b->setName(QString::fromUtf8(name));
    b->setNamePinyin(QString::fromUtf8(pinyin));
    b->setGender(gender);
    b->setRelationType(type);
    return b;
}

// The demo user's family as the lists show it: the signed-in list's people with their pinyin, and a few more.
QList<OLBuddyPtr> family(const QList<OLBuddyPtr>& signedIn)
{
    QList<OLBuddyPtr> list;
    for (const OLBuddyPtr& b : signedIn) {
        if (b->name() == QStringLiteral("林国华"))
            b->setNamePinyin(QStringLiteral("lin guo hua"));
        else if (b->name() == QStringLiteral("林晓丽"))
            b->setNamePinyin(QStringLiteral("lin xiao li"));
        list.append(b);
    }
    list << relative(QStringLiteral("100240"), "陈美华", "chen mei hua", 0) << relative(QStringLiteral("100241"), "王建军", "wang jian jun", 1)
         << relative(QStringLiteral("100242"), "张秀英", "zhang xiu ying", 0) << relative(QStringLiteral("100243"), "周明", "zhou ming", 1);
    return list;
}

RelationshipListViewController* ownList()
{
    auto* list = qobject_cast<RelationshipListViewController*>(UIStoryboard::storyboardWithName(QStringLiteral("RelationshipList"))
                                                                   ->instantiateViewControllerWithIdentifier(QStringLiteral("RelationshipListViewController")));
    list->setUserID(QStringLiteral("100234"));
    list->setUserDisplayName(QStringLiteral("我"));
    list->setShowNoFamilyTip(true);
    return list;
}

} // namespace

int OLRenderRelationshipScreenshots(UIWindow& window, const std::function<bool(UIView*, const QString& name)>& save)
{
    int count = 0;
    OLNormalBuddyList& relatives = OLNormalBuddyList::getInstance();
    const QList<OLBuddyPtr> signedIn = relatives.buddy_list().list();
    const QList<OLBuddyPtr> people = family(signedIn);
    relatives.merge(people);

    window.setRootViewController(new UINavigationController(ownList()));
    count += save(&window, QStringLiteral("Relationship_listOwn"));

    // The father's relatives, as a fetch left them.
    const OLBuddyPtr father = OLScreenshotContact();
    if (father) {
        relatives.setRelationBuddyList(father->friendId(),
                                       {relative(QStringLiteral("100234"), "林晓梅", "lin xiao mei", 0),
                                        relative(QStringLiteral("100236"), "林晓丽", "lin xiao li", 0),
                                        relative(QStringLiteral("100250"), "林国强", "lin guo qiang", 1),
                                        relative(QStringLiteral("100251"), "李桂兰", "li gui lan", 0),
                                        relative(QStringLiteral("100252"), "王秀珍", "wang xiu zhen", 0)});
        auto* other = ownList();
        other->setUserID(father->friendId());
        other->setUserDisplayName(QStringLiteral("爸爸"));
        window.setRootViewController(new UINavigationController(other));
        count += save(&window, QStringLiteral("Relationship_listOther"));
    }

    // The switch on its list, then on its graph.
    auto* switcher = qobject_cast<FamilyListVC*>(UIStoryboard::storyboardWithName(QStringLiteral("RelationshipList"))
                                                     ->instantiateViewControllerWithIdentifier(QStringLiteral("FamilyListVC")));
    auto* nav = new UINavigationController(new UIViewController);
    nav->pushViewController(switcher, false);
    window.setRootViewController(nav);
    count += save(&window, QStringLiteral("Relationship_switchList"));
    switcher->btnSwitchPressed();
    count += save(&window, QStringLiteral("Relationship_switchGraph"));

    // The family panel's pages, scrolled as the page control does.
    const auto panelShots = [&](const QString& prefix, bool allPages) {
        auto* panel = qobject_cast<FamilyArrangeViewController*>(UIStoryboard::storyboardWithName(QStringLiteral("FamilyArrange"))
                                                                     ->instantiateViewControllerWithIdentifier(QStringLiteral("FamilyArrangeViewController")));
        window.setRootViewController(new UINavigationController(panel));
        window.layoutTreeIfNeeded();
        for (int page = 0; page < (allPages ? 4 : 1); ++page) {
            UIScrollView* s = panel->panelView()->scrollView();
            s->setContentOffset(CGPoint(page * s->bounds().width(), 0), true);
            count += save(&window, QStringLiteral("%1%2").arg(prefix).arg(page));
        }
    };
    panelShots(QStringLiteral("Relationship_panelPage"), true);
    const CGSize screen = UIScreen::mainScreen()->bounds().size();
    UIScreen::mainScreen()->setSize(CGSize(320, 480));
    {
        UIWindow small;
        small.makeKeyAndVisible();
        auto* panel = qobject_cast<FamilyArrangeViewController*>(UIStoryboard::storyboardWithName(QStringLiteral("FamilyArrange"))
                                                                     ->instantiateViewControllerWithIdentifier(QStringLiteral("FamilyArrangeViewController")));
        small.setRootViewController(new UINavigationController(panel));
        count += save(&small, QStringLiteral("Relationship_panel320x480"));
        small.setRootViewController(nullptr);
    }
    UIScreen::mainScreen()->setSize(screen);

    // The tip: the own list of a user without relatives or televisions.
    relatives.merge({});
    window.setRootViewController(new UINavigationController(ownList()));
    count += save(&window, QStringLiteral("Relationship_noFamilyTip"));
    window.setRootViewController(nullptr);
    relatives.merge(signedIn);
    return count;
}
