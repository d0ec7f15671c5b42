#pragma once
// A login state that shows what the test holds in its members: another user's token, a status, a service clock.
#include "Manager/OLLoginState.h"

namespace oltest {

struct FixedLoginState final : OLLoginState {
    OLLoginStatus status = OLLoginStatus::LoggedOut;
    QString tokenValue;
    qint64 serverTimeMs = 0;
    OLLoginStatus currentLoginStatus() const override { return status; }
    QString token() const override { return tokenValue; }
    qint64 serverTime() const override { return serverTimeMs; }
};

} // namespace oltest
