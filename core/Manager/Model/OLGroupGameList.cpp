/*
 * Caches quiz rankings, records and questions in hashes keyed by text. Rankings and records are
 * created on first request, while questions exist only once stored.
 */
#include "Manager/Model/OLGroupGameList.h"

namespace {
template <typename T>
std::shared_ptr<T> getOrMake(QHash<QString, std::shared_ptr<T>>& dic, const QString& key)
{
    // operator[] inserts a null pointer for a new key, and the reference lets the new record fill
    // that same slot. Later calls return the same shared record.
    std::shared_ptr<T>& slot = dic[key];
    if (!slot)
        slot = std::make_shared<T>();
    return slot;
}
} // namespace

OLGroupGameList* OLGroupGameList::getInstance()
{
    static OLGroupGameList instance;
    return &instance;
}

OLQesRankGroupPtr OLGroupGameList::getGroupRank(const QString& groupId) { return getOrMake(m_groupRankDic, groupId); }
OLQesRankDevotePtr OLGroupGameList::getDevoteRank(const QString& groupId) { return getOrMake(m_devoteRankDic, groupId); }
OLQesRecordsPtr OLGroupGameList::getQesRecord(const QString& groupId) { return getOrMake(m_resultDic, groupId); }

QString OLGroupGameList::questionKey(const QString& groupId, const QString& qId, qint64 qTime)
{
    // Group "12", question "7" and time 1700 give "g12_q7_t1700".
    return QStringLiteral("g%1_q%2_t%3").arg(groupId, qId).arg(qTime);
}

void OLGroupGameList::setQuestion(const QString& groupId, const QString& qId, qint64 qTime, const OLQuestionPtr& question)
{
    m_questionDic.insert(questionKey(groupId, qId, qTime), question);
}

// An unknown question gives null and adds no entry.
OLQuestionPtr OLGroupGameList::getQuestion(const QString& groupId, const QString& qId, qint64 qTime) const
{
    return m_questionDic.value(questionKey(groupId, qId, qTime));
}

void OLGroupGameList::clear()
{
    // The player ranking stays the same record (screens may hold it); it only loses its content.
    *m_personRank = OLQesRankPerson();
    // Holders of a dropped record keep it, but the next request creates a different one.
    m_groupRankDic.clear();
    m_devoteRankDic.clear();
    m_resultDic.clear();
    m_questionDic.clear();
}
