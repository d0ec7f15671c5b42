#pragma once
// OLBabyShareManger: the two photo contests, baby show (role 4, season 4) and hot mom (role 20, season 1).
// Lists by role and channel (0 newest, 1 own, 2 hot, 3 by hour, 4 rankings, 5 favourites of hot mom) live in
// the channels of OLChannelBag; the reader, the detail post, the new-comment list and the daily vote list are
// OLBabyShareList's. A vote praises an entry once a UTC day and takes it off the voting list; comments on
// entries come as notices of type 8 (baby show) or 20 (hot mom), handed on by the family feed's manager. The
// pages, the events and the new-comment list's changes are OLFeedPager's.
// Main thread only; every callback and event is handed to the main thread.
#include "Base/OLAsyncCallback.h"
#include "Base/OLError.h"
#include "Base/OLEventHandler.h"
#include "Base/OLManagerDelegate.h"
#include "Manager/Model/OLChannel.h"
#include "Manager/Model/OLShare.h"
#include "Manager/OLFeedCommentPager.h"
#include "Manager/OLFeedPager.h"

#include <QHash>
#include <QObject>
#include <functional>
#include <optional>

class OLFlowerManager;
class OLMemberPointsManager;
class OLNotification;
class OLSipNotification;

namespace OLBabyShareError {
inline constexpr qint64 Report = 190000000;
} // namespace OLBabyShareError

class OLBabyShareManger : public QObject, public OLManagerDelegate, public OLFeedPager {
    Q_OBJECT
public:
    // `user`: the token and the own account; `flowers` sends an entry's flowers (without it asyncSendFlower
    // fails at once) and `points` takes their price off the member points.
    explicit OLBabyShareManger(const OLFeedUser& user = {}, OLFlowerManager* flowers = nullptr,
                               OLMemberPointsManager* points = nullptr, QObject* parent = nullptr);
    ~OLBabyShareManger() override;

    void initialize() override;
    // Logged out: the new-comment list, the detail post and the vote list leave memory.
    void reset() override;

    // The list endpoint of a role and channel; null for a role other than 4 and 20.
    static QString getShareRequestUrlKey(int role, qint64 channel);
    static int seasonOf(int role) { return role == 20 ? 1 : 4; }

    // Lists (asyncGetShareListChannelRefresh and More, OLFeedPager's): a role other than 4 or 20 fails at once
    // (59000000 "参数无效！").
    bool asyncGetShareList(const QString& userId, const std::optional<QList<OLSharePtr>>& lastCategoryShares,
                           const OLChannelPara& para, int count, const OLAsyncCallback& callback, OLError* error = nullptr);
    void asyncGetCountsList(int role, const QStringList& keys, const OLAsyncCallback& callback, OLError* error = nullptr);
    // A detail reply without an entry fails (79000000) instead of answering the stale record.
    void asyncGetShareDetail(const QString& shareId, int role, const OLAsyncCallback& callback, OLError* error = nullptr);
    // An entry refreshed (its role, shareId and comment order are read): the detail merged into every cached copy;
    // the counts follow (eventShareCommonUpdate); the comments (kShareInfoComments from the first, in the entry's
    // order) and the vote totals are fetched again before the answer. Result: the first cached copy, else the
    // detail record. Only a failed detail fails; the later steps change nothing when they fail.
    static constexpr int kShareInfoComments = 500;
    void asyncGetShareInfo(const OLSharePtr& share, const OLAsyncCallback& callback, OLError* error = nullptr);
    // The vote totals of entries under the role's category. Result: QList<OLPraisePtr>.
    void asyncGetPraiseList(const QStringList& objectIds, int role, const OLAsyncCallback& callback,
                            OLError* error = nullptr);

    OLSharePtr getShareByShareId(int role, const QString& shareId) const;
    // The channel's entries not voted for or passed over today.
    QList<OLSharePtr> getShareListVoting(const OLChannelPara& para) const;
    // The user passed an entry over: it leaves the voting list for today (saved at once).
    void ignoreAdd(const QString& objectId, const OLChannelPara& para);

    // Votes: once per entry and UTC day. The answer is the entry's praise record.
    bool asyncPraiseShare(const QString& userId, const QString& objectId, int role, const OLAsyncCallback& callback,
                          OLError* error = nullptr);
    // Takes today's vote back: every cached copy one vote less and not voted. The vote list keeps the entry.
    bool asyncCancelPraiseShare(const QString& objectId, int role, const OLAsyncCallback& callback,
                                OLError* error = nullptr);
    // Comment pages of an entry: refresh replaces its list, "more" appends (see OLFeedCommentPager).
    using OLFeedPager::asyncGetCommentRefresh;
    using OLFeedPager::asyncGetCommentMore;
    bool asyncDeleteComment(const QString& commentId, int role, const OLAsyncCallback& callback, OLError* error = nullptr);
    bool asyncAddComment(const OLSharePtr& share, const OLCommentPtr& toComment, const QString& content, bool userAlias,
                         bool becontact, const OLAsyncCallback& callback, OLError* error = nullptr);
    bool asyncDeleteShare(const OLSharePtr& share, const OLAsyncCallback& callback, OLError* error = nullptr);
    bool asyncReportShare(const QString& userId, const QString& shareId, int reportType, const OLAsyncCallback& callback,
                          OLError* error = nullptr);
    // count flowers to an entry through the flower manager, paid with member points (kFlowerPoints each). On
    // success every cached copy shows count more flowers and the point total is lowered, then the points history
    // is fetched again; the caller is answered (no result) after that fetch, successful or not. A count below 1
    // fails at once (80000000 "参数无效！"), since it would raise the points.
    static constexpr int kFlowerPoints = 10;
    bool asyncSendFlower(const OLSharePtr& share, int count, const OLAsyncCallback& callback, OLError* error = nullptr);

    void processNotificationAddComment(const OLSipNotification& notification);

    // An entry of the new-comment list (OLFeedPager::addRealTimeComment).
    void addReadTimeComment(const OLRealTimeCommentPtr& comment) { addRealTimeComment(comment); }

    const OLEventHandler& eventShareHotUpdate() const { return m_eventShareHotUpdate; }

private:
    void onLoginStatusChanged(const OLNotification& notification);
    void preload();
    bool fetchChannelPage(int count, const OLChannelPara& para, bool more, const OLAsyncCallback& callback,
                          OLError* error) override;
    OLFeedCommentPager::Feed commentFeed(const OLSharePtr& share) const override;
    // The counts of a fetched page, applied and saved (eventShareCommonUpdate); a failure changes nothing.
    void fetchCounts(int role, const OLChannelPtr& channel, const QList<OLSharePtr>& page);

    OLFlowerManager* m_flowers = nullptr;
    OLMemberPointsManager* m_points = nullptr;
    OLEventHandler m_eventShareHotUpdate;
};
