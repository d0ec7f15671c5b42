#pragma once
// Steps of the login manager that tests run to the end: an operation that answers through a callback, a
// new account through the registration steps (number, SMS code read from devserver, password), and a login
// waited for until its status event has been delivered.
#include "ol_test_wait.h"

#include "Base/OLAsyncCallback.h"
#include "Base/OLEventHandler.h"
#include "Base/OLEvents.h"
#include "Base/OLLoginStatusChangedArgs.h"
#include "Manager/OLLoginManager.h"

#include <QObject>

#include <functional>
#include <optional>

namespace oltest {

// Runs an operation that takes a callback and waits for its result.
template <class Start>
OLAsyncResult awaitResult(Start start, int timeoutMs = 15000)
{
    std::optional<OLAsyncResult> out;
    OLError error;
    if (!start(OLAsyncCallback([&out](const OLAsyncResult& r) { out = r; }), &error))
        return OLAsyncResult::failure(error);
    waitUntil([&] { return out.has_value(); }, timeoutMs);
    return out.value_or(OLAsyncResult::failure(OLMakeError(-1, {}, QStringLiteral("no answer"))));
}

// The registration steps up to the password, which signs the new account in (the login then runs on its own);
// answers whether every step was taken. smsCode reads the code devserver "sent" to a number.
inline bool registerThroughSteps(OLLoginManager* m, const QString& mobile, const QString& password,
                                 const std::function<QString(const QString&)>& smsCode)
{
    if (!awaitResult([&](auto cb, auto err) { return m->asyncRegister(mobile, cb, err); }).successed()
        || !awaitResult([&](auto cb, auto err) { return m->asyncSendMobileCodeForRegister(mobile, cb, err); }).successed())
        return false;
    const QString code = smsCode(mobile);
    const OLAsyncResult checked =
        awaitResult([&](auto cb, auto err) { return m->asyncValidateMobileCodeForRegister(mobile, code, cb, err); });
    return checked.successed()
           && awaitResult([&](auto cb, auto err) {
                  return m->asyncSaveUserPassword(checked.result().toString(), password, cb, err);
              }).successed();
}

// Runs START (a login, or the registration steps that end in one) and waits until M's status reads 2 and the
// status event saying so has reached this thread's observers; false when START fails or the time passes first.
// The status is set before its event goes through the event loop, so a wait on the status alone can end with the
// event still queued; it then lands in the test's next step, where an application delegate made meanwhile takes
// it for a fresh login and puts the home screen in place of the test's own window root.
inline bool loginUntilDelivered(OLLoginManager* m, const std::function<bool()>& start, int timeoutMs = 30000)
{
    const OLEventHandler statusEvent(QString::fromLatin1(OLEventLoginStatusChanged));
    QObject watch;
    std::optional<OLLoginStatus> delivered;
    statusEvent.attachBlock(
        [&delivered](const OLNotification& n) {
            if (const auto change = loginStatusOf(n, true))
                delivered = change->newLoginStatus;
        },
        &watch);
    const bool done = start() && waitUntil([&] {
        return delivered == OLLoginStatus::LoggedIn && m->currentLoginStatus() == OLLoginStatus::LoggedIn;
    }, timeoutMs);
    statusEvent.detachEvent(&watch);
    return done;
}

} // namespace oltest
