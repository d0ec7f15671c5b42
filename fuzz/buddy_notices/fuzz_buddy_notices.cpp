// Feeds an outside notice body (the JSON a "text/plain" MESSAGE of the service carries) to the notice reader
// and, whatever type it names, to each of the buddy manager's notice handlers (auto-add, deleted, added, info
// change), then reads its extra as a message-box entry and applies a relation entry. The relatives list keeps
// the records of earlier inputs, so handlers meet listed, repeated and missing people. Nothing may crash or
// hang, and the list never holds one person twice.
#include "Manager/OLBuddyManager.h"
#include "Manager/OLMessageInfo.h"
#include "Manager/OLNoticeManager.h"
#include "client_fuzz.h"

#include <QSet>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    olfuzz::startClient(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static OLNoticeManager notices;
    static OLBuddyManager buddies;
    const QString body = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    OLSipNotification n;
    if (!notices.parseOnlineNotification(body, &n))
        return 0;
    buddies.processNotificationAutoAddBuddy(n);
    buddies.processNotificationBuddysDeleted(n);
    buddies.processNotificationBuddysAdded(n);
    buddies.processNotificationBuddyInfoChange(n);
    if (n.extra().isObject()) {
        if (const OLMessageInfoPtr e = OLMessageInfoReader::parseMessageInfoInDictionary(n.extra().toObject()))
            buddies.applyRelationEntry(e->type, e->friendId);
    }
    OLNormalBuddyList& list = OLNormalBuddyList::getInstance();
    QSet<QString> seen;
    for (const OLBuddyPtr& b : list.buddy_list().list()) {
        if (b->friendId().isEmpty())
            continue;
        if (seen.contains(b->friendId()))
            std::abort();
        seen.insert(b->friendId());
    }
    if (list.count() > 2000)
        buddies.reset();
    return 0;
}
