#pragma once
// OLGroupGameList: the quiz cache, one per process (getInstance), memory only. It holds the ranking of all
// players, per group the group ranking seen from it, its members' ranking and its answered questions, and the
// details of answered questions under "g<group>_q<question>_t<time>". The first request for a group's record
// stores an empty one. The quiz manager empties it at logout. Main thread only.
#include "Manager/Model/OLQuestion.h"

#include <QHash>
#include <QString>

class OLGroupGameList {
public:
    static OLGroupGameList* getInstance();

    OLQesRankPersonPtr getQesRankPerson() const { return m_personRank; }
    OLQesRankGroupPtr getGroupRank(const QString& groupId);
    OLQesRankDevotePtr getDevoteRank(const QString& groupId);
    OLQesRecordsPtr getQesRecord(const QString& groupId);
    void setQuestion(const QString& groupId, const QString& qId, qint64 qTime, const OLQuestionPtr& question);
    OLQuestionPtr getQuestion(const QString& groupId, const QString& qId, qint64 qTime) const;
    static QString questionKey(const QString& groupId, const QString& qId, qint64 qTime);

    // Drops everything (a new empty player ranking, no groups, no questions).
    void clear();

private:
    OLQesRankPersonPtr m_personRank = std::make_shared<OLQesRankPerson>();
    QHash<QString, OLQesRankGroupPtr> m_groupRankDic;
    QHash<QString, OLQesRankDevotePtr> m_devoteRankDic;
    QHash<QString, OLQesRecordsPtr> m_resultDic;
    QHash<QString, OLQuestionPtr> m_questionDic;
};
