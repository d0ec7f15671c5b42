#pragma once
// The person at the other end of a call as the call screens name them.
#include <QString>

class OLBuddy;

// The alias the user gave BUDDY, else their own name, else OTHERWISE (their number); OTHERWISE without a record.
QString OLCallPeerName(const OLBuddy* buddy, const QString& otherwise);
