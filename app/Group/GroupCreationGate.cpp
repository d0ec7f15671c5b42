/*
 * Decides whether a user may start creating a group and opens the page that fits. Control runs
 * through two asynchronous steps, the login prompt and then the score check, before
 * OLGroupGateChecked turns the answer into one outcome and acts on it. The choice itself sits in
 * OLGroupGateOutcome, which touches no screen and depends on its arguments alone.
 */
#include "GroupCreationGate.h"

#include "Base/OLAsyncCallback.h"
#include "Base/OLFactory.h"
#include "Manager/OLGroupManager.h"
#include "OrvaleFaceAppDelegate.h"
#include "Utils/OLServerConfig.h"

#include <QPointer>
#include <QVariantMap>

// The order of the tests matters: a failed check wins over its numbers, and a ban wins over the
// points. With createScore 100, a score of 100 gives Form and 99 gives Check, but freezen 1 gives
// Banned for either.
GroupGateOutcome OLGroupGateOutcome(bool succeeded, qint64 score, qint64 freezen, qint64 createScore)
{
    if (!succeeded)
        return GroupGateOutcome::Alert;
    if (freezen >= 1)
        return GroupGateOutcome::Banned;
    return score >= createScore ? GroupGateOutcome::Form : GroupGateOutcome::Check;
}

void OLRunGroupCreationGate(UIViewController* screen)
{
    OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared();
    if (!screen || !app)
        return;
    // The login and the check may outlast the screen, so the callbacks hold a QPointer, which
    // turns null when the screen is destroyed, and test it before use.
    QPointer<UIViewController> self(screen);
    app->tryLogin(screen, QStringLiteral("登录后就可以创建群啦"), QStringLiteral("login_icon_share_anoynm"), [self] {
        OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared();
        OLGroupManager* groups = OLFactory::GetInstance()->groupManager();
        if (!self || !app || !groups)
            return;
        // The overlay goes up only once the group manager is known to exist, because the answer of
        // the check is what takes it down.
        app->showWaiting(self, QString());
        groups->AsyncCheckScore(OLAsyncCallback::initWithCallback([self](const OLAsyncResult& result) {
            if (self)
                OLGroupGateChecked(self, result);
        }));
    });
}

void OLGroupGateChecked(UIViewController* screen, const OLAsyncResult& result)
{
    // Hiding comes before the outcome is worked out, so each branch below, early returns included,
    // leaves no overlay behind.
    OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared();
    if (app)
        app->hideWaiting(screen);
    const QVariantMap m = result.result().toMap();
    const qint64 score = m.value(QStringLiteral("score")).toLongLong();
    const qint64 freezen = m.value(QStringLiteral("freezen")).toLongLong();
    const OLServerConfig* config = OLServerConfig::ofSession();
    // Without a session config the threshold is 0, so a score of 0 already leads to the form.
    const qint64 createScore = config ? config->groupCreateScore() : 0;
    const GroupGateOutcome outcome = OLGroupGateOutcome(result.successed(), score, freezen, createScore);
    switch (outcome) {
    case GroupGateOutcome::Alert:
        if (app && result.error())
            app->handleUIError(screen, &result.error());
        return;
    case GroupGateOutcome::Banned: makeToast(screen->view(), QStringLiteral("你已经被禁言, 不能创建群"), 1.5, QStringLiteral("center")); return;
    case GroupGateOutcome::Form:
    case GroupGateOutcome::Check: {
        const bool form = outcome == GroupGateOutcome::Form;
        UIStoryboardPtr board = UIStoryboard::storyboardWithName(QStringLiteral("GroupView"));
        UIViewController* next = board ? board->instantiateViewControllerWithIdentifier(form ? QStringLiteral("GroupCreate")
                                                                                             : QStringLiteral("GroupCreateChk"))
                                       : nullptr;
        if (!next || !screen->navigationController())
            return;
        // The values are set before the push, so the page has them by the time it appears; freezen
        // goes to the check page alone.
        next->setProperty("score", int(score));
        if (!form)
            next->setProperty("freezen", int(freezen));
        screen->navigationController()->pushViewController(next, true);
        return;
    }
    }
}
