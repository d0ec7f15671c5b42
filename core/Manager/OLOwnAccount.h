#pragma once
// OLOwnAccount: who the logged-in user is, as managers that post for the user or address the messages they make
// read it: the login token, the user id and the mobile number. The session's (OLLoginEnvironment::sessionAccount)
// reads the bound login and account managers; tests give a fixed one (tests/support/fixed_own_account.h).
#include <QString>

class OLOwnAccount
{
public:
    virtual ~OLOwnAccount() = default;
    virtual QString token() const = 0;
    virtual QString userId() const = 0;
    virtual QString mobile() const = 0;
};
