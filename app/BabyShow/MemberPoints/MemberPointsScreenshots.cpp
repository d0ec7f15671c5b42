/*
 * Renders the points list and the code entry into a caller's window and counts the pictures for
 * which the save callback returned true. One list controller serves three shots, its panel and
 * entries being replaced in between; the code entry is then pushed over it and shot before and
 * after its fields are filled. The entries come from a JSON fixture and are dated back from the
 * application's clock, so the fixture's minutes set the age that a row shows.
 */
#include "MemberPointsScreenshots.h"

#include "FixtureScreenshots.h"
#include "MemberPointsInputInviteCodeViewController.h"
#include "MemberPointsListViewController.h"
#include "PictureCacheScreenshots.h"

#include "Manager/Model/OLMemberPoint.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// The history of devserver/fixtures/rewards/rewards.json as of now, the invitations naming its relatives with
// their portraits (our drawings).
QList<OLMemberPointPtr> fixtureHistory()
{
    QFile file(OLScreenshotFixturePath(QStringLiteral("rewards/rewards.json")));
    // Without the fixture the history is empty, and the "full" shot then has no rows.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonObject doc = QJsonDocument::fromJson(file.readAll()).object();
    const QJsonArray people = doc.value(QLatin1String("people")).toArray();
    const qint64 now = UIClock::currentDateTime().toMSecsSinceEpoch();
    QList<OLMemberPointPtr> list;
    int id = 1;
    for (const QJsonValue& v : doc.value(QLatin1String("points")).toArray()) {
        const QJsonObject e = v.toObject();
        auto p = std::make_shared<OLMemberPoint>();
        p->setMemberPointId(QString::number(id++));
        p->setType(e.value(QLatin1String("type")).toInt());
        p->setScore(e.value(QLatin1String("score")).toInteger());
        // Counts back in milliseconds from the single time read above: 90 minutes give now -
        // 5400000, which FormatTime words as "1小时前".
        p->setCreateTime(now - e.value(QLatin1String("minutesAgo")).toInteger() * 60000);
        if (e.contains(QLatin1String("person"))) {
            // The number is an index into people and also makes the user id: 3 takes people[3] and
            // gives 40003. An index past the end gives an empty object, hence an empty name and
            // the female portrait.
            const QJsonObject person = people.at(e.value(QLatin1String("person")).toInt()).toObject();
            p->setInviteUserId(QString::number(40000 + e.value(QLatin1String("person")).toInt()));
            p->setInviteUserName(person.value(QLatin1String("realName")).toString());
            const bool male = person.value(QLatin1String("gender")).toInt() == 1;
            p->setInviteUserPortrait(OLServedScreenshotPicture(male ? QStringLiteral("contacthead_male_default")
                                                                    : QStringLiteral("contacthead_female_default"),
                                                               CGSize(80, 80)));
        }
        list.append(p);
    }
    return list;
}

} // namespace

int OLRenderMemberPointsScreenshots(UIWindow& window, const std::function<bool(UIView*, const QString& name)>& save)
{
    auto* nav = new UINavigationController(new UIViewController);
    window.setRootViewController(nav);
    window.makeKeyAndVisible();
    const UIStoryboardPtr board = UIStoryboard::storyboardWithName(QStringLiteral("MemberPoints"));
    auto* list = qobject_cast<MemberPointsListViewController*>(board->instantiateViewControllerWithIdentifier(QStringLiteral("memberPointsList")));
    // An instance of another class, or none, ends the run with a count of zero.
    if (!list)
        return 0;
    nav->pushViewController(list, false);
    const QList<OLMemberPointPtr> history = fixtureHistory();
    int count = 0;
    // Layout runs before the scroll to the top, so that the new entries have their places when the
    // offset is set, and once more after it, so that the picture shows the rows for that offset.
    // The bool from save adds one or nothing to the count.
    const auto shot = [&](const QList<OLMemberPointPtr>& entries, bool panel, const QString& name) {
        list->layoutInviteCodePanel(panel);
        list->showEntries(entries);
        window.layoutTreeIfNeeded();
        list->tableview()->setContentOffset(CGPointZero);
        window.layoutTreeIfNeeded();
        count += save(&window, name);
    };
    shot(history, false, QStringLiteral("MemberPoints_memberPointsList_full"));
    shot({}, false, QStringLiteral("MemberPoints_memberPointsList_empty"));
    shot(history, true, QStringLiteral("MemberPoints_memberPointsList_inviteCode"));

    auto* entry = qobject_cast<MemberPointsInputInviteCodeViewController*>(
        board->instantiateViewControllerWithIdentifier(QStringLiteral("memberPointsInputInviteCode")));
    if (entry) {
        nav->pushViewController(entry, false);
        window.layoutTreeIfNeeded();
        count += save(&window, QStringLiteral("MemberPoints_memberPointsInputInviteCode_empty"));
        const QString code = QStringLiteral("K7PX");
        // Puts one character into each field and calls the change handler for it: field 1 gets
        // code.mid(1, 1), which is "7". The string needs at least kCodeLength characters, or the
        // later fields get empty text.
        for (int i = 0; i < MemberPointsInputInviteCodeViewController::kCodeLength; ++i) {
            entry->textfieldCode(i)->insertText(code.mid(i, 1));
            entry->textfieldCodeTextChanged(entry->textfieldCode(i));
        }
        // Index 3 is the field that took the last character, "X"; it gives up the focus before the
        // filled picture is taken.
        entry->textfieldCode(3)->resignFirstResponder();
        window.layoutTreeIfNeeded();
        count += save(&window, QStringLiteral("MemberPoints_memberPointsInputInviteCode_filled"));
    }
    window.setRootViewController(nullptr);
    return count;
}
