#pragma once
// Sends a feed share or a quiz question as a chat message (to a person or a group) for a screen, with the waiting
// overlay (and its TIP) over WAITINGON while it goes. A failure hides the overlay and shows the error's text for 1.5 s in the
// screen's view. Once the message is through, THROUGH is told: 2 s later, or at once when the message box reports
// that message, whichever comes first; the screen decides whether a second call still means anything.
// Everything is dropped when the screen goes.
#include "Manager/Model/OLMessage.h"
#include "uikit/UIKit.h"

#include <QPointer>
#include <functional>

class OLNotification;

class QuizShareSender : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kTipDelayMs = 2000;

    QuizShareSender(UIViewController* screen, std::function<void()> through);

    void send(const QString& toId, int role, const QVariant& object, UIViewController* waitingOn, const QString& tip);
    const OLMessagePtr& target() const { return m_target; }

private:
    void onMessageInfoNew(const OLNotification& n);

    QPointer<UIViewController> m_screen;
    std::function<void()> m_through;
    OLMessagePtr m_target;
};
