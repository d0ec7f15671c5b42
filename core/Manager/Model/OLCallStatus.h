#pragma once
// The statuses a call-status report (OLCallInfo) carries that the call screens, the call presenter and the kept
// call records act on. Ended calls take the statuses from FirstEnded to LastEnded, each naming why.
namespace OLCallStatus {
constexpr int Incoming = 1;       // a call comes in and rings here
constexpr int CallingOut = 2;     // this side calls out
constexpr int Connected = 4;      // both sides talk
constexpr int FirstEnded = 5;     // ended normally; the first of the end statuses
constexpr int DeclinedByPeer = 14; // the peer declined the call
constexpr int LastEnded = 21;     // the last of the end statuses
} // namespace OLCallStatus
