// Feeds an outside reply body to every reader of the family feed and merges what it gives into a registry
// seeded with posts:
// - "usershare" (and the top object, and "share") as posts, merged into the family channel as a refresh and
//   appended as a further page;
// - "usercomments" as comment lists bound to the channel's posts, and joined to a post's list as a fetched page;
// - "result" as praise records given to the posts, and accepted as the user's own praise;
// - the top object as a counts answer applied to the channel;
// - "headpic" as head banners (one per element, each of a feed role or none).
// The channel is then saved and read back. Nothing may crash or hang.
#include "Helper/OLPersistentHelper.h"
#include "Manager/Model/OLChannel.h"
#include "Manager/Model/OLHeadAD.h"
#include "Manager/Model/OLShareList.h"
#include "Utils/OLJsonParser.h"
#include "client_fuzz.h"

#include <QDir>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    olfuzz::startClientWithUser(argc, argv, QStringLiteral("42"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using P = OLJsonParser;
    OLShareList* list = OLShareList::getInstance();
    OLChannelBag* bag = OLChannelBag::getInstance();
    const OLChannelPtr channel = bag->getChannel(OLChannelPara::initWithFamily(0));
    if (channel->shareList().size() > 400)
        bag->reset();
    // A seeded channel: two posts the replies can name (object ids 1 and 2).
    if (channel->shareList().isEmpty())
        channel->addShareList(list->parseShareInArray(
                                  P::arrayValueInString(QStringLiteral(R"([{"id":1,"objectId":1,"category":2},{"id":2,"objectId":2,"category":2}])"))
                                      .value_or(QJsonArray())),
                              true);

    P parser;
    parser.parse(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    const QJsonObject top = parser.dict();
    QList<OLSharePtr> page = list->parseShareInArray(parser.arrayValue(QStringLiteral("usershare")).value_or(QJsonArray()));
    page.append(list->parseShareInDictionary(top));
    if (auto share = parser.dictionaryValue(QStringLiteral("share")))
        list->setdetailShare(list->parseShareInDictionary(*share));
    channel->addShareList(page, true);
    channel->addShareList(page, false);

    const auto comments = list->parseCommentInArray(parser.arrayValue(QStringLiteral("usercomments")).value_or(QJsonArray()));
    channel->addShareComments(comments);
    for (auto it = comments.begin(); it != comments.end(); ++it)
        if (const OLSharePtr s = channel->getShareByObjectId(it.key()))
            OLShareList::appendAndMergeComment(s, it.value());

    const auto praises = list->parsePraiseInArray(parser.arrayValue(QStringLiteral("result")).value_or(QJsonArray()));
    channel->addSharePraise(praises);
    if (!praises.isEmpty())
        bag->increaseSharePraise(0, praises.first());
    channel->addShareCount(list->parseCountsInDic(top));

    const QJsonArray headpic = parser.arrayValue(QStringLiteral("headpic")).value_or(QJsonArray());
    const QList<OLHeadADPtr> banners = OLHeadAD::parseHeadADInArray(headpic);
    if (banners.size() != headpic.size())
        std::abort();
    for (const OLHeadADPtr& b : banners)
        if (b->role() != -1 && b->role() != 0 && b->role() != 4 && b->role() != 7)
            std::abort();

    channel->saveShareList();
    OLChannel reread(OLChannelPara::initWithFamily(0));
    reread.loadShareList();
    if (reread.shareList().size() != std::min<qsizetype>(channel->shareList().size(), OLChannel::kSavedPosts))
        std::abort();
    return 0;
}
