// Feeds an outside reply body to the discovery readers: every object of the reply, and of its arrays, read as a
// may-know entry, a bottle (archived and read back), a masked user of people nearby and a recommended user
// (through the buddy manager's find-or-create, so stored records meet the reply); the body as a recommendation
// reply and as a geocoder reply. Nothing may crash or hang; an archived bottle keeps its thrower.
#include "Helper/OLLocationServices.h"
#include "Manager/Model/OLBottle.h"
#include "Manager/Model/OLMayknow.h"
#include "Manager/OLBuddyManager.h"
#include "Manager/OLDiscoverManager.h"
#include "Manager/OLLocalPeopleManager.h"
#include "Utils/OLJsonParser.h"
#include "client_fuzz.h"

#include <cstdint>
#include <cstdlib>

namespace {

void readObject(const QJsonObject& o)
{
    OLMayknow::parseMayknowInDictionary(o);
    if (OLBottlePtr b = OLBottle::parseBottleInDictionary(o)) {
        OLArchiveWriter w;
        b->encodeWithCoder(w);
        OLBottle back;
        back.initWithCoder(OLArchiveReader(w.map()));
        if (back.userId() != b->userId())
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    olfuzz::startClient(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static OLBuddyManager buddies;
    static OLDiscoverManager discover;
    discover.setBuddyManager(&buddies);
    const QByteArray body(reinterpret_cast<const char*>(data), qsizetype(size));
    discover.parseData(body);
    OLParseGeocoderReply(body);
    OLJsonParser parser;
    if (!parser.parse(body))
        return 0;
    const QJsonObject top = parser.dict();
    readObject(top);
    for (auto it = top.begin(); it != top.end(); ++it) {
        if (it.value().isObject())
            readObject(it.value().toObject());
        if (it.value().isArray()) {
            OLLocalPeopleManager::parseBuddyInArray(it.value().toArray());
            for (const QJsonValue& v : it.value().toArray())
                if (v.isObject())
                    readObject(v.toObject());
        }
    }
    return 0;
}
