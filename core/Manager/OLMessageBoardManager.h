#pragma once
// OLMessageBoardManager: the user's and relatives' message boards. Pages of a board with their comments, text
// and video messages, comments, deletion, the new-message check every 120 seconds after login, the board notice
// (901) that gives the user's own messages their ids, and board comments (comment notices of type 6). Loaded
// boards live in OLBoardMessageList. Main thread only; every callback and event is handed to the main thread.
// reset() (logout) empties the board cache and stops the check timer; video downloads under way report to
// nobody of the user before.
#include "Base/OLAsyncCallback.h"
#include "Base/OLError.h"
#include "Base/OLEventHandler.h"
#include "Base/OLListChanges.h"
#include "Base/OLManagerDelegate.h"
#include "Manager/OLLoginState.h"
#include "Manager/Model/OLEarlyIds.h"
#include "Manager/Model/OLShare.h"
#include "Manager/OLVideoDownloads.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <functional>
#include <memory>

class OLAccountManager;
class OLNotification;
class OLSipNotification;

// Library error codes of the board operations.
namespace OLBoardError {
inline constexpr qint64 List = 121000000;
inline constexpr qint64 Detail = 122000000;
inline constexpr qint64 CheckNew = 123000000;
inline constexpr qint64 Delete = 124000000;
inline constexpr qint64 TextMessage = 125000000;
inline constexpr qint64 VideoMessage = 126000000;
inline constexpr qint64 CommentList = 130000000;
inline constexpr qint64 AddComment = 131000000;
inline constexpr qint64 DeleteComment = 132000000;
inline constexpr qint64 Count = 140000000;
} // namespace OLBoardError

// The check's repeating timer. Production uses a Qt timer on the main thread; tests inject a stepped clock.
class OLBoardClock {
public:
    virtual ~OLBoardClock() = default;
    // Starts (or restarts) the repeating timer of ms milliseconds.
    virtual void start(int ms, std::function<void()> fire) = 0;
    virtual void stop() = 0;
    static std::unique_ptr<OLBoardClock> createSystemClock();
};

class OLMessageBoardManager : public QObject, public OLManagerDelegate {
    Q_OBJECT
public:
    static constexpr int kCheckIntervalMs = 120000;

    // `login`: the token its requests carry; `accounts`: the signed-in user's account (their comments, their
    // own messages' notices).
    explicit OLMessageBoardManager(const OLLoginState* login = nullptr, const OLAccountManager* accounts = nullptr,
                                   QObject* parent = nullptr);
    ~OLMessageBoardManager() override;

    void initialize() override;
    void reset() override;
    // Replaces the check's clock; a running check timer moves onto the new clock.
    void setClock(std::unique_ptr<OLBoardClock> clock);

    // A board is named by its owner's user id, or a mobile number where the service takes one.
    bool asyncGetBoardMessageCount(const QString& owner, const OLAsyncCallback& callback, OLError* error = nullptr);
    bool asyncGetBoardMessageListRefresh(const QString& owner, int count, const OLAsyncCallback& callback,
                                         OLError* error = nullptr);
    bool asyncGetBoardMessageListMore(const QString& owner, int count, const OLAsyncCallback& callback,
                                      OLError* error = nullptr);
    bool asyncGetBoardMessageDetail(const QString& shareId, int category, const OLAsyncCallback& callback,
                                    OLError* error = nullptr);
    bool asyncDeleteBoardMessage(const QString& shareId, const OLAsyncCallback& callback, OLError* error = nullptr);
    bool asyncAddBoardMessageText(const QString& owner, const QString& text, const OLAsyncCallback& callback,
                                  OLError* error = nullptr);
    // Progress through OLAddingShareResult (state 1 uploading, 2 done, 3 failed).
    bool asyncAddBoardMessageVideo(const QString& owner, const QString& text, const QString& videoFile, int videoLength,
                                   int videoHorizontalPixel, int videoVerticalPixel, const QString& firstFrameFile,
                                   const OLAsyncCallback& callback, OLError* error = nullptr);
    bool asyncAddBoardMessageComment(const QString& objectId, const QString& toUserId, const QString& toName,
                                     const QString& toAlias, int category, const QString& content,
                                     const OLAsyncCallback& callback, OLError* error = nullptr);
    bool asyncDeleteBoardMessageComment(const QString& commentId, const OLAsyncCallback& callback,
                                        OLError* error = nullptr);
    bool asyncCheckNewBoardMessage(const OLAsyncCallback& callback, OLError* error = nullptr);

    QList<OLSharePtr> getBoardMessageList(const QString& owner) const;
    // Board videos: "<MD5 of the address>.mp4" in the boardMessage folder.
    static QString boardVideoPathOfUrl(const QString& url);
    QString getBoardMessageVideoByUrl(const QString& url) const;
    // Downloads a board video into the board folder (progress through OLDownloadingVideoResult: state 1, then 2
    // with the file or 3 with the send path's error). One download per address; callers ask
    // getBoardMessageVideoByUrl first, as this does not look for the file.
    bool asyncDownloadBoardMessageVideo(const QString& url, const OLAsyncCallback& callback, OLError* error = nullptr);

    // Notices handed over by the notice routing: 901, and comment notices of type 6.
    void processNotificationAddBoardMessage(const OLSipNotification& notification);
    void processNotificationAddBoardComment(const OLSipNotification& notification);

    // Each message's object id to its category (a later message with the same object id wins).
    static QHash<QString, int> composeObjectIdsAndCategorysWithBoardMessageList(const QList<OLSharePtr>& messages);
    // The board's own reading of a message object (a share record of role 9).
    static OLSharePtr parseBoardMessageInDictionary(const QJsonObject& dict);

    const OLEventHandler& eventBoardMessageNew() const { return m_eventBoardMessageNew; }
    const OLEventHandler& eventBoardMessageUpdate() const { return m_eventBoardMessageUpdate; }

private:
    const OLLoginState* m_login = nullptr;
    const OLAccountManager* m_accounts = nullptr;
    void onLoginStatusChanged(const OLNotification& notification);
    void startCheckTimer();
    // A first page (REFRESH) replaces the cached board; one answered after the user's own message went in or out
    // (OLListChanges) is read again, REREADS counting the reads again in a row.
    bool loadPage(const QString& owner, int count, bool refresh, const OLAsyncCallback& callback, OLError* error,
                  int rereads = 0);
    void fetchComments(const QString& owner, const QList<OLSharePtr>& page, const OLSharePtr& detail);
    OLSharePtr newOwnMessage() const;
    void rememberComment(const QString& objectId, const OLCommentPtr& comment);
    void ownMessageAdded(const QString& owner, const OLSharePtr& message);
    bool request(const QString& key, const QList<QPair<QString, QString>>& fields, qint64 code, const QString& what,
                 const OLAsyncCallback& callback, OLError* error,
                 const std::function<OLAsyncResult(const QJsonObject&)>& onReply = {});

    OLEventHandler m_eventBoardMessageNew;
    OLEventHandler m_eventBoardMessageUpdate;
    std::unique_ptr<OLBoardClock> m_clock;
    OLVideoDownloads m_videoDownloads;
    // Ids from board notices that arrived before the message's own reply, by transaction id.
    OLEarlyIds m_earlyIds;
    OLListChanges m_changes; // the user's own messages added and deleted
    // The latest comments added to the cache (numbered), put back after a comment fetch that was under way.
    struct RecentComment {
        quint64 seq;
        QString objectId;
        OLCommentPtr comment;
    };
    QList<RecentComment> m_recentComments;
    quint64 m_commentSeq = 0;
    bool m_checking = false; // the check timer runs (from a login until logout)
    // Raised at logout: replies of requests sent for the user before leave the cache alone.
    quint64 m_generation = 0;
};
