/*
 * Renders the reminder screens in one navigation stack and returns how many pictures were saved.
 * ensureReminders first fetches the manager's list and adds samples if it is empty; without a
 * reminder nothing is drawn and the result is 0. The list is the root, the first reminder's detail
 * is pushed on it, and each setting screen is then pushed over the detail, saved and popped in
 * turn.
 */
#include "RemindScreenshots.h"

#include "RemindControllers.h"
#include "ServiceScreenshots.h"

#include "Base/OLFactory.h"
#include "Manager/OLRemindManager.h"

#include <QDateTime>

namespace {

// The demo user's reminders: two are added at the service when there are none.
bool ensureReminders(OLRemindManagerDelegate* m)
{
    OLError error;
    bool fetched = false;
    m->AsyncGetRemindList(OLAsyncCallback([&fetched](const OLAsyncResult&) { fetched = true; }), &error);
    OLScreenshotSpinUntil([&fetched] { return fetched; }, 10000);
    // The callback marks an answer of either outcome, so the list itself decides: one reminder
    // already held is enough, even after a failed or timed-out fetch.
    if (!m->getRemindList().isEmpty())
        return true;
    const QDateTime tomorrow(QDate::currentDate().addDays(1), QTime(8, 30));
    const struct {
        const char* person;
        const char* title;
        const char* remark;
        int ahead;
        int period;
    } samples[] = {
        {"父亲", "量血压", "早饭前量，记下数字", OLRemindAtTime | OLRemindHalfDayEarly, OLRemindWeekly},
        {"母亲", "日常沟通", "问问腿疼好些没有", OLRemindAtTime, OLRemindDaily},
    };
    int answered = 0;
    for (const auto& s : samples) {
        OLRemind r;
        r.person = QString::fromUtf8(s.person);
        r.title = QString::fromUtf8(s.title);
        r.content = QString::fromUtf8(s.remark);
        r.remindTypes = s.ahead;
        r.remindPeriod = s.period;
        r.remindTime = tomorrow.toMSecsSinceEpoch();
        m->AsyncAddRemind(r, OLAsyncCallback([&answered](const OLAsyncResult&) { ++answered; }), &error);
    }
    // Refused adds count as answers too, so the list has to show whether at least one got in. The
    // 2 must match the number of samples.
    return OLScreenshotSpinUntil([&] { return answered == 2; }, 10000) && !m->getRemindList().isEmpty();
}

UIViewController* scene(const char* identifier)
{
    return UIStoryboard::storyboardWithName(QStringLiteral("Remind"))->instantiateViewControllerWithIdentifier(QLatin1String(identifier));
}

} // namespace

int OLRenderRemindScreenshots(UIWindow& window, const std::function<bool(UIView*, const QString& name)>& save)
{
    OLRemindManagerDelegate* m = OLFactory::GetInstance()->remindManager();
    if (!m || !ensureReminders(m))
        return 0;
    const OLRemindPtr first = m->getRemindList().value(0);
    auto* nav = new UINavigationController(scene("RemindList"));
    window.setRootViewController(nav);
    window.makeKeyAndVisible();
    // A true result adds 1, so a full run returns 6.
    int count = save(&window, QStringLiteral("Remind_RemindList_full"));

    auto* detail = qobject_cast<RemindDetailTController*>(scene("RemindDetail"));
    detail->setType(RemindDetailTController::ModeEdit);
    detail->setRemindId(first->Id);
    nav->pushViewController(detail, false);
    count += save(&window, QStringLiteral("Remind_RemindDetail_edit"));

    const struct {
        const char* identifier;
        const char* property;
        QVariant value;
    } settings[] = {
        {"RemindPerson", "person", first->person},
        {"RemindTitle", "remindTitle", first->title},
        {"RemindAhead", "ahead", first->remindTypes},
        {"RemindPeriod", "period", first->remindPeriod},
    };
    for (const auto& s : settings) {
        UIViewController* vc = scene(s.identifier);
        // The name must match a Q_PROPERTY of the screen: Qt stores an unknown name as a dynamic
        // property, and the screen would then open on its default value.
        vc->setProperty(s.property, s.value);
        nav->pushViewController(vc, false);
        count += save(&window, QStringLiteral("Remind_%1_values").arg(QLatin1String(s.identifier)));
        nav->popViewControllerAnimated(false);
    }
    window.setRootViewController(nullptr);
    return count;
}
