/*
 * Renders the flowers history into a window with made-up lists and hands each state to a save
 * callback. The lists are built once from a fixed table of people, with times counted back from
 * the current clock. One screen is then taken through its states in order, with a layout pass
 * before each save so that the picture shows the new state.
 */
#include "FlowerScreenshots.h"

#include "FlowerViewController.h"

#include "Manager/Model/OLBuddy.h"
#include "Manager/Model/OLFlower.h"

#include <QDateTime>

namespace {

// The people of devserver/fixtures/flowers.json: flowers they sent the user (the last minutes before now) and
// flowers the user sent them (days before now).
const struct {
    const char* name;
    int gender;
    int birthYear;
    qint64 received;
    qint64 minutesAgo;
    qint64 sent;
    qint64 sentDaysAgo;
} kPeople[] = {
    {"王秀英", 0, 1952, 5, 4, 2, 1},     {"李国强", 1, 1955, 2, 35, 0, 0},   {"张静", 0, 1983, 9, 150, 4, 2},
    {"刘洋", 1, 1988, 1, 600, 1, 3},     {"陈桂兰", 0, 1958, 3, 1500, 0, 0}, {"杨志明", 1, 1979, 12, 2900, 6, 4},
    {"赵丽", 0, 1985, 4, 4400, 1, 5},    {"黄建华", 1, 1962, 1, 7300, 0, 0}, {"周敏", 0, 1990, 7, 11600, 3, 8},
    {"吴德才", 1, 1948, 2, 20200, 2, 15}, {"徐小红", 0, 1995, 6, 30000, 0, 0}, {"孙立军", 1, 1975, 3, 43000, 5, 25},
};

// Each person gives one received row, and a sent row only if the sent count is above 0; both share
// one buddy. The first person yields 5 flowers received 4 minutes ago and 2 sent 1 day ago.
void fixtureLists(QList<OLFlowerPtr>* received, QList<OLFlowerPtr>* sent)
{
    const QDateTime now = UIClock::currentDateTime();
    int id = 30001;
    for (const auto& p : kPeople) {
        auto buddy = std::make_shared<OLBuddy>();
        buddy->setFriendId(QString::number(id));
        buddy->setName(QString::fromUtf8(p.name));
        buddy->setGender(p.gender);
        buddy->setAge(now.date().year() - p.birthYear);
        const auto row = [&](qint64 count, qint64 at) {
            auto f = std::make_shared<OLFlower>();
            f->setFriendId(QString::number(id));
            f->setBuddy(buddy);
            f->setTotalCount(count);
            f->setLastUpdateAt(at);
            return f;
        };
        received->append(row(p.received, now.addSecs(-60 * p.minutesAgo).toMSecsSinceEpoch()));
        if (p.sent > 0)
            sent->append(row(p.sent, now.addDays(-p.sentDaysAgo).toMSecsSinceEpoch()));
        // The id advances for people without a sent row too, so it depends only on the position in
        // the table, starting at 30001.
        ++id;
    }
}

} // namespace

// Returns how many saves succeeded, each true counting as 1, or 0 if the scene gives no flowers
// controller.
int OLRenderFlowerScreenshots(UIWindow& window, const std::function<bool(UIView*, const QString& name)>& save)
{
    auto* root = new UIViewController;
    auto* nav = new UINavigationController(root);
    window.setRootViewController(nav);
    window.makeKeyAndVisible();
    auto* screen = qobject_cast<FlowerViewController*>(
        UIStoryboard::storyboardWithName(QStringLiteral("Setting"))->instantiateViewControllerWithIdentifier(QStringLiteral("FlowerView")));
    if (!screen)
        return 0;
    nav->pushViewController(screen, false);
    QList<OLFlowerPtr> received, sent;
    fixtureLists(&received, &sent);

    screen->showLists(received, sent);
    window.layoutTreeIfNeeded();
    int count = save(&window, QStringLiteral("Flower_FlowerView_received"));

    screen->btnMoreClicked();
    window.layoutTreeIfNeeded();
    count += save(&window, QStringLiteral("Flower_FlowerView_sortSheet"));
    // The sheet is closed through its cancel button and without animation, so it does not cover
    // the next pictures.
    for (UIActionSheet* sheet : UIActionSheet::visibleSheets())
        sheet->dismissWithClickedButtonIndex(sheet->cancelButtonIndex(), false);

    // The segment is switched before the same two lists are passed again, so that the sent one is
    // shown.
    screen->recordSegment()->setSelectedSegmentIndex(1);
    screen->showLists(received, sent);
    window.layoutTreeIfNeeded();
    count += save(&window, QStringLiteral("Flower_FlowerView_sent"));

    screen->showLists({}, {});
    window.layoutTreeIfNeeded();
    count += save(&window, QStringLiteral("Flower_FlowerView_sentEmpty"));

    screen->recordSegment()->setSelectedSegmentIndex(0);
    screen->showLists({}, {});
    window.layoutTreeIfNeeded();
    count += save(&window, QStringLiteral("Flower_FlowerView_receivedEmpty"));
    window.setRootViewController(nullptr);
    return count;
}
