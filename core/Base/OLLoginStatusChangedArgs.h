#pragma once
// The login status event's argument: the result of every successful "ol.event.loginstatuschanged" post.
// Status values: 0 logged out, 1 logging in, 2 logged in, 4 logging out, 8 offline (SIP registration lost).
#include <QMetaType>

struct OLLoginStatusChangedArgs
{
    int newLoginStatus = 0;
    int oldLoginStatus = 0;
    int preOldLoginStatus = 0; // the status before the old one
};
Q_DECLARE_METATYPE(OLLoginStatusChangedArgs)
