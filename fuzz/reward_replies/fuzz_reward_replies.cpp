// Feeds outside bytes to the readers of flowers and gifts:
// - as a reply: "flowers" read as flower objects into shared person records, "result" as counters, the send
//   reply's outcome, "list" as gifts and as given gifts, the check reply;
// - as the "extraInfo" of flower notices 1200 and 1201;
// - as a gift list archive, decoded, and whatever it gives encoded and decoded again to the same count.
// Checks what must hold whatever arrives: a send either succeeds with a non-negative id or fails with 80000000,
// only flowers of kind 1 or 2 are listed, every given gift holds a gift. Nothing may crash or hang.
#include "Base/OLList.h"
#include "Manager/Model/OLFlower.h"
#include "Manager/Model/OLGift.h"
#include "Manager/Model/OLSipNotification.h"
#include "Manager/OLFlowerManager.h"
#include "Manager/OLGiftManager.h"
#include "Utils/OLJsonParser.h"
#include "client_fuzz.h"

#include <cstdint>
#include <cstdlib>
#include <map>

namespace {
OLFlowerManager* g_flowers = nullptr;
std::map<QString, OLBuddyPtr> g_people;

// The shared people of the flower lists, a bounded table of the fuzzer's own.
OLBuddyPtr personOf(const QString& id)
{
    if (g_people.size() > 500)
        g_people.clear();
    OLBuddyPtr& b = g_people[id];
    if (!b)
        b = std::make_shared<OLBuddy>();
    return b;
}

std::optional<QList<OLUserGiftPtr>> decodeGifts(const QByteArray& bytes)
{
    const std::optional<QCborValue> root = OLArchive::decode(bytes);
    if (!root || !root->isArray())
        return std::nullopt;
    QList<OLUserGiftPtr> out;
    for (const QCborValue& item : root->toArray())
        if (item.isMap())
            out.append(OLArchiveReader::decodeRecord<OLUserGift>(item.toMap()));
    return out;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    olfuzz::startClientWithUser(argc, argv, QStringLiteral("42"));
    g_flowers = new OLFlowerManager();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    OLJsonParser parser;
    parser.parse(bytes);
    const QJsonObject top = parser.dict();

    if (const auto flowers = OLFlowerManager::flowersOfReply(top))
        for (const OLFlowerPtr& f : OLFlowerList::parseFlowerInArray(*flowers, &personOf))
            if (f->type() != 1 && f->type() != 2)
                std::abort();
    if (parser.value().isArray())
        OLFlowerList::parseFlowerInArray(parser.value().toArray(), &personOf);
    OLFlowerList::parseFlowerCountInArray(parser.arrayValue(QStringLiteral("result")).value_or(QJsonArray()));
    OLFlowerManager::todaySendCountOfReply(top);
    const OLAsyncResult sent = OLFlowerManager::readSendReply(top);
    if (sent.successed() ? OLJsonParser::int64ValueInDictionary(top, QStringLiteral("id")) < 0
                         : sent.error().code() != OLFlowerError::Send)
        std::abort();

    OLSipNotification notice;
    notice.setExtra(parser.value());
    g_flowers->processNotificationReceivedFlower(notice);
    g_flowers->processNotificationReceivedFlowerCount(notice);

    const QJsonArray list = OLGiftManager::listOfReply(top).value_or(QJsonArray());
    OLGiftList::parseGiftInArray(list);
    for (const OLUserGiftPtr& g : OLGiftList::parseUserGiftInArray(list))
        if (!g->gift())
            std::abort();
    OLGiftManager::hasNewOfReply(top);

    if (const auto decoded = decodeGifts(bytes)) {
        for (const OLUserGiftPtr& g : *decoded)
            if (!g->gift())
                std::abort();
        QCborArray stored;
        for (const OLUserGiftPtr& g : *decoded)
            stored.append(OLArchiveWriter::encodeRecord(*g));
        const auto again = decodeGifts(OLArchive::encode(stored));
        if (!again || again->size() != decoded->size())
            std::abort();
    }
    QCoreApplication::processEvents();
    return 0;
}
