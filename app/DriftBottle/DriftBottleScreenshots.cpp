/*
 * Puts the drift-bottle controllers into the caller's window, brings them into a series of fixed
 * states and hands the window to the caller's save function after each one. One navigation
 * controller carries the run: the sea page is pushed first, the text writer comes and goes above
 * it, and the list of bottles is pushed last. The fixture bottles feed the sea page's card and,
 * when the list page has none of its own, the list. Each state is undone before the next picture
 * that would show it, so the order of the steps matters.
 */
#include "DriftBottleScreenshots.h"

#include "BottleTextViewController.h"
#include "BottleViewController.h"
#include "MybottleViewController.h"
#include "DriftBottleStyle.h"
#include "ui/BottleSeaView.h"

#include "Manager/Model/OLBottle.h"

#include <QDateTime>

namespace {

// The bottles of devserver/fixtures/bottles.json, as the user's list holds them (newest first).
QList<OLBottlePtr> fixtureBottles()
{
    // In gender, 0 leads MybottleCell to the female default portrait and a non-zero value to the
    // male one.
    const struct {
        const char* id;
        const char* thrower;
        const char* name;
        int gender;
        const char* province;
        const char* city;
        const char* content;
        int daysAgo;
    } rows[] = {
        {"b1", "20001", "陈桂兰", 0, "浙江", "杭州市", "今天孙女学会走路了，想跟大家分享这份高兴<emoj></emoj>[大笑]", 1},
        {"b2", "20002", "刘建华", 1, "四川", "成都市", "<msg><p>退休以后天天去公园下棋，</p><p>有没有一起的老朋友？</p></msg>", 3},
        {"b3", "20003", "赵丽", 0, "广东", "广州市", "在外地工作，很想家里的爸爸妈妈，你们那边天气好吗", 6},
    };
    // A fixed day makes the pictures repeatable. The offsets 1, 3 and 6 count back from it, which
    // keeps the list newest first, and noon stays well clear of midnight, where a small shift
    // would change the printed day.
    const QDateTime noon(QDate(2026, 12, 20), QTime(12, 0));
    QList<OLBottlePtr> list;
    for (const auto& r : rows) {
        auto b = std::make_shared<OLBottle>();
        b->setBottleId(QString::fromUtf8(r.id));
        b->setUserId(QString::fromUtf8(r.thrower));
        b->setFriendId(QString::fromUtf8(r.thrower));
        b->setName(QString::fromUtf8(r.name));
        b->setGender(r.gender);
        b->setProvince(QString::fromUtf8(r.province));
        b->setCity(QString::fromUtf8(r.city));
        b->setContent(QString::fromUtf8(r.content));
        b->setCreatetime(noon.addDays(-r.daysAgo).toMSecsSinceEpoch());
        list.append(b);
    }
    return list;
}

UIViewController* scene(const char* identifier)
{
    return UIStoryboard::storyboardWithName(QStringLiteral("DriftBottle"))->instantiateViewControllerWithIdentifier(QLatin1String(identifier));
}

} // namespace

int OLRenderDriftBottleScreenshots(UIWindow& window, const std::function<bool(UIView*, const QString& name)>& save)
{
    auto* root = new UIViewController;
    auto* nav = new UINavigationController(root);
    window.setRootViewController(nav);
    window.makeKeyAndVisible();
    // The cast gives null when the scene yields another class; nothing is saved then and the total
    // is 0.
    auto* sea = qobject_cast<BottleViewController*>(scene("BottleView"));
    if (!sea)
        return 0;
    nav->pushViewController(sea, false);
    // The bool from save counts as 0 or 1, so a failed picture lowers the total but does not stop
    // the run.
    int count = save(&window, QStringLiteral("DriftBottle_BottleView"));

    sea->showRecordButton(true);
    sea->lblTip()->setText(QStringLiteral("5\""));
    sea->lblTip()->setBackgroundColor(DriftBottleStyle::tipCountBackground());
    sea->lblTip()->setHidden(false);
    count += save(&window, QStringLiteral("DriftBottle_BottleView_voice"));
    // Voice mode and the tip are ended here, before the card is shown, or they would still be set
    // in the next picture.
    sea->showRecordButton(false);
    sea->hideRecordTip();

    const QList<OLBottlePtr> bottles = fixtureBottles();
    // Index 1 is the bottle whose content is XML with two paragraphs, so the card picture also
    // exercises the reading of marked-up text.
    sea->showBottleCard(bottles.at(1));
    count += save(&window, QStringLiteral("DriftBottle_BottleView_card"));
    sea->hideBottleCard();

    auto* writer = qobject_cast<BottleTextViewController*>(scene("BottleTextView"));
    nav->pushViewController(writer, false);
    writer->textView()->setText(QStringLiteral("海那边的朋友，你好！我在北京，今天下了第一场雪。"));
    count += save(&window, QStringLiteral("DriftBottle_BottleTextView"));
    // Popped without animation, so the list page is pushed over the sea page and not over a writer
    // still on its way out.
    nav->popViewControllerAnimated(false);

    auto* mine = qobject_cast<MybottleViewController*>(scene("Mybottle"));
    nav->pushViewController(mine, false);
    // Checked after the push, so that bottles the page has loaded for itself are kept and the
    // fixture fills just an empty list.
    if (mine->tableList().isEmpty()) {
        mine->setTableList(bottles);
        mine->tableView()->reloadData();
    }
    count += save(&window, QStringLiteral("DriftBottle_Mybottle"));
    window.setRootViewController(nullptr);
    return count;
}
