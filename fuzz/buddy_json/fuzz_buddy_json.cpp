// Feeds an outside reply body to the buddy readers and the relatives-list merge:
// - a list reply read by OLNormalBuddyList::parseBuddyListNormal and merged into a list that holds the
//   previous input's records (so merges meet stored records, duplicates and removals), then updated;
// - every object of the reply and of its arrays read as a contact and as a user object, and merged as a detail
//   into a stored record;
// - the merged list through the archive and back.
// Nothing may crash or hang, and the archive keeps every record.
#include "Manager/Model/OLBuddy.h"
#include "Manager/Model/OLNormalBuddyList.h"
#include "Utils/OLJsonParser.h"
#include "client_fuzz.h"

#include <QJsonArray>

#include <cstdint>
#include <cstdlib>

namespace {

void readObject(const QJsonObject& o, OLNormalBuddyList& list)
{
    OLBuddy::parseBuddyInDictionary(o);
    OLBuddy::parseUserInDictionary(o);
    if (!list.buddy_list().list().isEmpty())
        list.buddy_list().list().front()->mergeWithDictionary(o);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    olfuzz::startClient(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static OLNormalBuddyList list;
    const QByteArray body(reinterpret_cast<const char*>(data), qsizetype(size));
    OLList<OLBuddy> fresh;
    if (OLNormalBuddyList::parseBuddyListNormal(body, fresh)) {
        list.merge(fresh.list());
        list.update(fresh.list());
    }
    OLJsonParser parser;
    parser.parse(body);
    const QJsonObject top = parser.dict();
    readObject(top, list);
    for (auto it = top.begin(); it != top.end(); ++it) {
        if (it.value().isObject())
            readObject(it.value().toObject(), list);
        if (it.value().isArray())
            for (const QJsonValue& item : it.value().toArray())
                if (item.isObject())
                    readObject(item.toObject(), list);
    }
    const auto back = OLArchiveReader::decodeRecord<OLList<OLBuddy>>(OLArchiveWriter::encodeRecord(list.buddy_list()));
    if (back->list().size() != list.buddy_list().list().size())
        std::abort();
    if (list.count() > 5000)
        list.reset();
    return 0;
}
