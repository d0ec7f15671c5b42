#pragma once
// An own account that shows what the test holds in its members.
#include "Manager/OLOwnAccount.h"

namespace oltest {

struct FixedOwnAccount final : OLOwnAccount {
    QString tokenValue;
    QString userIdValue;
    QString mobileValue;
    QString token() const override { return tokenValue; }
    QString userId() const override { return userIdValue; }
    QString mobile() const override { return mobileValue; }
};

} // namespace oltest
