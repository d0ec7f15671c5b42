#pragma once
// OLMessageManager: the registry's chat manager. This header starts with the readers of the service's chat
// records and of the JSON texts some message types carry; they use no state of the manager.
#include "Base/OLManagerDelegate.h"
#include "Manager/Model/OLGroupStatusMessageInfo.h"
#include "Manager/Model/OLMessage.h"

#include <QJsonObject>
#include <QObject>
#include <QVariant>

class OLMessageManager : public QObject, public OLManagerDelegate {
    Q_OBJECT
public:
    explicit OLMessageManager(QObject* parent = nullptr);
    ~OLMessageManager() override;

    void initialize() override;
    void reset() override;

    // A service chat record ("id", "tid", "fromUser", "toUser", "toGroup", "content", "createAt", "type",
    // "isPlay", "length", "pic", "ratio" as height "_" width, "fromRealName", "fromPicUrl"); the type passes the
    // code filter (unknown codes become -1). ownUserId words a group status line.
    static OLMessagePtr parseMessageInDictionary(const QJsonObject& dict, const QString& ownUserId = {});
    // The forwarded post (types 30, 31, 33: an OLSharePtr) or shared question (32: an OLQuestionPtr) of a JSON
    // content text; an invalid QVariant for other types or a text that is not a JSON object.
    static QVariant parserShareInfo(const QString& json, int msgType, const QString& pic, int width, int height);
    static OLBusinessChannelContentPtr parseBusinessChannelContent(const QString& json);
    static OLGroupStatusMessageInfoPtr parseGroupStatusInfo(const QString& json);
};
