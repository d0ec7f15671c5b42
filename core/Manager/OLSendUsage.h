#pragma once
// OLSendUsage: where the chat manager reports its sends ("TextSend", "VoiceSend", "VideoSend" with action "1"
// sent or "2" failed). The usage records' (usageRecords, the OLBIReport* functions) in production; tests record
// them.
#include <QString>

class OLSendUsage
{
public:
    virtual ~OLSendUsage() = default;
    virtual void reportUsage(const QString& event, const QString& action) = 0;

    // The usage records; it lives for the process.
    static OLSendUsage& usageRecords();
};
