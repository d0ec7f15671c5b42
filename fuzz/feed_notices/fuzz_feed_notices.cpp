// Feeds an outside notice's extra object to the family feed manager's handlers of the new-post (900) and
// comment (1100) notices, over a registry seeded with posts, and keeps the new-comment list bounded. The
// first byte chooses the handler. Nothing may crash or hang.
#include "Base/OLFactory.h"
#include "Helper/OLPersistentHelper.h"
#include "Manager/Model/OLChannel.h"
#include "Manager/Model/OLShareList.h"
#include "Manager/Model/OLSipNotification.h"
#include "Manager/OLShareManager.h"
#include "Utils/OLJsonParser.h"
#include "client_fuzz.h"

#include <QDir>

#include <cstdint>
#include <cstdlib>

namespace {
OLShareManager* g_manager = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    olfuzz::startClientWithUser(argc, argv, QStringLiteral("42"));
    static OLShareManager manager;
    g_manager = &manager;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    OLChannelBag* bag = OLChannelBag::getInstance();
    const OLChannelPtr channel = bag->getChannel(OLChannelPara::initWithFamily(0));
    if (channel->shareList().isEmpty())
        channel->addShareList(OLShareList::getInstance()->parseShareInArray(
                                  OLJsonParser::arrayValueInString(
                                      QStringLiteral(R"([{"id":1,"objectId":1,"category":2,"tid":"t1"},{"id":2,"objectId":2,"category":2}])"))
                                      .value_or(QJsonArray())),
                              true);
    OLJsonParser parser;
    parser.parse(QByteArray(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1)));
    OLSipNotification n;
    n.setExtra(parser.value());
    if (data[0] & 1)
        g_manager->processNotificationAddShare(n);
    else
        g_manager->processNotificationAddComment(n);
    if (g_manager->getRealTimeCommentList().size() > 200)
        g_manager->clearRealTimeComments();
    for (const auto& s : channel->shareList())
        if (s->commentList().size() > 200)
            s->commentList().clear();
    QCoreApplication::processEvents();
    return 0;
}
