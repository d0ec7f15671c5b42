// Feeds an outside reply body to the client's readers of the service's JSON:
// - OLJsonParser: parse, every typed reader over every member, the readers of JSON texts;
// - the records made from replies (OLAccount and OLBuddy merged, OLLotteryConfig, OLReward and OLPicWall
//   made) from the top-level object and from every object inside it;
// - the managers' reply readers: OLReadReply with mapped server codes, OLUploadedPictureUrl, readWXReply,
//   serverTimeOf and the account manager's takeLoginReply.
// Nothing may crash or hang.
#include "Manager/Model/OLAccount.h"
#include "Manager/Model/OLBuddy.h"
#include "Manager/Model/OLLoginRecords.h"
#include "Manager/Model/OLPicWall.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLFormPost.h"
#include "Manager/OLLoginManager.h"
#include "Utils/OLJsonParser.h"
#include "client_fuzz.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>

#include <cstdint>
#include <cstdlib>

namespace {

void readEveryMember(const OLJsonParser& parser, const QJsonObject& object)
{
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QString key = it.key();
        parser.stringValue(key);
        parser.intValue(key);
        parser.int64Value(key);
        parser.boolValue(key);
        parser.arrayValue(key);
        parser.dictionaryValue(key);
        OLJsonParser::stringValueInDictionary(object, key);
        OLJsonParser::intValueInDictionary(object, key);
        OLJsonParser::int64ValueInDictionary(object, key);
        OLJsonParser::boolValueInDictionary(object, key);
        OLJsonParser::arrayValueInDictionary(object, key);
        OLJsonParser::dictionaryValueInDictionary(object, key);
        OLJsonParser::textOf(it.value());
        if (it.value().isString()) {
            OLJsonParser::dictionaryValueInString(it.value().toString());
            OLJsonParser::arrayValueInString(it.value().toString());
        }
    }
}

void makeRecords(const QJsonObject& object)
{
    OLAccount account;
    account.mergeWithDictionary(object);
    account.mergeWithDictionary(object); // the second merge of the same fields changes nothing
    OLBuddy buddy;
    buddy.mergeWithDictionary(object);
    OLLotteryConfig::fromJson(object);
    OLReward::fromJson(object);
    OLPicWall::fromJson(object);
}

void readReplies(const QByteArray& body, const QJsonObject& object, OLAccountManager& accounts)
{
    OLFormReply reply;
    reply.body = body;
    OLReplyErrors errors = OLReplyErrorsOf(16000000, {{"10011", QStringLiteral("mapped"), 0}, {"2", QString(), 7}});
    errors.useServerInfo = true;
    const OLReplyRead read = OLReadReply(reply, errors);
    if (read.ok)
        OLUploadedPictureUrl(read.json);
    readWXReply(reply);
    serverTimeOf(object, 1);
    accounts.takeLoginReply(object);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    olfuzz::startClient(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static OLAccountManager accounts;
    const QByteArray body(reinterpret_cast<const char*>(data), qsizetype(size));
    OLJsonParser parser;
    parser.parse(body);
    parser.parseStr(QString::fromUtf8(body));
    const QJsonObject top = parser.dict();
    readEveryMember(parser, top);
    makeRecords(top);
    for (auto it = top.begin(); it != top.end(); ++it) {
        if (it.value().isObject())
            makeRecords(it.value().toObject());
        if (it.value().isArray())
            for (const QJsonValue& item : it.value().toArray())
                if (item.isObject())
                    makeRecords(item.toObject());
    }
    if (parser.value().isArray())
        for (const QJsonValue& item : parser.value().toArray())
            OLJsonParser::textOf(item);
    readReplies(body, top, accounts);
    QCoreApplication::sendPostedEvents();
    return 0;
}
