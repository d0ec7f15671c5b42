/*
 * Tests the record before each read, so a null BUDDY falls through to OTHERWISE.
 */
#include "CallPeer.h"

#include "Manager/Model/OLBuddy.h"

QString OLCallPeerName(const OLBuddy* buddy, const QString& otherwise)
{
    if (buddy && !buddy->alias().isEmpty())
        return buddy->alias();
    if (buddy && !buddy->name().isEmpty())
        return buddy->name();
    return otherwise;
}
