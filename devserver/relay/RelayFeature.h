#pragma once
// What the relay feature offers the SIP side: the edge's hook for marked INVITEs' descriptions (reads the
// caller's relay keys for the relay, adds the "VR" relay path) and the discovery service's relay answers.
#include "sip/Discovery.h"

#include <optional>
#include <string>

namespace devserver::relay {

// The SIP edge's SDP hook (see SipEdge::setSdpHook).
std::optional<std::string> onEdgeSdp(const std::string& callId, const std::string& sdp, bool answer);
// Called once the discovery service runs: it answers the relay's address and relay paths through it.
void onDiscoveryStarted(sip::Discovery& discovery);

// The relay keys of an offer: the session key W and the server keys of its "relay-cand ... private S W"
// lines, in line and component order; nothing when it has none (or they disagree on W).
struct OfferKeys {
    std::uint32_t sessionKey = 0;
    std::vector<std::uint32_t> keys;
};
std::optional<OfferKeys> readOfferKeys(const std::string& sdp);
// The description with the session-level "a=VR:<value>" before its first media line (an old one replaced).
std::string withRelayPath(const std::string& sdp, const std::string& value);

} // namespace devserver::relay
