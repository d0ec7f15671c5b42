#pragma once
// OLLoginState: what the other managers read of the login: its status, the login token and the service clock.
// The login manager implements it; the composition root hands it to the managers that need it, tests a fixed one.
#include "Base/OLLoginStatusChangedArgs.h"
#include "Manager/OLOwnAccount.h"

#include <QString>

class OLLoginState
{
public:
    virtual ~OLLoginState() = default;
    virtual OLLoginStatus currentLoginStatus() const = 0;
    virtual QString token() const = 0;
    // Milliseconds since 1970 by the service's clock (0 before the first login).
    virtual qint64 serverTime() const = 0;
};

// The token of `login`, empty without one.
inline QString OLTokenOf(const OLLoginState* login) { return login ? login->token() : QString(); }
// The token of the own account a manager was given (tests give a fixed one), else its login manager's.
inline QString OLTokenOf(const OLOwnAccount* account, const OLLoginState* login)
{
    return account ? account->token() : OLTokenOf(login);
}
// The service clock of `login`, 0 without one.
inline qint64 OLServerTimeOf(const OLLoginState* login) { return login ? login->serverTime() : 0; }
