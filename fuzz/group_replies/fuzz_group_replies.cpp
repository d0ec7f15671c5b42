// Feeds outside bytes to the group manager, over a manager seeded with groups "1" and "2" (in both lists):
// - as a reply: "groups" read as details and as group objects, "detail", "group" and "groupuser" read and merged
//   into the cached records, "groupusers" installed as the members of group "1";
// - as a member status record (the content of a 625 entry) and as a review result (the content of a 630 entry),
//   each handed to the notice table;
// - as a group list archive, decoded, and whatever it gives encoded and decoded again to the same count.
// The lists are kept bounded. Nothing may crash or hang.
#include "Manager/Model/OLGroupStatusMessageInfo.h"
#include "Manager/OLGroupManager.h"
#include "Manager/OLMessageInfo.h"
#include "Manager/OLMessageManager.h"
#include "Utils/OLJsonParser.h"
#include "client_fuzz.h"

#include <cstdint>
#include <cstdlib>

namespace {
OLGroupManager* g_manager = nullptr;

OLGroupPtr seeded(const char* id)
{
    auto g = std::make_shared<OLGroup>();
    g->setId(QString::fromLatin1(id));
    g->setState(1);
    return g;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    olfuzz::startClientWithUser(argc, argv, QStringLiteral("42"));
    static OLGroupManager manager;
    g_manager = &manager;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using P = OLJsonParser;
    OLGroupManager& m = *g_manager;
    if (m.getMyGroupsList().size() > 50 || m.getCommentGroupsList().size() > 50)
        m.reset();
    for (const char* id : {"1", "2"}) {
        if (!m.findGroupbyId(QString::fromLatin1(id))) {
            m.getMyGroupsList().append(seeded(id));
            m.getCommentGroupsList().append(seeded(id));
        }
    }
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    P parser;
    parser.parse(bytes);
    const QJsonObject top = parser.dict();
    const QJsonArray groups = parser.arrayValue(QStringLiteral("groups")).value_or(QJsonArray());
    for (const OLGroupPtr& g : OLGroupManager::parseInfosInArray(groups, true))
        OLGroupManager::merge(m.findGroupbyId(g->Id()), g);
    for (const OLGroupPtr& g : OLGroupManager::parseInfosInArray(groups, false))
        OLGroupManager::merge(m.findGroupbyId(g->Id()), g);
    if (const auto detail = parser.dictionaryValue(QStringLiteral("detail")))
        if (const OLGroupPtr d = OLGroupManager::parseGroupFromDetail(*detail))
            OLGroupManager::merge(m.findGroupbyId(d->Id()), d);
    for (const char* key : {"group", "groupuser"})
        if (const OLGroupPtr g = OLGroupManager::parseGroupInDictionary(top.value(QLatin1String(key))))
            OLGroupManager::merge(m.findGroupbyId(g->Id()), g);
    if (const auto users = parser.arrayValue(QStringLiteral("groupusers"))) {
        auto list = std::make_shared<QList<OLBuddyPtr>>(OLGroupManager::parseBuddyInArray(*users));
        for (const OLGroupPtr& g : m.findAllGroupsbyId(QStringLiteral("1")))
            OLGroupManager::fillUsers(g, list);
    }

    // The notice payloads: a member status record for group "1", a review result naming its own group.
    if (const OLGroupStatusMessageInfoPtr status = OLMessageManager::parseGroupStatusInfo(QString::fromUtf8(bytes))) {
        status->setGroupId(QStringLiteral("1"));
        m.processNotificationGroupMsgReceived(status);
    }
    QJsonObject entry{{QStringLiteral("type"), 630}, {QStringLiteral("content"), QString::fromUtf8(bytes)}};
    const OLMessageInfoPtr review = OLMessageInfoReader::parseMessageInfoInDictionary(entry, QStringLiteral("42"));
    if (review && review->statusInfo)
        m.processNotificationGroupMsgReceived(review->statusInfo);
    for (const OLGroupPtr& g : m.getMyGroupsList())
        if (g->usersList() && g->usersList()->size() > 200)
            g->usersList()->clear();

    // The archive decoder, and a round trip of what it gives.
    if (const auto decoded = OLGroupManager::decodeGroups(bytes)) {
        const auto again = OLGroupManager::decodeGroups(OLGroupManager::encodeGroups(*decoded));
        if (!again || again->size() != decoded->size())
            std::abort();
    }
    QCoreApplication::processEvents();
    return 0;
}
