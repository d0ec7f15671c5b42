// Feeds outside bytes to the readers of chat traffic:
// - a service chat record (parseMessageInDictionary) from the top-level object and from each element of its
//   "chats" array, as a history reply is read (parseServerMessages, both orders);
// - the record's archive round trip;
// - a notice body (parseOnlineNotification) and an offline notice reply (parseOfflineNotifications);
// - the texts inside records: forwarded posts and questions of every forward type, business cards, group
//   status changes;
// - a message-box entry (parseMessageInfoInDictionary) and a box list reply's "msgs" (no kept entry of type -1);
// - the media file name made from an outside message id, which must stay one plain name.
// Nothing may crash or hang.
#include "Manager/OLMessageInfo.h"
#include "Manager/OLMessageManager.h"
#include "Manager/OLLoginState.h"
#include "Manager/OLNoticeManager.h"
#include "Utils/OLJsonParser.h"
#include "Utils/OLKeyedArchiver.h"
#include "client_fuzz.h"

#include <QJsonArray>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    olfuzz::startClient(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    const QString text = QString::fromUtf8(bytes);

    OLJsonParser parser;
    if (parser.parse(bytes)) {
        const QJsonObject top = parser.dict();
        if (OLMessagePtr m = OLMessageManager::parseMessageInDictionary(top, QStringLiteral("100"))) {
            const auto back = OLArchiveReader::decodeRecord<OLMessage>(OLArchiveWriter::encodeRecord(*m));
            if (!back || back->messageTid() != m->messageTid() || back->serverTime() != m->serverTime())
                std::abort();
        }
        for (bool ascend : {true, false}) {
            const OLMessageList list = OLMessageManager::parseServerMessages(top, ascend);
            for (qsizetype i = 1; i < list.size(); ++i)
                if (ascend ? list[i - 1]->serverTime() > list[i]->serverTime()
                           : list[i - 1]->serverTime() < list[i]->serverTime())
                    std::abort(); // a page out of order
        }
        OLNoticeManager::parseOfflineNotifications(parser);
        OLMessageInfoReader::parseMessageInfoInDictionary(top, QStringLiteral("100"));
        for (const OLMessageInfoPtr& e : OLMessageInfoReader::parseMessageInfoInArray(
                 OLJsonParser::arrayValueInDictionary(top, QStringLiteral("msgs")).value_or(QJsonArray()), QStringLiteral("100")))
            if (e->type == -1 || e->msgUnread < 0)
                std::abort();
    }
    struct ServiceClockAtOne final : OLLoginState {
        OLLoginStatus currentLoginStatus() const override { return OLLoginStatus::LoggedOut; }
        QString token() const override { return QString(); }
        qint64 serverTime() const override { return 1; }
    };
    static const ServiceClockAtOne login;
    OLNoticeManager notices;
    notices.setLoginState(&login);
    OLSipNotification notification;
    if (notices.parseOnlineNotification(text, &notification) &&
        (notification.type() < -1 || notification.type() > OLSipNotificationType::Last))
        std::abort();
    for (int type : {30, 31, 32, 33, 1})
        OLMessageManager::parserShareInfo(text, type, QStringLiteral("pic"), 640, 480);
    OLMessageManager::parseBusinessChannelContent(text);
    if (auto status = OLMessageManager::parseGroupStatusInfo(text))
        status->toStatusContent(QStringLiteral("100"));

    const QString name = OLMessageManager::mediaFileName(text, QStringLiteral(".amr"));
    const QString base = name.chopped(4);
    if (name.contains(QLatin1Char('/')) || name.contains(QChar(0)) || base.isEmpty() || base == QLatin1String(".") ||
        base == QLatin1String(".."))
        std::abort();
    return 0;
}
