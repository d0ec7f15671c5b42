#include "RelationshipScreenshots.h"

#include "FamilyArrangeViewController.h"
#include "FamilyListVC.h"
#include "Manager/Model/OLNormalBuddyList.h"
#include "RelationshipListViewController.h"
#include "Setting/SettingScreenshots.h"
#include "ui/FamilyArrangeView.h"
#include "RelationshipViewController.h"
#include "Base/OLFactory.h"
#include "Manager/OLAccountManager.h"
#include <QHash>

namespace graph {

// The family graph: people by key, the user's relatives ("me") and everyone's own relatives.
struct Graph {
    QHash<QString, OLBuddyPtr> people;
    QHash<QString, QStringList> relatives;

    OLBuddyPtr add(const QString& key, const char* name, int gender, int type = OLBuddy::RelationRelative)
    {
        auto b = std::make_shared<OLBuddy>();
        b->setFriendId(QString::number(31001 + people.size()));
        b->setName(QString::fromUtf8(name));
        b->setGender(gender);
        b->setRelationType(type);
        people.insert(key, b);
        return b;
    }
    void link(const QString& a, const QString& b)
    {
        relatives[a].append(b);
        relatives[b].append(a);
    }
    QString keyOf(const QString& id) const
    {
        for (auto it = people.begin(); it != people.end(); ++it)
            if (it.value()->friendId() == id)
                return it.key();
        return QString();
    }
    // KEY's relatives as that person's list holds them: the user's own television reads as type 4 in the user's
    // list only.
    QList<OLBuddyPtr> listOf(const QString& key) const
    {
        QList<OLBuddyPtr> out;
        for (const QString& k : relatives.value(key)) {
            OLBuddyPtr b = people.value(k);
            if (key != QLatin1String("me") && b->relationType() == OLBuddy::RelationTV) {
                auto copy = std::make_shared<OLBuddy>(*b);
                copy->setRelationType(OLBuddy::RelationRelative);
                b = copy;
            }
            out.append(b);
        }
        return out;
    }
};

Graph familyGraph()
{
    Graph g;
    // The user as the relatives' lists hold them, by the signed-in user's id (empty when nobody is).
    g.add(QStringLiteral("me"), "我", 1)->setFriendId(OLOwnUserIdOf(OLFactory::GetInstance()->accountManager()));
    const struct {
        const char* key;
        const char* name;
        int gender;
    } mine[] = {{"r1", "王建华", 1}, {"r2", "李秀英", 0}, {"r3", "张伟", 1}, {"r4", "刘芳", 0},
                {"r5", "陈明", 1},   {"r6", "杨丽", 0},   {"r7", "赵强", 1}, {"r8", "黄静", 0}};
    for (const auto& p : mine) {
        g.add(QString::fromLatin1(p.key), p.name, p.gender);
        g.link(QStringLiteral("me"), QString::fromLatin1(p.key));
    }
    g.add(QStringLiteral("tv"), "客厅电视", -1, OLBuddy::RelationTV);
    g.link(QStringLiteral("me"), QStringLiteral("tv"));
    const struct {
        const char* of;
        const char* key;
        const char* name;
        int gender;
    } theirs[] = {{"r1", "r1a", "王秀兰", 0}, {"r2", "r2a", "李志刚", 1}, {"r2", "r2b", "李娟", 0}, {"r3", "r3a", "张丽华", 0},
                  {"r3", "r3b", "张军", 1},   {"r3", "r3c", "张敏", 0},   {"r4", "r4a", "刘洋", 1}, {"r4", "r4b", "刘桂英", 0},
                  {"r5", "r5a", "陈杰", 1},   {"r6", "r6a", "杨帆", 1},   {"r7", "r7a", "赵磊", 1}, {"r8", "r8a", "黄勇", 1}};
    for (const auto& p : theirs) {
        g.add(QString::fromLatin1(p.key), p.name, p.gender);
        g.link(QString::fromLatin1(p.of), QString::fromLatin1(p.key));
    }
    const char* chain[][2] = {{"c1", "周磊"}, {"c2", "吴婷"}, {"c3", "徐斌"}, {"c4", "孙燕"},
                              {"c5", "马超"}, {"c6", "朱玲"}, {"c7", "胡涛"}, {"c8", "郭萍"}};
    QString previous = QStringLiteral("r1");
    for (int i = 0; i < 8; ++i) {
        const QString key = QString::fromLatin1(chain[i][0]);
        g.add(key, chain[i][1], i % 2 == 0 ? 1 : 0);
        g.link(previous, key);
        previous = key;
    }
    g.link(QStringLiteral("tv"), QStringLiteral("r2"));
    return g;
}

void settle(RelationshipViewController* screen)
{
    for (int i = 0; i < 1000 && screen->doingAnyAnimation(); ++i)
        UIClock::advance(16);
}

// Walks (or, off the ring, jumps) to the person KEY and plays the director to its end.
void go(RelationshipViewController* screen, const Graph& g, const QString& key, bool finish = true)
{
    screen->showItemsForUserID(g.people.value(key));
    if (finish)
        settle(screen);
}

RelationshipViewController* newScreen(UIWindow& window, const Graph& g, bool animated)
{
    auto* screen = new RelationshipViewController;
    screen->setRelativesSource([g](const QString& userID, bool self) -> std::optional<QList<OLBuddyPtr>> {
        return g.listOf(self ? QStringLiteral("me") : g.keyOf(userID));
    });
    screen->setAnimated(animated);
    window.setRootViewController(new UINavigationController(screen));
    window.makeKeyAndVisible();
    window.layoutTreeIfNeeded();
    return screen;
}

void showBadge(RelationshipViewController* screen)
{
    for (const auto& p : screen->portraitsOf(RelationshipViewController::kFamilyGroupID))
        if (auto special = std::dynamic_pointer_cast<FRSpecialItem>(p))
            special->setShowBadge(true);
}

int renderGraph(UIWindow& window, const std::function<bool(UIView*, const QString& name)>& save)
{
    const bool wasFake = UIClock::isFake();
    UIClock::setFake(true);
    const Graph g = familyGraph();
    int count = 0;

    // The opening, halfway: the centre in, the ring arriving.
    RelationshipViewController* screen = newScreen(window, g, true);
    for (int i = 0; i < 45; ++i)
        UIClock::advance(16);
    count += save(&window, QStringLiteral("Relationship_opening"));
    settle(screen);

    // The user's own ring, with the unread notices' badge on the family group.
    screen = newScreen(window, g, false);
    showBadge(screen);
    count += save(&window, QStringLiteral("Relationship_ring"));

    // The menu over one of the user's relatives, then over a relative of another user.
    const std::shared_ptr<FRPortrait> own = screen->portraitsOf(g.people.value(QStringLiteral("r1"))->friendId()).value(0);
    if (own) {
        screen->onTapPortrait(own);
        count += save(&window, QStringLiteral("Relationship_menu"));
        if (screen->menuVC())
            screen->menuVC()->buttonPressed(screen->menuVC()->button(RelationshipMenuVC::Cancel));
    }

    // Halfway through the walk to 王建华, then his ring.
    go(screen, g, QStringLiteral("r1"), false);
    for (int i = 0; i < 45; ++i)
        UIClock::advance(16);
    count += save(&window, QStringLiteral("Relationship_walk"));
    settle(screen);
    count += save(&window, QStringLiteral("Relationship_otherRing"));
    const std::shared_ptr<FRPortrait> theirs = screen->portraitsOf(g.people.value(QStringLiteral("c1"))->friendId()).value(0);
    if (theirs) {
        screen->onTapPortrait(theirs);
        count += save(&window, QStringLiteral("Relationship_menuWithoutCalls"));
        if (screen->menuVC())
            screen->menuVC()->buttonPressed(screen->menuVC()->button(RelationshipMenuVC::Cancel));
    }

    // Seven steps out along the chain.
    for (const char* key : {"c1", "c2", "c3", "c4", "c5", "c6"})
        go(screen, g, QString::fromLatin1(key));
    count += save(&window, QStringLiteral("Relationship_axis7"));

    window.setRootViewController(nullptr);
    UIClock::setFake(wasFake);
    return count;
}

} // namespace graph

namespace lists {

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

int renderLists(UIWindow& window, const std::function<bool(UIView*, const QString& name)>& save)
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

} // namespace lists

int OLRenderRelationshipScreenshots(UIWindow& window, const std::function<bool(UIView*, const QString& name)>& save)
{
    return graph::renderGraph(window, save) + lists::renderLists(window, save);
}
