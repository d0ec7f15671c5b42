#pragma once
// A chat-message sender (the engine bridge's side of OLMessageSender) whose answer is the test's function;
// unset, every send is refused.
#include "Manager/OLMessageChannel.h"

#include <functional>

namespace oltest {

struct MessageSender : OLMessageSender {
    std::function<int(const QString& number, const QString& content, const QString& type, OLError* error)> send;
    int sendInstantMessage(const QString& number, const QString& content, const QString& type, OLError* error) override
    {
        return send ? send(number, content, type, error) : -1;
    }
};

} // namespace oltest
