#pragma once
// OLGroupGameManager: the group quiz. The overview of a group (stored as the group's qasScore), the current
// question (lastQuestion, stamped with the local clock on arrival), answering it, the fastest answers, and the
// standings: the rankings of all players, of all groups seen from one group and of one group's members, the
// answered questions of a group and the detail of one, kept in the quiz cache OLGroupGameList for paging.
//
// Successful overviews, questions and answers post "ol.event.grouplistupdate" (the group list's event name;
// the result is the quiz record). Every operation answers through its callback on the main thread; failures:
// the send path's error unchanged, else 200000000 (with the service's code and "error_info" when it sent one).
// The error out-parameter is never written. reset() (logout) drops lastQuestion and empties the quiz cache;
// replies of requests sent before it reach their callbacks but change no state and post no event.
// Main thread only.
#include "Base/OLAsyncCallback.h"
#include "Base/OLError.h"
#include "Base/OLEventHandler.h"
#include "Base/OLManagerDelegate.h"
#include "Base/OLWallClock.h"
#include "Manager/OLLoginState.h"
#include "Manager/OLFormPost.h"
#include "Manager/Model/OLGroup.h"
#include "Manager/Model/OLGroupGameList.h"
#include "Manager/Model/OLQuestion.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <functional>
#include <optional>

class OLNotification;

namespace OLGroupGameError {
inline constexpr qint64 Failed = 200000000;
} // namespace OLGroupGameError

class OLGroupGameManager : public QObject, public OLManagerDelegate {
    Q_OBJECT
public:
    static constexpr int kPageCount = 40;
    static constexpr int kDevoteCount = 1000;
    static constexpr int kFastCount = 10;
    // How much later than the service's "next" a question's turn is taken to end locally.
    static constexpr qint64 kNextMarginMs = 500;

    // `login`: the token its requests carry. The user is the one whose folder is open
    // (OLPersistentHelper::currentUserId).
    explicit OLGroupGameManager(const OLLoginState* login = nullptr, QObject* parent = nullptr);
    ~OLGroupGameManager() override;

    // The local clock that stamps a question when it arrives (null: the system clock); it outlives the manager.
    void setClock(const OLWallClock* clock) { m_clock = clock ? clock : &OLWallClock::system(); }
    void initialize() override;
    void reset() override;

    // Play.
    void AsyncQesPreView(const OLGroupPtr& group, const OLAsyncCallback& callback, OLError* error = nullptr);
    void AsyncQesGetQuestion(const QString& groupId, const OLAsyncCallback& callback, OLError* error = nullptr);
    void AsyncQesAnswer(const QString& groupId, const QString& questionId, qint64 questtime, const QString& answer,
                        const OLAsyncCallback& callback, OLError* error = nullptr);
    void AsyncQesGetFast(const QString& questionId, qint64 qTime, const OLAsyncCallback& callback,
                         OLError* error = nullptr);
    OLQuestionPtr lastQuestion() const { return m_lastQuestion; }

    // Standings through the quiz cache. A refresh answers the cached record, a next page the page itself.
    void AsyncGetQesRankPersonRefresh(const OLAsyncCallback& callback, OLError* error = nullptr);
    void AsyncGetQesRankPersonMore(int count, const OLAsyncCallback& callback, OLError* error = nullptr);
    void AsyncGetQesRankGroupRefresh(const QString& groupId, const OLAsyncCallback& callback, OLError* error = nullptr);
    void AsyncGetQesRankGroupMore(const QString& groupId, int count, const OLAsyncCallback& callback,
                                  OLError* error = nullptr);
    void AsyncGetQesRankDevoteRefresh(const QString& groupId, const OLAsyncCallback& callback, OLError* error = nullptr);
    // The members' ranking comes whole: the same as the refresh, count unused.
    void AsyncGetQesRankDevoteMore(const QString& groupId, int count, const OLAsyncCallback& callback,
                                   OLError* error = nullptr);
    void AsyncGetQesRecordRefresh(const QString& groupId, const OLAsyncCallback& callback, OLError* error = nullptr);
    void AsyncGetQesRecordMore(const QString& groupId, int count, const OLAsyncCallback& callback,
                               OLError* error = nullptr);
    // A reply without a question fails with 200000000 and stores nothing.
    void AsyncGetQesDetail(const QString& groupId, const QString& qId, qint64 qTime, const OLAsyncCallback& callback,
                           OLError* error = nullptr);

    OLQesRankPersonPtr getQesRankPerson() const { return OLGroupGameList::getInstance()->getQesRankPerson(); }
    OLQesRankGroupPtr getGroupRank(const QString& groupId) { return OLGroupGameList::getInstance()->getGroupRank(groupId); }
    OLQesRankDevotePtr getDevoteRank(const QString& groupId) { return OLGroupGameList::getInstance()->getDevoteRank(groupId); }
    OLQesRecordsPtr getQesRecord(const QString& groupId) { return OLGroupGameList::getInstance()->getQesRecord(groupId); }
    OLQuestionPtr getQuestion(const QString& groupId, const QString& qId, qint64 qTime) const
    {
        return OLGroupGameList::getInstance()->getQuestion(groupId, qId, qTime);
    }

    const OLEventHandler& eventGroupListUpdate() const { return m_eventGroupListUpdate; }

    // Readers of the service's replies (no state of the manager).
    static OLQuestionPtr parseQuestionInDictionary(const QJsonValue& value);
    static void fillQuestionDetail(const OLQuestionPtr& question, const QJsonObject& dic);
    static OLQuestionPtr parseSampleQuestionInDictionary(const QJsonValue& value);
    static OLQesAnswerPtr parseAnswerInDictionary(const QJsonValue& value);
    static OLQesScorePtr parseQesScore(const QJsonObject& dic);
    // Fastest answers: users and userAnswers parallel; an element lacking either is left out.
    static OLQuestionPtr parseQuesionListInArray(const QJsonArray& array);
    static OLQesRankPersonPtr parseRankPersonListInDict(const QJsonObject& dic);
    static OLQesRankGroupPtr parseRankGroupListInDict(const QJsonObject& dic);
    // An element whose "score" is no object is left out. ownUserId fills a missing own score from the list.
    static OLQesRankDevotePtr parseRankDevoteListInDict(const QJsonObject& dic, const QString& ownUserId);
    static OLQesRecordsPtr parseRecordsListInDict(const QJsonObject& dic);
    // Null when the reply has no "gua" object with a "question".
    static OLQuestionPtr parseQesDetailInDict(const QJsonObject& dic);

private:
    const OLLoginState* m_login = nullptr;
    // onOk maps a readable reply to the callback's result; stale is true when the user logged out since.
    using OnOk = std::function<OLAsyncResult(const QJsonObject& json, bool stale)>;
    void post(const QString& key, OLFormFields fields, const QString& what, const OLAsyncCallback& callback, OnOk onOk);
    void personPage(int first, int count, std::function<void(const OLAsyncResult&, bool stale)> done);
    void groupPage(const QString& key, const QString& groupId, int first, int count,
                   std::function<void(const OLAsyncResult&, bool stale)> done);
    void postQuizEvent(const QVariant& record);

    const OLWallClock* m_clock = &OLWallClock::system();
    OLEventHandler m_eventGroupListUpdate;
    OLQuestionPtr m_lastQuestion;
    quint64 m_generation = 0; // raised at logout
};
