#pragma once
// OLBabyShareList: the contests' reader of the service's records (baby show, role 4, and hot mom, role 20) and
// their cache beside the channels: the detail post, the new-comment list of both contests, and the daily vote
// list (the entries the user voted for or passed over today, left out of the voting lists until the UTC day
// changes). One instance per process (getInstance), main thread only. Its files live in the logged-in user's
// folder.
#include "Manager/Model/OLChannel.h"
#include "Manager/Model/OLFeedCache.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>

class OLBabyShareList : public OLFeedCache {
public:
    static OLBabyShareList* getInstance();

    // role: 4 or 20 (20 forces the category 20). Entries without an id are dropped (logged).
    QList<OLSharePtr> parseShareInArray(int role, const QJsonArray& array) const;
    OLSharePtr parseShareInDictionary(int role, const QJsonObject& dict) const;
    // A comment as both public feeds read it (the comment groups and praise: OLFeedCache's).
    OLCommentPtr parseCommentInDictionary(const QJsonObject& dict) const override;
    // The vote totals of one category from the "stats" object of a counts answer (category -> object id -> n);
    // empty when the category has none.
    QList<OLPraisePtr> parsePraiseInDic(const QJsonObject& stats, int category) const;

    // The vote list: "r<role>_c<channel>_i<objectId>" -> object id, for the UTC day ignoreDate().
    const QMap<QString, QString>& ignoreShareDic() const { return m_ignores; }
    qint64 ignoreDate() const { return m_ignoreDate; }
    static QString ignoreKey(qint64 role, qint64 channel, const QString& objectId);
    void ignoreAdd(const QString& objectId, const OLChannelPara& para);
    // Empties and saves the list when the UTC day has changed.
    void ignoreRefresh();
    void ignoresClear();
    void ignoresLoad();
    void ignoresSave() const;
    // The channel's entries that are not on the vote list (each looked up under its own role).
    QList<OLSharePtr> getShareListVoting(const OLChannelPara& para) const;

    // Logged out: detail post, new-comment list and vote list leave memory.
    void reset() override;

private:
    OLBabyShareList();
    QMap<QString, QString> m_ignores;
    qint64 m_ignoreDate = 0;
};
