// The readers of the service's chat records and of the JSON texts inside them.
#include "Manager/OLMessageManager.h"

#include "Utils/OLJsonParser.h"
#include "Utils/OLLibUtils.h"

namespace {

// A size text of two decimal numbers joined by "_" (height first); false for any other shape.
bool readRatio(const QString& ratio, int* first, int* second)
{
    // split leaves one part when there is no "_", so a plain "640" is refused. "640_480" gives 640
    // as the first number and 480 as the second. toInt gives 0 for a part that is not a number.
    const QStringList parts = ratio.split(QLatin1Char('_'));
    if (ratio.isEmpty() || parts.size() != 2)
        return false;
    *first = parts[0].toInt();
    *second = parts[1].toInt();
    return true;
}

} // namespace

// Fills the record in dependency order: addresses first, then the role, then the type (which needs
// the role), then the image size, and last the type-specific work, which reads content, first
// frame and size. Moving a step up makes it read values that are not set yet.
OLMessagePtr OLMessageManager::parseMessageInDictionary(const QJsonObject& d, const QString& ownUserId)
{
    using P = OLJsonParser;
    auto m = std::make_shared<OLMessage>();
    m->setLocalId(P::stringValueInDictionary(d, QStringLiteral("id")));
    m->setMessageTid(P::stringValueInDictionary(d, QStringLiteral("tid")));
    m->setFromId(QString::number(P::int64ValueInDictionary(d, QStringLiteral("fromUser"))));
    m->setFromMobile(P::stringValueInDictionary(d, QStringLiteral("fromMobile")));
    m->setToId(QString::number(P::int64ValueInDictionary(d, QStringLiteral("toUser"))));
    m->setToMobile(P::stringValueInDictionary(d, QStringLiteral("toMobile")));
    m->setContent(P::stringValueInDictionary(d, QStringLiteral("content")));
    m->setServerTime(P::int64ValueInDictionary(d, QStringLiteral("createAt")));
    // Only the value 1 counts as played.
    m->setIsMediaPlayed(P::intValueInDictionary(d, QStringLiteral("isPlay")) == 1);
    const int length = P::intValueInDictionary(d, QStringLiteral("length"));
    // A negative length is stored as 1, so -5 becomes 1, while 0 stays 0.
    m->setMediaLength(length < 0 ? 1 : length);
    m->setFirstFrame(P::stringValueInDictionary(d, QStringLiteral("pic")));
    m->setSenderName(P::stringValueInDictionary(d, QStringLiteral("fromRealName")));
    m->setSenderPortrait(P::stringValueInDictionary(d, QStringLiteral("fromPicUrl")));
    // Copies the service's time, so it has to follow setServerTime.
    m->setLocalTime(m->serverTime());
    const QString group = P::stringValueInDictionary(d, QStringLiteral("toGroup"));
    // The test is for null, not for empty: an empty but non-null "toGroup" still takes the group
    // branch. That branch replaces the id taken from "toUser" with the group's.
    if (!group.isNull()) {
        m->setToId(group);
        m->setRole(2);
    } else {
        m->setRole(1);
    }
    m->setType(OLLibUtils::convertMessageType(m->role(), P::intValueInDictionary(d, QStringLiteral("type"))));
    // The content keeps its JSON text; the parsed form is stored beside it and is null when the
    // text cannot be read.
    if (m->type() == OLMessageType::BusinessChannel)
        m->setBusinessChannelContent(parseBusinessChannelContent(m->content()));
    int height = 0, width = 0;
    // Must run before the switch, since the share cases pass the image size on. When the text does
    // not split in two, the size is left as the new record had it.
    if (readRatio(P::stringValueInDictionary(d, QStringLiteral("ratio")), &height, &width)) {
        m->setImgHeight(height);
        m->setImgWidth(width);
    }
    switch (m->type()) {
    case OLMessageType::Picture:
        // Content and first frame stand in for each other: with only "pic" set, both end up
        // holding it, and with only the content set, the first frame takes that. Once the first
        // test has filled the content, the second finds nothing to do.
        if (!m->firstFrame().isEmpty() && m->content().isEmpty())
            m->setContent(m->firstFrame());
        if (!m->content().isEmpty() && m->firstFrame().isEmpty())
            m->setFirstFrame(m->content());
        break;
    case OLMessageType::GroupStatus:
        // The JSON does not supply the group here, so it is taken from toId, which holds "toGroup"
        // by now. The content is then replaced by the text built for ownUserId; if parsing fails,
        // the raw content stays.
        if (auto status = parseGroupStatusInfo(m->content())) {
            status->setGroupId(m->toId());
            m->setContent(status->toStatusContent(ownUserId));
        }
        break;
    case OLMessageType::ForwardAnonyShare:
    case OLMessageType::ForwardBabyShare:
    case OLMessageType::ForwardHotMomShare:
        // An empty variant converts to a null pointer, so an unreadable share leaves the message
        // without a forward.
        m->setForward(parserShareInfo(m->content(), m->type(), m->firstFrame(), m->imgWidth(), m->imgHeight())
                          .value<OLSharePtr>());
        break;
    case OLMessageType::ShareQuestion:
        m->setShareQuestion(parserShareInfo(m->content(), m->type(), m->firstFrame(), m->imgWidth(), m->imgHeight())
                                .value<OLQuestionPtr>());
        break;
    default:
        break;
    }
    return m;
}

// The variant holds an OLQuestionPtr for ShareQuestion and an OLSharePtr for the three forward
// types, so the caller must ask for the type that matches msgType. Null text, unreadable JSON or
// another message type gives an empty variant.
QVariant OLMessageManager::parserShareInfo(const QString& json, int msgType, const QString& pic, int width, int height)
{
    using P = OLJsonParser;
    if (json.isNull())
        return {};
    const std::optional<QJsonObject> d = P::dictionaryValueInString(json);
    if (!d)
        return {};
    if (msgType == OLMessageType::ShareQuestion) {
        auto q = std::make_shared<OLQuestion>();
        if (!pic.isEmpty())
            q->setPic(pic);
        q->setId(P::stringValueInDictionary(*d, QStringLiteral("qid")));
        q->setGroupId(P::stringValueInDictionary(*d, QStringLiteral("groupid")));
        q->setTitle(P::stringValueInDictionary(*d, QStringLiteral("title")));
        q->setContent(P::stringValueInDictionary(*d, QStringLiteral("content")));
        q->setThisTime(P::int64ValueInDictionary(*d, QStringLiteral("qtime")));
        return QVariant::fromValue(q);
    }
    int role = 0;
    switch (msgType) {
    case OLMessageType::ForwardAnonyShare: role = 7; break;
    case OLMessageType::ForwardBabyShare: role = 4; break;
    case OLMessageType::ForwardHotMomShare: role = 20; break;
    default: return {};
    }
    auto s = std::make_shared<OLShare>();
    s->setRole(role);
    s->setShareId(P::stringValueInDictionary(*d, QStringLiteral("id")));
    s->setContent(P::stringValueInDictionary(*d, QStringLiteral("content")));
    s->setType(msgType == OLMessageType::ForwardAnonyShare ? 1 : 2);
    // An explicit "spec" wins over the default chosen by message type: ForwardBabyShare gets 2
    // without it, and 3 when "spec" is 3.
    const int spec = P::intValueInDictionary(*d, QStringLiteral("spec"));
    if (spec != P::kAbsentInt)
        s->setType(spec);
    if (!pic.isEmpty())
        s->setPictures({pic});
    s->setHorizontalPixel(width);
    s->setVerticalPixel(height);
    return QVariant::fromValue(s);
}

OLBusinessChannelContentPtr OLMessageManager::parseBusinessChannelContent(const QString& json)
{
    using P = OLJsonParser;
    if (json.isNull())
        return nullptr;
    const std::optional<QJsonObject> d = P::dictionaryValueInString(json);
    if (!d)
        return nullptr;
    auto c = std::make_shared<OLBusinessChannelContent>();
    c->setTitle(P::stringValueInDictionary(*d, QStringLiteral("title")));
    c->setContent(P::stringValueInDictionary(*d, QStringLiteral("content")));
    c->setPicture(P::stringValueInDictionary(*d, QStringLiteral("pic")));
    c->setLinkUrl(P::stringValueInDictionary(*d, QStringLiteral("url")));
    return c;
}

OLGroupStatusMessageInfoPtr OLMessageManager::parseGroupStatusInfo(const QString& json)
{
    using P = OLJsonParser;
    // Null and empty text both end here, before any parsing.
    if (json.isEmpty())
        return nullptr;
    const std::optional<QJsonObject> d = P::dictionaryValueInString(json);
    if (!d)
        return nullptr;
    auto g = std::make_shared<OLGroupStatusMessageInfo>();
    g->setFromUser(P::stringValueInDictionary(*d, QStringLiteral("fromUser")));
    g->setFromUserName(P::stringValueInDictionary(*d, QStringLiteral("fromUserName")));
    g->setFromUserPic(P::stringValueInDictionary(*d, QStringLiteral("fromUserPic")));
    // Keeps the low eight bits and reads them as a signed byte: 1 stays 1, 255 becomes -1 and 257
    // becomes 1.
    g->setFromUserStatus(qint8(P::intValueInDictionary(*d, QStringLiteral("fromUserStatus")) & 0xff));
    return g;
}
