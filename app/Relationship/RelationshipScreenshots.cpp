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
#include "Manager/OLBuddyManager.h"
#include "ServiceScreenshots.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

namespace graph {

// The family graph devserver's fixture seeded for a user of its own (scripts/screenshots names it and the seeding's
// answer), read from the service as the signed-in user's: that user stands for the signed-in one in every list.
struct ServiceGraph {
    QString user;
    QStringList relatives; // the fixture's order, the television last
    QStringList chain;     // nine steps from the user's relative outwards
    QString television;
    OLBuddyManager* buddies = nullptr;

    // ID's relatives as the service answered them, the graph's user replaced by the signed-in one ("我"). Another
    // user's list holds confirmed relatives only, so the graph's user's own list gets its television back as the
    // own list holds it (type 4), its record as the list of a relative it is linked to holds it.
    std::optional<QList<OLBuddyPtr>> listOf(const QString& id) const
    {
        const std::optional<QList<OLBuddyPtr>> answered = buddies->getRelationBuddyList(id);
        if (!answered)
            return std::nullopt;
        QList<OLBuddyPtr> out;
        if (id == user)
            if (OLBuddyPtr tv = televisionRecord()) {
                tv->setRelationType(OLBuddy::RelationTV);
                out.append(tv);
            }
        for (const OLBuddyPtr& b : *answered) {
            if (b->friendId() == television)
                continue;
            if (b->friendId() != user) {
                out.append(b);
                continue;
            }
            auto me = std::make_shared<OLBuddy>(*b);
            me->setFriendId(OLOwnUserIdOf(OLFactory::GetInstance()->accountManager()));
            me->setName(QStringLiteral("我"));
            out.append(me);
        }
        return out;
    }
    OLBuddyPtr televisionRecord() const
    {
        for (const QString& r : relatives)
            for (const OLBuddyPtr& b : buddies->getRelationBuddyList(r).value_or(QList<OLBuddyPtr>()))
                if (!television.isEmpty() && b->friendId() == television)
                    return std::make_shared<OLBuddy>(*b);
        return nullptr;
    }
    // The record of ID in the list of the person before it on the chain (the user's for the first step).
    OLBuddyPtr person(const QString& id) const
    {
        const qsizetype at = chain.indexOf(id);
        const QString before = at > 0 ? chain.at(at - 1) : user;
        for (const OLBuddyPtr& b : listOf(before).value_or(QList<OLBuddyPtr>()))
            if (b->friendId() == id)
                return b;
        return nullptr;
    }
};

std::optional<ServiceGraph> fetchGraph()
{
    ServiceGraph g;
    g.user = qEnvironmentVariable("OL_SCREENSHOT_FAMILY_GRAPH_USER");
    const QJsonObject seeded = QJsonDocument::fromJson(qEnvironmentVariable("OL_SCREENSHOT_FAMILY_GRAPH").toUtf8()).object();
    for (const QJsonValue& v : seeded.value(QStringLiteral("relatives")).toArray())
        g.relatives.append(v.toString());
    for (const QJsonValue& v : seeded.value(QStringLiteral("chain")).toArray())
        g.chain.append(v.toString());
    g.television = seeded.value(QStringLiteral("television")).toString();
    g.buddies = OLFactory::GetInstance()->buddyManager();
    if (g.user.isEmpty() || g.chain.size() < 7 || !g.buddies) {
        QTextStream(stderr) << "relationship screenshots left out: no family graph seeded in the service\n";
        return std::nullopt;
    }
    QStringList ids{g.user};
    ids += g.relatives;
    ids += g.chain;
    ids.removeDuplicates();
    for (const QString& id : std::as_const(ids))
        g.buddies->asyncGetRelationBuddyList(id, OLAsyncCallback::initWithCallback([](const OLAsyncResult&) {}), nullptr);
    const bool fetched = OLScreenshotSpinUntil([&] {
        for (const QString& id : std::as_const(ids))
            if (!g.buddies->getRelationBuddyList(id))
                return false;
        return true;
    }, 30000);
    if (!fetched) {
        QTextStream(stderr) << "relationship screenshots left out: the family graph's lists did not come\n";
        return std::nullopt;
    }
    return g;
}

void settle(RelationshipViewController* screen)
{
    for (int i = 0; i < 1000 && screen->doingAnyAnimation(); ++i)
        UIClock::advance(16);
}

// Walks (or, off the ring, jumps) to B and plays the director to its end.
void go(RelationshipViewController* screen, const OLBuddyPtr& b, bool finish = true)
{
    if (b)
        screen->showItemsForUserID(b);
    if (finish)
        settle(screen);
}

RelationshipViewController* newScreen(UIWindow& window, const ServiceGraph& g, bool animated, bool withLoading = false)
{
    auto* screen = new RelationshipViewController;
    screen->setRelativesSource([g](const QString& userID, bool self) { return g.listOf(self ? g.user : userID); });
    screen->setAnimated(animated);
    screen->setOpensWithLoading(withLoading);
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

// Lets the portraits the screen asked the service for arrive (the wait the other service shots take), while the
// stepped clock stands.
bool saveSettled(UIWindow& window, const QString& name, const std::function<bool(UIView*, const QString& name)>& save)
{
    OLScreenshotSpinUntil([] { return false; }, 1500);
    return save(&window, name);
}

int renderGraph(UIWindow& window, const std::function<bool(UIView*, const QString& name)>& save)
{
    const std::optional<ServiceGraph> fetched = fetchGraph();
    if (!fetched)
        return 0;
    const ServiceGraph& g = *fetched;
    const bool wasFake = UIClock::isFake();
    UIClock::setFake(true);
    int count = 0;

    // The opening, halfway: the centre in, the ring arriving.
    RelationshipViewController* screen = newScreen(window, g, true);
    for (int i = 0; i < 45; ++i)
        UIClock::advance(16);
    count += saveSettled(window, QStringLiteral("Relationship_opening"), save);
    settle(screen);

    // The opening behind the loading mask, the map sliding in the mask's window.
    screen = newScreen(window, g, true, true);
    for (int i = 0; i < 30; ++i)
        UIClock::advance(16);
    count += saveSettled(window, QStringLiteral("Relationship_openingWithLoading"), save);
    settle(screen);

    // The user's own ring, with the unread notices' badge on the family group.
    screen = newScreen(window, g, false);
    showBadge(screen);
    count += saveSettled(window, QStringLiteral("Relationship_ring"), save);

    // The menu over one of the user's relatives, then over a relative of another user.
    const QString first = g.chain.first();
    if (const std::shared_ptr<FRPortrait> own = screen->portraitsOf(first).value(0)) {
        screen->onTapPortrait(own);
        count += save(&window, QStringLiteral("Relationship_menu"));
        if (screen->menuVC())
            screen->menuVC()->buttonPressed(screen->menuVC()->button(RelationshipMenuVC::Cancel));
        // The menu's pop-up form over the same relative.
        screen->onTapPortrait(own);
        if (RelationshipMenuVC* menu = screen->menuVC()) {
            menu->showPopMenu();
            count += save(&window, QStringLiteral("Relationship_menuPopUp"));
            menu->view()->removeFromSuperview();
        }
    }

    // Halfway through the walk to the chain's first relative, then that relative's ring.
    go(screen, g.person(first), false);
    for (int i = 0; i < 45; ++i)
        UIClock::advance(16);
    count += saveSettled(window, QStringLiteral("Relationship_walk"), save);
    settle(screen);
    count += saveSettled(window, QStringLiteral("Relationship_otherRing"), save);
    if (const std::shared_ptr<FRPortrait> theirs = screen->portraitsOf(g.chain.at(1)).value(0)) {
        screen->onTapPortrait(theirs);
        count += save(&window, QStringLiteral("Relationship_menuWithoutCalls"));
        if (screen->menuVC())
            screen->menuVC()->buttonPressed(screen->menuVC()->button(RelationshipMenuVC::Cancel));
    }

    // Seven steps out along the chain.
    for (int step = 1; step <= 6; ++step)
        go(screen, g.person(g.chain.at(step)));
    count += saveSettled(window, QStringLiteral("Relationship_axis7"), save);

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
    return lists::renderLists(window, save);
}

int OLRenderServiceRelationshipScreenshots(UIWindow& window, const std::function<bool(UIView*, const QString& name)>& save)
{
    return graph::renderGraph(window, save);
}
