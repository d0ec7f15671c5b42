#pragma once
// The group quiz's records, all in memory only (never archived):
// - OLQuestion: one question and the game state around it: the group's points and rank, the numbers of
//   competing groups and players, the service times that pace the questions (thisTime: the question's turn,
//   current: the service clock when it answered, next: when the following question comes), and in details and
//   fastest-answer lists the players (users) with their answers (userAnswers, parallel to users). A chat that
//   shares a question carries one too (id, group, time, title, content, picture).
// - OLQuestionItem: one answer option (option: its key, content: its text).
// - OLQesAnswer: one answer of a player and its outcome (isRight and getScore: points earned; isRight alone:
//   right but late; neither: wrong).
// - OLQesScore: one rank entry (score, rank).
// - OLQesRankPerson, OLQesRankGroup, OLQesRankDevote: the rankings of all players, of all groups seen from one
//   group, of the members of one group; their scoreList runs parallel to the player or group list.
// - OLQesRecords: the answered questions of one group.
//
// Numbers read from the service keep the parser's sentinels for a missing value (INT32_MIN, INT64_MIN).
// Question types: 2 choice (answer is the right item's option), 3 phrase (answer is the right text), -1 other.
#include <QList>
#include <QMetaType>
#include <QString>
#include <climits>
#include <memory>

class OLBuddy;
class OLGroup;
using OLBuddyPtr = std::shared_ptr<OLBuddy>;
using OLGroupPtr = std::shared_ptr<OLGroup>;

class OLQuestionItem {
public:
    const QString& option() const { return m_option; }
    void setOption(const QString& v) { m_option = v; }
    const QString& content() const { return m_content; }
    void setContent(const QString& v) { m_content = v; }

private:
    QString m_option;
    QString m_content;
};
using OLQuestionItemPtr = std::shared_ptr<OLQuestionItem>;

class OLQesAnswer;
using OLQesAnswerPtr = std::shared_ptr<OLQesAnswer>;
class OLQuestion;
using OLQuestionPtr = std::shared_ptr<OLQuestion>;

class OLQuestion {
public:
    static constexpr qint64 kMaxWaitMs = 24LL * 3600 * 1000;

    const QString& Id() const { return m_id; }
    void setId(const QString& v) { m_id = v; }
    const QString& groupId() const { return m_groupId; }
    void setGroupId(const QString& v) { m_groupId = v; }
    qint32 groupScore() const { return m_groupScore; }
    void setGroupScore(qint32 v) { m_groupScore = v; }
    qint32 groupRank() const { return m_groupRank; }
    void setGroupRank(qint32 v) { m_groupRank = v; }
    qint32 userCount() const { return m_userCount; }
    void setUserCount(qint32 v) { m_userCount = v; }
    qint32 groupCount() const { return m_groupCount; }
    void setGroupCount(qint32 v) { m_groupCount = v; }
    // The question's time, milliseconds since 1970.
    qint64 thisTime() const { return m_thisTime; }
    void setThisTime(qint64 v) { m_thisTime = v; }
    qint64 next() const { return m_next; }
    void setNext(qint64 v) { m_next = v; }
    qint64 current() const { return m_current; }
    void setCurrent(qint64 v) { m_current = v; }
    const QString& title() const { return m_title; }
    void setTitle(const QString& v) { m_title = v; }
    const QString& content() const { return m_content; }
    void setContent(const QString& v) { m_content = v; }
    qint32 type() const { return m_type; }
    void setType(qint32 v) { m_type = v; }
    qint32 category() const { return m_category; }
    void setCategory(qint32 v) { m_category = v; }
    const QString& pic() const { return m_pic; }
    void setPic(const QString& v) { m_pic = v; }
    const QString& media() const { return m_media; }
    void setMedia(const QString& v) { m_media = v; }
    const QList<OLQuestionItemPtr>& items() const { return m_items; }
    void setItems(const QList<OLQuestionItemPtr>& v) { m_items = v; }
    const QString& answer() const { return m_answer; }
    void setAnswer(const QString& v) { m_answer = v; }
    qint32 status() const { return m_status; }
    void setStatus(qint32 v) { m_status = v; }
    qint64 createAt() const { return m_createAt; }
    void setCreateAt(qint64 v) { m_createAt = v; }
    const QList<OLBuddyPtr>& users() const { return m_users; }
    void setUsers(const QList<OLBuddyPtr>& v) { m_users = v; }
    const QList<OLQesAnswerPtr>& userAnswers() const { return m_userAnswers; }
    void setUserAnswers(const QList<OLQesAnswerPtr>& v) { m_userAnswers = v; }
    bool hasAnswered() const { return m_hasAnswered; }
    void setHasAnswered(bool v) { m_hasAnswered = v; }
    // The local time (ms since 1970) at which the question arrived; 0 until then.
    qint64 localCreateTime() const { return m_localCreateTime; }
    void setLocalCreateTime(qint64 v) { m_localCreateTime = v; }
    const OLQuestionPtr& nextQuestion() const { return m_nextQuestion; }
    void setNextQuestion(const OLQuestionPtr& v) { m_nextQuestion = v; }

    // How long after localCreateTime the following question comes: next - current, 0 when either is missing
    // or the difference is negative, at most a day.
    qint64 waitMs() const;

private:
    QString m_id;
    QString m_groupId;
    qint32 m_groupScore = 0;
    qint32 m_groupRank = 0;
    qint32 m_userCount = 0;
    qint32 m_groupCount = 0;
    qint64 m_thisTime = 0;
    qint64 m_next = 0;
    qint64 m_current = 0;
    QString m_title;
    QString m_content;
    qint32 m_type = 0;
    qint32 m_category = 0;
    QString m_pic;
    QString m_media;
    QList<OLQuestionItemPtr> m_items;
    QString m_answer;
    qint32 m_status = 0;
    qint64 m_createAt = 0;
    QList<OLBuddyPtr> m_users;
    QList<OLQesAnswerPtr> m_userAnswers;
    bool m_hasAnswered = false;
    qint64 m_localCreateTime = 0;
    OLQuestionPtr m_nextQuestion;
};

class OLQesAnswer {
public:
    const QString& Id() const { return m_id; }
    void setId(const QString& v) { m_id = v; }
    const QString& QId() const { return m_qId; }
    void setQId(const QString& v) { m_qId = v; }
    qint64 qTime() const { return m_qTime; }
    void setQTime(qint64 v) { m_qTime = v; }
    const QString& userId() const { return m_userId; }
    void setUserId(const QString& v) { m_userId = v; }
    const QString& groupId() const { return m_groupId; }
    void setGroupId(const QString& v) { m_groupId = v; }
    bool isRight() const { return m_isRight; }
    void setIsRight(bool v) { m_isRight = v; }
    bool getScore() const { return m_getScore; }
    void setGetScore(bool v) { m_getScore = v; }
    qint32 userScore() const { return m_userScore; }
    void setUserScore(qint32 v) { m_userScore = v; }
    qint32 groupScore() const { return m_groupScore; }
    void setGroupScore(qint32 v) { m_groupScore = v; }
    const QString& answer() const { return m_answer; }
    void setAnswer(const QString& v) { m_answer = v; }
    qint32 status() const { return m_status; }
    void setStatus(qint32 v) { m_status = v; }
    qint64 createAt() const { return m_createAt; }
    void setCreateAt(qint64 v) { m_createAt = v; }
    const QString& picUrl() const { return m_picUrl; }
    void setPicUrl(const QString& v) { m_picUrl = v; }

private:
    QString m_id;
    QString m_qId;
    qint64 m_qTime = 0;
    QString m_userId;
    QString m_groupId;
    bool m_isRight = false;
    bool m_getScore = false;
    qint32 m_userScore = 0;
    qint32 m_groupScore = 0;
    QString m_answer;
    qint32 m_status = 0;
    qint64 m_createAt = 0;
    QString m_picUrl;
};

struct OLQesScore {
    qint32 score = 0;
    qint32 rank = 0;
    QString groupId; // never filled by the readers
    QString userId;  // never filled by the readers
};
using OLQesScorePtr = std::shared_ptr<OLQesScore>;

// The ranking of all players (and, as OLQesRankDevote, of the members of one group).
struct OLQesRankPerson {
    OLQesScorePtr myScore;
    QList<OLQesScorePtr> scoreList;
    QList<OLBuddyPtr> userList;
};
using OLQesRankPersonPtr = std::shared_ptr<OLQesRankPerson>;

struct OLQesRankDevote {
    OLQesScorePtr myScore;
    QList<OLQesScorePtr> scoreList;
    QList<OLBuddyPtr> userList;
};
using OLQesRankDevotePtr = std::shared_ptr<OLQesRankDevote>;

struct OLQesRankGroup {
    OLGroupPtr group;
    OLQesScorePtr groupScore;
    QList<OLQesScorePtr> scoreList;
    QList<OLGroupPtr> groupList;
};
using OLQesRankGroupPtr = std::shared_ptr<OLQesRankGroup>;

struct OLQesRecords {
    QList<OLQuestionPtr> questionList;
};
using OLQesRecordsPtr = std::shared_ptr<OLQesRecords>;

Q_DECLARE_METATYPE(OLQuestionPtr)
Q_DECLARE_METATYPE(OLQesAnswerPtr)
Q_DECLARE_METATYPE(OLQesRankPersonPtr)
Q_DECLARE_METATYPE(OLQesRankDevotePtr)
Q_DECLARE_METATYPE(OLQesRankGroupPtr)
Q_DECLARE_METATYPE(OLQesRecordsPtr)
