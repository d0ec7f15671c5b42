#pragma once
// What the bottles feature offers the chat media uploads: a voice or video chat message to the sea's peer id.
#include "Server.h"

#include <string>

namespace devserver::bottles {

// The peer id a voice or video bottle is sent to as a chat message.
inline constexpr const char* kSeaPeer = "-100";
// Keeps a voice or video bottle of THROWER on its own list, its content LABEL ("[语音]", "[视频]") and MEDIA
// ({"url", "length"} and, for a video, "pic"); it is nobody's chat message and is never fished.
void keepMediaBottle(Server& server, const std::string& thrower, const std::string& label, const json& media);

} // namespace devserver::bottles
