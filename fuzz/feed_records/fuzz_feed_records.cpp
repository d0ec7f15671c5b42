// Feeds an outside body to the readers of the anonymous feed and the contests, and merges what they give into
// channels seeded with posts:
// - "chats" as anonymous posts (announcement texts in "content", forward texts in "extraCon") and "usershare"
//   as contest entries, merged into their channels as a refresh and appended as a further page;
// - "usercomments" and "result" as comment groups and praise records given to the posts;
// - "stats" as vote totals of both contests;
// - the top object as the extra of a 902 and a 1100 notice, handed to the managers as the service's sender
//   would (the registry is not started: the managers work on their caches only).
// The channels are then saved. A body that is no JSON object must read as no record at all.
#include "Manager/Model/OLAnonyShareList.h"
#include "Manager/Model/OLBabyShareList.h"
#include "Manager/Model/OLChannel.h"
#include "Manager/Model/OLSipNotification.h"
#include "Manager/OLAnonyShareManger.h"
#include "Manager/OLBabyShareManger.h"
#include "Utils/OLJsonParser.h"
#include "client_fuzz.h"

#include <cstdint>
#include <cstdlib>

namespace {
OLAnonyShareManger* anonyManager()
{
    static OLAnonyShareManger m;
    return &m;
}
OLBabyShareManger* babyManager()
{
    static OLBabyShareManger m;
    return &m;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    olfuzz::startClientWithUser(argc, argv, QStringLiteral("42"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using P = OLJsonParser;
    OLAnonyShareList* anony = OLAnonyShareList::getInstance();
    OLBabyShareList* baby = OLBabyShareList::getInstance();
    OLChannelBag* bag = OLChannelBag::getInstance();
    const OLChannelPtr anonyChannel = bag->getChannel(OLChannelPara::initWithAnony(0, -1));
    const OLChannelPtr contest = bag->getChannel(OLChannelPara::initWith(4, 0));
    if (anonyChannel->shareList().size() > 400 || contest->shareList().size() > 400) {
        bag->reset();
        return 0;
    }
    if (anonyChannel->shareList().isEmpty())
        anonyChannel->addShareList(anony->parseShareInArray(P::arrayValueInString(QStringLiteral(R"([{"id":1,"type":1},{"id":2,"type":2}])")).value_or(QJsonArray())), true);
    if (contest->shareList().isEmpty())
        contest->addShareList(baby->parseShareInArray(4, P::arrayValueInString(QStringLiteral(R"([{"id":1,"objectId":11},{"id":2,"objectId":12}])")).value_or(QJsonArray())), true);

    P parser;
    const bool parsed = parser.parse(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    const QJsonObject top = parser.dict();
    const QList<OLSharePtr> posts = anony->parseShareInArray(parser.arrayValue(QStringLiteral("chats")).value_or(QJsonArray()));
    const QList<OLSharePtr> entries = baby->parseShareInArray(20, parser.arrayValue(QStringLiteral("usershare")).value_or(QJsonArray()));
    if (!parsed || !parser.value().isObject()) {
        // Nothing readable reads as no record: a refresh never reaches the channels with it.
        if (!posts.isEmpty() || !entries.isEmpty() || anony->parseShareInDictionary(top))
            std::abort();
        return 0;
    }
    if (auto one = anony->parseShareInDictionary(top))
        anony->setdetailShare(one);
    anonyChannel->addShareList(posts, true);
    anonyChannel->addShareList(posts, false);
    contest->addShareList(entries, false);

    const auto comments = anony->parseCommentInArray(parser.arrayValue(QStringLiteral("usercomments")).value_or(QJsonArray()));
    anonyChannel->addShareComments(comments);
    contest->addShareComments(baby->parseCommentInArray(parser.arrayValue(QStringLiteral("usercomments")).value_or(QJsonArray())));
    anonyChannel->addSharePraise(anony->parsePraiseInArray(parser.arrayValue(QStringLiteral("result")).value_or(QJsonArray())));
    const QJsonObject stats = parser.dictionaryValue(QStringLiteral("stats")).value_or(QJsonObject());
    for (int category : {4, 20})
        for (const auto& p : baby->parsePraiseInDic(stats, category))
            bag->increaseSharePraise(4, p);
    for (const auto& s : posts)
        if (s->forwardShare())
            (void)OLAnonyShareManger::forwardExtra(*s->forwardShare());

    OLSipNotification notice;
    notice.setExtra(top);
    anonyManager()->processNotificationAddShare(notice);
    anonyManager()->processNotificationAddComment(notice);
    babyManager()->processNotificationAddComment(notice);

    anonyChannel->saveShareList();
    contest->saveShareList();
    bag->reset();
    anony->reset();
    baby->reset();
    return 0;
}
