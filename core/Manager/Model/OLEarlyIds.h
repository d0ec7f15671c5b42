#pragma once
// OLEarlyIds: the ids that a new-record notice (a post's 900, a board message's 901) gave one of the user's own
// new records before the record's own reply came back, kept by transaction id until that reply arrives (at most
// 100; later ones are dropped). Main thread only.
#include "Manager/Model/OLShare.h"

#include <QHash>
#include <QPair>
#include <QString>

class OLEarlyIds {
public:
    static constexpr qsizetype kMax = 100;

    void remember(const QString& tid, const QString& shareId, const QString& objectId)
    {
        if (m_ids.size() < kMax)
            m_ids.insert(tid, {shareId, objectId});
    }
    // A record whose reply has just come back takes the ids its notice brought first.
    void applyTo(OLShare& record)
    {
        const auto early = m_ids.find(record.tid());
        if (early == m_ids.end())
            return;
        record.setShareId(early->first);
        record.setObjectId(early->second);
        m_ids.erase(early);
    }
    void clear() { m_ids.clear(); }

private:
    QHash<QString, QPair<QString, QString>> m_ids;
};
