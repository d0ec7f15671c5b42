#pragma once
// A received-message announcer that records what it is given.
#include "Manager/OLMessageChannel.h"

#include <vector>

namespace oltest {

struct RecordingAnnouncer final : OLMessageAnnouncer {
    std::vector<OLMessagePtr> received;
    void announceReceived(const OLMessagePtr& message) override { received.push_back(message); }
};

} // namespace oltest
