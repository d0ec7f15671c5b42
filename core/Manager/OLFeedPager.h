#pragma once
// OLFeedPager: the mechanism the three feeds (the family feed, the anonymous feed, the contests) share. It holds
// the user's generation (raised at logout, so that replies of requests sent for the user before change nothing),
// fetches a channel's pages and applies the counts that follow a page, keeps the "firstNumber" the service
// gives each channel's lists, turns a comment notice into a new-comment entry and its comment record, and owns
// the feed's events and its new-comment list (each change saved and told). A feed's manager derives from it and
// hands over its policy: its event names and its cache; what stays in the manager are the feed's own endpoints,
// records and rules. Main thread only; every callback and event is handed to the main thread.
#include "Base/OLAsyncCallback.h"
#include "Base/OLError.h"
#include "Base/OLEventHandler.h"
#include "Manager/Model/OLChannel.h"
#include "Manager/Model/OLShare.h"

#include <QHash>
#include <QJsonObject>
#include <functional>
#include <optional>

class OLFeedCache;

// What a comment notice ("extra" of a 1100) describes: the new-comment entry with the post it names, and the
// comment's record.
struct OLCommentNotice {
    OLRealTimeCommentPtr entry;
    OLCommentPtr comment;
};

// What sets one feed apart for the shared mechanism.
struct OLFeedPolicy {
    const char* userUpdate;            // the user's own list changed (result: the user id)
    const char* commonUpdate;          // a list or a post changed
    const char* commonNew;             // somebody else posted
    const char* realTimeCommentUpdate; // a comment notice arrived (result: its comment)
    OLFeedCache* (*cache)();           // the detail post and the new-comment list of the feed
};

class OLFeedPager {
public:
    // The new-comment list. Every change is saved and posts eventUnReadCountChanged; adding an entry for a
    // comment that just arrived (made) posts it with that comment as its result, so that the home screen can
    // announce it.
    QList<OLRealTimeCommentPtr> getRealTimeCommentList() const;
    void addRealTimeComment(const OLRealTimeCommentPtr& comment, const OLCommentPtr& made = nullptr);
    void deleteRealTimeComment(const QString& commentId);
    void clearRealTimeComments();
    void setRealTimeCommentRead(const QString& commentId);
    int countUnreadRealTimeComment() const;

    QList<OLSharePtr> getShareListChannel(const OLChannelPara& para) const;
    // The "firstNumber" the service gave the last list of a channel (0 before any).
    int firstNumberOf(const OLChannelPara& para) const { return m_firstNumbers.value(para.keyName(), 0); }

    const OLEventHandler& eventShareUserUpdate() const { return m_eventShareUserUpdate; }
    const OLEventHandler& eventShareCommonUpdate() const { return m_eventShareCommonUpdate; }
    const OLEventHandler& eventShareCommonNew() const { return m_eventShareCommonNew; }
    const OLEventHandler& eventRealTimeCommentUpdate() const { return m_eventRealTimeCommentUpdate; }
    const OLEventHandler& eventUnReadCountChanged() const { return m_eventUnReadCountChanged; }

protected:
    explicit OLFeedPager(const OLFeedPolicy& policy);
    ~OLFeedPager();

    OLFeedCache* feedCache() const { return m_policy.cache(); }
    QString token() const;
    // Saves every channel of that role.
    static void saveChannels(int role);

    quint64 currentGeneration() const { return m_generation; }
    bool isCurrent(quint64 generation) const { return generation == m_generation; }
    // Logged out: replies of requests sent before change nothing; the channels' "firstNumber" stay.
    void nextGeneration() { ++m_generation; }

    // Starts one list request of a channel: anchors are the channel's last posts for a further page, none for
    // a refresh; callback gets the page (QList<OLSharePtr>) or the failure.
    using ListFetch = std::function<bool(const std::optional<QList<OLSharePtr>>& anchors, const OLAsyncCallback& callback)>;
    using FollowUps = std::function<void(const OLChannelPtr& channel, const QList<OLSharePtr>& page)>;
    // A channel's page. Refresh (more false) answers the channel's whole list and saves it; "more" answers the
    // new page. A failure is handed on; a reply that arrives after a logout changes nothing and fails
    // (59000000). followUps then runs with the accepted page.
    bool fetchPage(const OLChannelPara& para, bool more, const OLAsyncCallback& callback, const ListFetch& fetch,
                   const FollowUps& followUps);
    // The counts of a page, asked for with its "objectId_category" keys and applied to the channel
    // (channelUpdate); an empty page asks nothing.
    using CountsFetch = std::function<void(const QStringList& keys, const OLAsyncCallback& callback)>;
    void fetchPageCounts(const OLChannelPtr& channel, const QList<OLSharePtr>& page, const CountsFetch& fetch);
    // A completion that runs apply only for a successful answer for the same user.
    OLAsyncCallback whenCurrent(std::function<void(const OLAsyncResult&)> apply) const;
    // whenCurrent, then the channel is saved and eventShareCommonUpdate posted.
    OLAsyncCallback channelUpdate(const OLChannelPtr& channel, std::function<void(const OLAsyncResult&)> apply) const;
    // Keeps the "firstNumber" of a list reply for the channel (a reply without one, or for the user before,
    // keeps the value before).
    void keepFirstNumber(const QString& channelKey, quint64 generation, const QJsonObject& reply);

    // Reads a comment notice. The family feed reads absent ids as the number the reader gives them and the
    // post's category from "objInfo"; the public feeds (publicFeed) read absent ids as null, the category from
    // the notice's "type", and the floors ("rows", "toRows"), the post's type, topic and author besides; their
    // comment records are marked as listed by the service and carry the portrait.
    static OLCommentNotice readCommentNotice(const QJsonObject& extra, bool publicFeed);

    OLEventHandler m_eventShareUserUpdate;
    OLEventHandler m_eventShareCommonUpdate;
    OLEventHandler m_eventShareCommonNew;
    OLEventHandler m_eventRealTimeCommentUpdate;
    OLEventHandler m_eventUnReadCountChanged;

private:
    // Applies a change to the new-comment list, saves it and posts eventUnReadCountChanged.
    void changeRealTimeList(const std::function<void(OLFeedCache&)>& change, const OLCommentPtr& made = nullptr);

    OLFeedPolicy m_policy;
    QHash<QString, int> m_firstNumbers;
    quint64 m_generation = 0;
};
