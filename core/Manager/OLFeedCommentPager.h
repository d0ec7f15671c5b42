#pragma once
// Comment pages of one post for the anonymous feed and the contests ("commentlist"): refresh replaces the post's
// list, "more" appends after what is held; every cached copy and the open detail post then share the one list.
// A page answered after the post's order changed, or after a newer page of the same post was asked for, fails
// with kSuperseded and changes nothing. Main thread only.
#include "Base/OLAsyncCallback.h"
#include "Base/OLError.h"
#include "Manager/Model/OLShare.h"

#include <QHash>
#include <QJsonArray>
#include <functional>

class OLFeedCache;
class QObject;

class OLFeedCommentPager {
public:
    static constexpr qint64 kSuperseded = 63000001;

    struct Feed {
        int role = 0;        // role of the channels holding the post's copies
        QString types;       // the "types" sent with the object id; empty sends none
        OLFeedCache* cache = nullptr;
        std::function<QHash<QString, QList<OLCommentPtr>>(const QJsonArray&)> parse;
        std::function<bool()> current; // false once the user who asked logged out
    };

    // Puts the list in the order desc asks (newest first when true), judged by the comments the service listed;
    // the phone's own comments are turned with the rest.
    static void adjustCommentsSort(QList<OLCommentPtr>& comments, bool desc);

    // Refresh (more false) or the next page of share's comments. A post without object id (an own post before
    // its notice) fails at once with 63000000 "参数无效！".
    bool page(QObject* guard, const QString& token, const Feed& feed, int count, const OLSharePtr& share, bool more,
              const OLAsyncCallback& callback, OLError* error);

private:
    // The newest page asked for, by object id.
    QHash<QString, quint64> m_requests;
    quint64 m_serial = 0;
};
