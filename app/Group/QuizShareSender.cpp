/*
 * Sends a share through the message manager and reports success by two independent routes. The
 * send's callback stores the returned message in m_target and starts a timer, while the message
 * box's event handler compares a new record's tid with that message's. Both routes end in
 * m_through and neither cancels the other, so it can run twice for one send. A failed send only
 * hides the overlay and shows the toast.
 */
#include "QuizShareSender.h"

#include "Base/OLAsyncResult.h"
#include "Base/OLFactory.h"
#include "Manager/OLMessageInfo.h"
#include "Manager/OLMessageInfoManager.h"
#include "Manager/OLMessageManager.h"
#include "OrvaleFaceAppDelegate.h"

namespace {
constexpr double kFailureToastSeconds = 1.5;
}

QuizShareSender::QuizShareSender(UIViewController* screen, std::function<void()> through)
    : QObject(screen), m_screen(screen), m_through(std::move(through))
{
    if (OLMessageInfoManager* box = OLFactory::GetInstance()->messageInfoManager())
        box->eventMessageInfoNew().attachEvent(this, &QuizShareSender::onMessageInfoNew);
}

void QuizShareSender::send(const QString& toId, int role, const QVariant& object, UIViewController* waitingOn,
                           const QString& tip)
{
    OLMessageManager* messages = OLFactory::GetInstance()->messageManager();
    if (!messages || !m_screen)
        return;
    OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared();
    QPointer<UIViewController> waiting(waitingOn);
    if (app && waiting)
        app->showWaiting(waiting, tip);
    // The reply may come after the sender or its screen is destroyed, so the callback holds weak
    // pointers and checks them first.
    QPointer<QuizShareSender> self(this);
    messages->asyncSendMessageShare(toId, role, object, OLAsyncCallback([self, app, waiting](const OLAsyncResult& r) {
        if (!self || !self->m_screen)
            return;
        if (!r.successed()) {
            if (app && waiting)
                app->hideWaiting(waiting);
            makeToast(self->m_screen->view(), r.error().getDescription(), kFailureToastSeconds, QStringLiteral("center"));
            return;
        }
        self->m_target = r.result().value<OLMessagePtr>();
        UIClock::schedule(self, kTipDelayMs, [self] {
            if (self && self->m_through)
                self->m_through();
        });
    }));
}

void QuizShareSender::onMessageInfoNew(const OLNotification& n)
{
    const OLMessageInfoPtr info = n.object() ? n.object()->result().value<OLMessageInfoPtr>() : nullptr;
    // A record that arrives before the callback has set m_target cannot match its message, which
    // leaves that send to the timer.
    if (info && m_target && !info->tid.isEmpty() && info->tid == m_target->messageTid() && m_through)
        m_through();
}
