#pragma once
// OLAnonyShareList: the anonymous feed's reader of the service's records (posts, announcements, forwards,
// comments with their floors, praise) and its cache beside the channels (detail post, new-comment list).
// One instance per process (getInstance), main thread only.
//
// Readers are lenient and never fail: an absent or mistyped member gives the records' sentinels; elements of
// an array that are not objects are skipped. A post without an id is dropped (logged): it could never be told
// apart from another one. Other absent ids read as null.
#include "Manager/Model/OLFeedCache.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <functional>

class OLAnonyShareList : public OLFeedCache {
public:
    static OLAnonyShareList* getInstance();

    QList<OLSharePtr> parseShareInArray(const QJsonArray& array) const;
    OLSharePtr parseShareInDictionary(const QJsonObject& dict) const;
    // A comment with its floors, alias and contact flags (the comment groups and praise: OLFeedCache's).
    OLCommentPtr parseCommentInDictionary(const QJsonObject& dict) const override;

    // The forwarded post of a forward entry (type 40 an anonymous post, 41 a hot-mom entry) from its JSON text;
    // a text that is no object gives a post with only its category and role.
    static OLSharePtr parseForwardShare(const QString& text, int type);

private:
    OLAnonyShareList();
};

namespace OLFeedRecords {
// Shared reading rules of the two public feeds.
// The leading decimal number of a text (0 when it has none; clamped at the 64-bit limits).
qint64 leadingNumber(const QString& text);
// The decimal text of an id member; null when the member is absent or no number.
QString idOrNull(const QJsonObject& d, const QString& key);
// "height_width" into the post's pixel sizes; any other shape leaves them.
void applyRatio(OLShare& share, const QString& ratio);
// A praise record ("objId", "total", "praised", "pusers"); an absent "praised" reads as not praised. Ids are read
// by idOf (the family feed reads an absent id as the number the reader gives it).
OLPraisePtr parsePraise(const QJsonObject& d, QString (*idOf)(const QJsonObject&, const QString&) = &idOrNull);
OLPraisePusherPtr parsePraisePusher(const QJsonObject& d, QString (*idOf)(const QJsonObject&, const QString&) = &idOrNull);
// The fields both feeds read from a comment record.
OLCommentPtr parseComment(const QJsonObject& d);
// Comment groups ("objectId", "commentList"): object id (as objectIdOf reads it) -> its comments read by one;
// groups whose object id reads null and elements that are no objects are left out.
QHash<QString, QList<OLCommentPtr>> parseCommentGroups(const QJsonArray& array,
                                                      const std::function<OLCommentPtr(const QJsonObject&)>& one,
                                                      QString (*objectIdOf)(const QJsonObject&, const QString&) = &idOrNull);
// The records one reads from the objects of an array; other elements are skipped, null records left out.
template <typename F>
auto recordsOf(const QJsonArray& array, F&& one) -> QList<decltype(one(QJsonObject()))>
{
    QList<decltype(one(QJsonObject()))> out;
    for (const QJsonValue& v : array)
        if (v.isObject())
            if (auto record = one(v.toObject()))
                out.append(record);
    return out;
}
// The portrait address of a picture value and gender (size 3).
QString portraitOf(const QString& source, int gender);
} // namespace OLFeedRecords
