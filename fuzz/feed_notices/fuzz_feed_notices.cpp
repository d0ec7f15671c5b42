// Feeds an outside notice's extra object to the family feed manager's handlers of the new-post (900) and
// comment (1100) notices and to the board manager's handlers of the board notice (901) and board comments,
// over a registry and a board cache seeded with messages, and keeps the lists bounded. The first byte chooses
// the handler. Nothing may crash or hang.
#include "Base/OLFactory.h"
#include "Helper/OLPersistentHelper.h"
#include "Manager/Model/OLBoardMessageList.h"
#include "Manager/Model/OLChannel.h"
#include "Manager/Model/OLShareList.h"
#include "Manager/Model/OLSipNotification.h"
#include "Manager/OLMessageBoardManager.h"
#include "Manager/OLShareManager.h"
#include "Utils/OLJsonParser.h"
#include "client_fuzz.h"

#include <QDir>

#include <cstdint>
#include <cstdlib>

namespace {
OLShareManager* g_manager = nullptr;
OLMessageBoardManager* g_board = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    olfuzz::startClientWithUser(argc, argv, QStringLiteral("42"));
    static OLShareManager manager;
    g_manager = &manager;
    static OLMessageBoardManager board;
    g_board = &board;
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
    OLBoardMessageList* boards = OLBoardMessageList::getInstance();
    if (!boards->getBoardMessageListUser(QStringLiteral("42"))) {
        for (const char* tid : {"b1", "b2"}) {
            auto m = std::make_shared<OLShare>();
            m->setTid(QString::fromLatin1(tid));
            m->setObjectId(QStringLiteral("7"));
            boards->addBoardMessageUser(QStringLiteral("42"), m);
        }
    }
    switch (data[0] & 3) {
    case 0: g_manager->processNotificationAddComment(n); break;
    case 1: g_manager->processNotificationAddShare(n); break;
    case 2: g_board->processNotificationAddBoardMessage(n); break;
    default: g_board->processNotificationAddBoardComment(n); break;
    }
    if (const QList<OLSharePtr>* list = boards->getBoardMessageListUser(QStringLiteral("42")))
        for (const auto& m : *list)
            if (m->commentList().size() > 200)
                m->commentList().clear();
    if (g_manager->getRealTimeCommentList().size() > 200)
        g_manager->clearRealTimeComments();
    for (const auto& s : channel->shareList())
        if (s->commentList().size() > 200)
            s->commentList().clear();
    QCoreApplication::processEvents();
    return 0;
}
