#pragma once
// Steps of the login manager that tests run to the end: an operation that answers through a callback, and a
// new account through the registration steps (number, SMS code read from devserver, password).
#include "ol_test_wait.h"

#include "Base/OLAsyncCallback.h"
#include "Manager/OLLoginManager.h"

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

} // namespace oltest
