// Feeds an outside body to the black list's fetch reader; every member it reads is written onto a record,
// alternately as a relative's (only missing fields filled) and as a stranger's, and the members go through the
// list archive and back. Nothing may crash or hang; every member read has a user id, and the archive keeps
// every record.
#include "Manager/OLBlackListManager.h"
#include "Utils/OLKeyedArchiver.h"
#include "client_fuzz.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    olfuzz::startClient(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray body(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto entries = OLBlackListManager::parseBlackListReply(body);
    if (!entries)
        return 0;
    OLList<OLBuddy> list;
    bool relative = false;
    for (const OLBlackListEntry& e : *entries) {
        if (e.userId.isEmpty())
            std::abort();
        auto b = std::make_shared<OLBuddy>();
        if (relative)
            b->setName(QStringLiteral("亲人"));
        OLBlackListManager::applyEntry(*b, e, relative);
        if (b->friendId() != e.userId)
            std::abort();
        list.list().append(b);
        relative = !relative;
    }
    const auto back = OLArchiveReader::decodeRecord<OLList<OLBuddy>>(OLArchiveWriter::encodeRecord(list));
    if (!back || back->list().size() != list.list().size())
        std::abort();
    return 0;
}
