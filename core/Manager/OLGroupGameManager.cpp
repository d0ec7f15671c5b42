/*
 * Turns each quiz operation into a form post and its JSON reply into model records. The public
 * calls hand post() a key, the fields and a mapper; post() adds the token, reads the reply and
 * answers the callback, while the static parse functions do the mapping. Standings go through
 * personPage() or groupPage(), whose callers then write the page into the cache OLGroupGameList.
 * reset() raises m_generation, and a reply that finds another value than the one at sending is
 * stale: it is still answered, but changes no state and posts no event.
 */
#include "Manager/OLGroupGameManager.h"

#include "Base/OLEvents.h"
#include "Base/OLLog.h"
#include "Base/OLLoginStatusChangedArgs.h"
#include "Helper/OLPersistentHelper.h"
#include "Manager/Model/OLBuddy.h"
#include "Manager/OLGroupManager.h"
#include "Manager/OLLoginManager.h"
#include "Utils/OLJsonParser.h"
#include "Utils/OLLibUtils.h"

#include <QJsonDocument>

namespace {

using P = OLJsonParser;

QString text(const QJsonObject& d, const char* key) { return P::stringValueInDictionary(d, QLatin1String(key)); }
// A key the reply lacks reads as INT32_MIN, not 0. Most readers pass that on as it is, so code
// that compares or adds such a number has to allow for it, as parseRankDevoteListInDict does.
int number(const QJsonObject& d, const char* key) { return P::intValueInDictionary(d, QLatin1String(key)); }
// A missing key reads as P::kAbsentInt64; test for it before doing arithmetic, as
// AsyncQesGetQuestion does with "next".
qint64 number64(const QJsonObject& d, const char* key) { return P::int64ValueInDictionary(d, QLatin1String(key)); }
// Empty when the key holds no object. The list readers use this to leave out incomplete elements
// instead of making half-filled records.
std::optional<QJsonObject> object(const QJsonObject& d, const char* key)
{
    return P::dictionaryValueInDictionary(d, QLatin1String(key));
}
// Empty when the key holds no array. Some callers replace that with an empty array and so read no
// rows; others skip the setter and keep the record's default.
std::optional<QJsonArray> array(const QJsonObject& d, const char* key) { return P::arrayValueInDictionary(d, QLatin1String(key)); }

// The result for a reply that was readable but lacks what the operation needs; post() makes the
// other failures itself.
OLAsyncResult failed() { return OLAsyncResult::failure(OLMakeError(OLGroupGameError::Failed, QString(), QString())); }

// How post() has failures reported: Failed is the general code, the service's own info is used
// when present, and an error from the send path is kept rather than replaced by Failed.
OLReplyErrors errors()
{
    OLReplyErrors e = OLReplyErrorsOf(OLGroupGameError::Failed);
    e.useServerInfo = true;
    e.keepTransportError = true;
    return e;
}

// Reads the users of an answered question in the order given. Elements that are no objects are
// skipped, so an index here need not match the index in the JSON array.
QList<OLBuddyPtr> players(const QJsonArray& array)
{
    QList<OLBuddyPtr> out;
    for (const QJsonValue& v : array)
        if (v.isObject())
            out.append(OLBuddy::parseUserInDictionary(v.toObject()));
    return out;
}

QString num(qint64 v) { return QString::number(v); }

} // namespace

// `login` is kept as a plain pointer and read again at every post, so it must stay valid as long
// as requests are sent. The event carries the group list's name, so its listeners get quiz records
// too.
OLGroupGameManager::OLGroupGameManager(const OLLoginState* login, QObject* parent)
    : QObject(parent), m_eventGroupListUpdate(QLatin1String(OLEventGroupListUpdate))
{
    m_login = login;
}

OLGroupGameManager::~OLGroupGameManager() = default;

void OLGroupGameManager::initialize() {}

// The generation has to change along with the clearing: otherwise a reply still under way would
// put the former user's question or standings back into the emptied state.
void OLGroupGameManager::reset()
{
    // Nothing of the quiz outlives the user who played it.
    ++m_generation;
    m_lastQuestion.reset();
    OLGroupGameList::getInstance()->clear();
}

void OLGroupGameManager::postQuizEvent(const QVariant& record)
{
    m_eventGroupListUpdate.invokeInMainThread(OLAsyncResult::success(record));
}

// ---- readers

OLQuestionPtr OLGroupGameManager::parseQuestionInDictionary(const QJsonValue& value)
{
    // Three outcomes: undefined or null gives a null pointer, another value that is no object
    // gives a blank question, and an object is read. Callers that pass a QJsonObject therefore
    // never get null.
    if (value.isUndefined() || value.isNull())
        return nullptr;
    auto q = std::make_shared<OLQuestion>();
    if (!value.isObject())
        return q;
    const QJsonObject d = value.toObject();
    q->setGroupScore(number(d, "groupScore"));
    q->setGroupRank(number(d, "groupRank"));
    q->setGroupCount(number(d, "groupCount"));
    q->setUserCount(number(d, "userCount"));
    q->setThisTime(number64(d, "this"));
    q->setNext(number64(d, "next"));
    q->setCurrent(number64(d, "current"));
    if (const auto question = object(d, "question"))
        fillQuestionDetail(q, *question);
    // The following question gets only the detail fields; its times, scores and counts keep their
    // defaults, since those are read from the outer object alone.
    if (const auto next = object(d, "nextQuestion")) {
        auto n = std::make_shared<OLQuestion>();
        fillQuestionDetail(n, *next);
        q->setNextQuestion(n);
    }
    return q;
}

// Fills the part shared by current, following and listed questions. It writes into the given
// record, so fields it does not name, such as the times and the users, stay as the caller set
// them.
void OLGroupGameManager::fillQuestionDetail(const OLQuestionPtr& q, const QJsonObject& d)
{
    if (!q)
        return;
    q->setTitle(text(d, "title"));
    q->setId(text(d, "id"));
    q->setType(OLLibUtils::convertQuestionType(number(d, "type")));
    q->setCategory(number(d, "category"));
    q->setContent(text(d, "content"));
    // The title becomes the whole text to show: title "A" with content "B" gives "A", a line break
    // and "B"; an empty title gives "B"; empty content leaves "A". The two-argument arg() replaces
    // both places in one pass, so a "%2" inside a title is not taken for a placeholder.
    if (!q->title().isEmpty() && !q->content().isEmpty())
        q->setTitle(QStringLiteral("%1\n%2").arg(q->title(), q->content()));
    else if (q->title().isEmpty() && !q->content().isEmpty())
        q->setTitle(q->content());
    q->setPic(text(d, "picUrl"));
    q->setMedia(text(d, "mediaUrl"));
    q->setAnswer(text(d, "answer"));
    q->setStatus(number(d, "status"));
    q->setCreateAt(number64(d, "createAt"));
    // The options: "qs" is JSON text of an array of one-member objects {option: text}. An object with several
    // members gives its first (by name); elements that are no such object give nothing; text that is no JSON
    // array leaves the options as they were.
    const QString qs = text(d, "qs");
    if (qs.isEmpty())
        return;
    const QJsonDocument doc = QJsonDocument::fromJson(qs.toUtf8());
    if (!doc.isArray())
        return;
    QList<OLQuestionItemPtr> items;
    for (const QJsonValue& v : doc.array()) {
        // toObject() gives an empty object for any other kind of value, so the one test below
        // drops both foreign elements and empty objects.
        const QJsonObject o = v.toObject();
        if (o.isEmpty())
            continue;
        auto item = std::make_shared<OLQuestionItem>();
        // For the element {"A": "Paris"} the option is "A" and the content "Paris".
        item->setOption(o.begin().key());
        item->setContent(P::textOf(o.begin().value()));
        items.append(item);
    }
    q->setItems(items);
}

// Reads a question that stands alone, without the scores and times around it. Null and non-object
// values are treated as in parseQuestionInDictionary.
OLQuestionPtr OLGroupGameManager::parseSampleQuestionInDictionary(const QJsonValue& value)
{
    if (value.isUndefined() || value.isNull())
        return nullptr;
    auto q = std::make_shared<OLQuestion>();
    if (value.isObject())
        fillQuestionDetail(q, value.toObject());
    return q;
}

OLQesAnswerPtr OLGroupGameManager::parseAnswerInDictionary(const QJsonValue& value)
{
    if (value.isUndefined() || value.isNull())
        return nullptr;
    auto a = std::make_shared<OLQesAnswer>();
    if (!value.isObject())
        return a;
    const QJsonObject d = value.toObject();
    a->setId(text(d, "id"));
    a->setQId(text(d, "qId"));
    a->setUserId(text(d, "userId"));
    a->setGroupId(text(d, "groupId"));
    a->setIsRight(P::boolValueInDictionary(d, QStringLiteral("isRight")));
    a->setGroupScore(number(d, "groupScore"));
    a->setUserScore(number(d, "userScore"));
    a->setAnswer(text(d, "answer"));
    a->setQTime(number64(d, "qTime"));
    a->setCreateAt(number64(d, "createAt"));
    // "right" wins over "isRight" when both are there: {"isRight": false, "right": true} reads as
    // right. The contains() test matters, because reading an absent "right" would overwrite the
    // value already taken from "isRight".
    if (d.contains(QLatin1String("right")))
        a->setIsRight(P::boolValueInDictionary(d, QStringLiteral("right")));
    // Set only when sent, so an answer without the key keeps the record's default.
    if (d.contains(QLatin1String("getScore")))
        a->setGetScore(P::boolValueInDictionary(d, QStringLiteral("getScore")));
    return a;
}

OLQesScorePtr OLGroupGameManager::parseQesScore(const QJsonObject& d)
{
    auto s = std::make_shared<OLQesScore>();
    s->rank = number(d, "rank");
    s->score = number(d, "score");
    return s;
}

OLQuestionPtr OLGroupGameManager::parseQuesionListInArray(const QJsonArray& list)
{
    auto q = std::make_shared<OLQuestion>();
    QList<OLBuddyPtr> users;
    QList<OLQesAnswerPtr> answers;
    for (const QJsonValue& v : list) {
        const QJsonObject e = v.toObject();
        const auto answer = object(e, "userAnswer");
        const auto user = object(e, "user");
        // Both parts are checked before either is appended. That keeps the lists parallel:
        // userAnswers[i] is the answer of users[i].
        if (!answer || !user)
            continue;
        answers.append(parseAnswerInDictionary(*answer));
        users.append(OLBuddy::parseUserInDictionary(*user));
    }
    q->setUsers(users);
    q->setUserAnswers(answers);
    return q;
}

OLQesRankPersonPtr OLGroupGameManager::parseRankPersonListInDict(const QJsonObject& d)
{
    auto r = std::make_shared<OLQesRankPerson>();
    // The own score is created even when the list is empty, so callers can use myScore without a
    // null test.
    r->myScore = std::make_shared<OLQesScore>();
    r->myScore->rank = number(d, "userRank");
    r->myScore->score = number(d, "userScore");
    for (const QJsonValue& v : array(d, "ranks").value_or(QJsonArray())) {
        const QJsonObject e = v.toObject();
        const auto user = object(e, "user");
        // Skipping before both appends keeps scoreList[i] and userList[i] about the same player.
        // Rank and score are read from the element itself, beside its "user".
        if (!user)
            continue;
        r->scoreList.append(parseQesScore(e));
        r->userList.append(OLBuddy::parseUserInDictionary(*user));
    }
    return r;
}

OLQesRankGroupPtr OLGroupGameManager::parseRankGroupListInDict(const QJsonObject& d)
{
    auto r = std::make_shared<OLQesRankGroup>();
    r->groupScore = std::make_shared<OLQesScore>();
    r->groupScore->rank = number(d, "groupRank");
    r->groupScore->score = number(d, "groupScore");
    if (const auto group = object(d, "group"))
        r->group = OLGroupManager::parseGroupInDictionary(*group);
    for (const QJsonValue& v : array(d, "ranks").value_or(QJsonArray())) {
        const QJsonObject e = v.toObject();
        const auto group = object(e, "group");
        // As with the players, an element without its group adds to neither list, so scoreList[i]
        // stays the score of groupList[i].
        if (!group)
            continue;
        r->scoreList.append(parseQesScore(e));
        r->groupList.append(OLGroupManager::parseGroupInDictionary(*group));
    }
    return r;
}

OLQesRankDevotePtr OLGroupGameManager::parseRankDevoteListInDict(const QJsonObject& d, const QString& ownUserId)
{
    auto r = std::make_shared<OLQesRankDevote>();
    r->myScore = std::make_shared<OLQesScore>();
    r->myScore->rank = number(d, "userRank");
    // An absent "userScore" arrives as INT32_MIN and becomes 0 here. The search below takes 0 as
    // not given, so a sent 0 is looked up in the list as well.
    r->myScore->score = std::max(number(d, "userScore"), 0);
    for (const QJsonValue& v : array(d, "devotes").value_or(QJsonArray())) {
        const QJsonObject e = v.toObject();
        const auto score = object(e, "score");
        const auto user = object(e, "user");
        // Here the numbers sit in a nested "score" object, unlike in the other rankings. The
        // lookup below uses one index for both lists, so they must grow together.
        if (!score || !user)
            continue;
        r->scoreList.append(parseQesScore(*score));
        r->userList.append(OLBuddy::parseUserInDictionary(*user));
    }
    // No own score in the reply: the own entry of the list gives it (the rank stays the reply's).
    if (r->myScore->score <= 0 && !ownUserId.isEmpty()) {
        for (qsizetype i = 0; i < r->userList.size(); ++i) {
            if (r->userList[i]->friendId() == ownUserId) {
                // A listed score the reply left out (INT32_MIN) keeps the own score at 0.
                r->myScore->score = std::max(r->scoreList[i]->score, 0);
                break;
            }
        }
    }
    return r;
}

OLQesRecordsPtr OLGroupGameManager::parseRecordsListInDict(const QJsonObject& d)
{
    auto r = std::make_shared<OLQesRecords>();
    for (const QJsonValue& v : array(d, "gua").value_or(QJsonArray())) {
        const QJsonObject e = v.toObject();
        if (!e.contains(QLatin1String("question")))
            continue;
        OLQuestionPtr q = parseSampleQuestionInDictionary(e.value(QLatin1String("question")));
        // Only a "question" that is null gets this far and is dropped; one of another non-object
        // kind gives a blank question, which stays in the list.
        if (!q)
            continue;
        // The turn's time stands beside the question, not inside it, so it is added after the
        // question is read.
        q->setThisTime(number64(e, "qTime"));
        if (const auto users = array(e, "users"))
            q->setUsers(players(*users));
        r->questionList.append(q);
    }
    return r;
}

OLQuestionPtr OLGroupGameManager::parseQesDetailInDict(const QJsonObject& d)
{
    const auto gua = object(d, "gua");
    if (!gua)
        return nullptr;
    const auto question = object(*gua, "question");
    if (!question)
        return nullptr;
    // *question is an object, so the result is not null and can be filled without a test.
    OLQuestionPtr q = parseSampleQuestionInDictionary(*question);
    if (const auto users = array(*gua, "users"))
        q->setUsers(players(*users));
    if (const auto answers = array(*gua, "answers")) {
        QList<OLQesAnswerPtr> list;
        // A null element gives no answer and is left out, so the list holds no null pointers.
        for (const QJsonValue& v : *answers)
            if (OLQesAnswerPtr a = parseAnswerInDictionary(v))
                list.append(a);
        q->setUserAnswers(list);
    }
    return q;
}

// ---- requests

void OLGroupGameManager::post(const QString& key, OLFormFields fields, const QString& what,
                              const OLAsyncCallback& callback, OnOk onOk)
{
    // `fields` is a copy, so callers pass only their own fields and the token is put before them.
    // It is read at sending, not when the manager is made.
    fields.prepend({QStringLiteral("token"), OLTokenOf(m_login)});
    OLLog(OLLogLevelInfo, QStringLiteral("开始异步%1.").arg(what));
    // Captured by value at sending. If the request leaves at generation 3 and reset() makes it 4
    // before the reply, 3 != 4 marks the reply stale.
    const quint64 generation = m_generation;
    const OLReplyErrors e = errors();
    OLError error;
    const bool sent = OLPostForm(this, key, fields, {}, [=, this](const OLFormReply& reply) {
        const OLReplyRead read = OLReadReply(reply, e);
        // Failures end here, so onOk sees only replies that were read successfully.
        if (!read.ok) {
            OLLog(OLLogLevelError, QStringLiteral("异步%1失败：%2 %3。").arg(what).arg(read.error.code()).arg(read.error.serverCode()));
            callback.invokeInMainThread(OLAsyncResult::failure(read.error));
            return;
        }
        OLLog(OLLogLevelInfo, QStringLiteral("异步%1成功.").arg(what));
        callback.invoke(onOk(read.json, generation != m_generation));
    }, e.code, &error);
    // The request did not go out; the callback is answered here with the error that OLPostForm
    // filled in.
    if (!sent)
        callback.invokeInMainThread(OLAsyncResult::failure(error));
}

void OLGroupGameManager::AsyncQesPreView(const OLGroupPtr& group, const OLAsyncCallback& callback, OLError*)
{
    // A null group still sends the request, with an empty id. The overview is then posted and
    // answered but stored in no group.
    const QString groupId = group ? group->Id() : QString();
    post(QStringLiteral("qas_prepare"), {{QStringLiteral("groupId"), groupId}}, QStringLiteral("获取群答题概况"), callback,
         [this, group](const QJsonObject& json, bool stale) {
             OLQuestionPtr q = parseQuestionInDictionary(json);
             if (!stale) {
                 // Stored before the event is posted, so a listener that looks at the group finds
                 // the new overview.
                 if (group)
                     group->setQasScore(q);
                 postQuizEvent(QVariant::fromValue(q));
             }
             return OLAsyncResult::success(QVariant::fromValue(q));
         });
}

// The group id is not sent; it is only noted on the question that comes back. The end time, local
// stamp and group id are all set before the question is stored and posted, so listeners get it
// complete. With kNextMarginMs at 500, a "next" of 10000 becomes 10500.
void OLGroupGameManager::AsyncQesGetQuestion(const QString& groupId, const OLAsyncCallback& callback, OLError*)
{
    post(QStringLiteral("qas_question"), {}, QStringLiteral("获取题目"), callback,
         [this, groupId](const QJsonObject& json, bool stale) {
             OLQuestionPtr q = parseQuestionInDictionary(json);
             // The local turn ends a little after the service's; a missing time stays missing.
             if (q->next() != P::kAbsentInt64)
                 q->setNext(q->next() + kNextMarginMs);
             q->setLocalCreateTime(m_clock->nowMs());
             q->setGroupId(groupId);
             if (!stale) {
                 m_lastQuestion = q;
                 postQuizEvent(QVariant::fromValue(q));
             }
             return OLAsyncResult::success(QVariant::fromValue(q));
         });
}

void OLGroupGameManager::AsyncQesAnswer(const QString& groupId, const QString& questionId, qint64 questtime,
                                        const QString& answer, const OLAsyncCallback& callback, OLError*)
{
    post(QStringLiteral("qas_answer"),
         {{QStringLiteral("groupId"), groupId},
          {QStringLiteral("time"), num(questtime)},
          {QStringLiteral("id"), questionId},
          {QStringLiteral("answer"), answer}},
         QStringLiteral("答题"), callback, [this](const QJsonObject& json, bool stale) {
             OLQesAnswerPtr a = parseAnswerInDictionary(json);
             if (!stale)
                 postQuizEvent(QVariant::fromValue(a));
             return OLAsyncResult::success(QVariant::fromValue(a));
         });
}

void OLGroupGameManager::AsyncQesGetFast(const QString& questionId, qint64 qTime, const OLAsyncCallback& callback,
                                         OLError*)
{
    // Changes no state and posts no event, so the mapper ignores staleness. A reply without "uas"
    // succeeds with empty lists.
    post(QStringLiteral("qas_fast"),
         {{QStringLiteral("id"), questionId}, {QStringLiteral("time"), num(qTime)}, {QStringLiteral("countNumber"), num(kFastCount)}},
         QStringLiteral("获取最快答题"), callback, [](const QJsonObject& json, bool) {
             return OLAsyncResult::success(
                 QVariant::fromValue(parseQuesionListInArray(array(json, "uas").value_or(QJsonArray()))));
         });
}

// ---- standings

void OLGroupGameManager::personPage(int first, int count, std::function<void(const OLAsyncResult&, bool)> done)
{
    // The stale flag that post() gives the mapper cannot travel on in an OLAsyncResult, so the
    // wrapped callback compares the generation again and hands it to `done` beside the result.
    // groupPage() does the same.
    const quint64 generation = m_generation;
    post(QStringLiteral("qas_urank"), {{QStringLiteral("firstNumber"), num(first)}, {QStringLiteral("countNumber"), num(count)}},
         QStringLiteral("获取个人排行"),
         OLAsyncCallback([this, done, generation](const OLAsyncResult& r) { done(r, generation != m_generation); }),
         [](const QJsonObject& json, bool) {
             return OLAsyncResult::success(QVariant::fromValue(parseRankPersonListInDict(json)));
         });
}

void OLGroupGameManager::groupPage(const QString& key, const QString& groupId, int first, int count,
                                   std::function<void(const OLAsyncResult&, bool)> done)
{
    const quint64 generation = m_generation;
    // Read at sending, so the members' ranking is searched for the user who asked, even if another
    // user's folder is open when the reply comes.
    const QString own = OLPersistentHelper::currentUserId();
    post(key,
         {{QStringLiteral("groupId"), groupId}, {QStringLiteral("firstNumber"), num(first)}, {QStringLiteral("countNumber"), num(count)}},
         QStringLiteral("获取群答题排行"),
         OLAsyncCallback([this, done, generation](const OLAsyncResult& r) { done(r, generation != m_generation); }),
         [key, own](const QJsonObject& json, bool) {
             // The key chooses both the request and the reader. Any key other than these two is
             // read as a list of answered questions, so a new kind of standing needs its own
             // branch here.
             if (key == QLatin1String("qas_grank"))
                 return OLAsyncResult::success(QVariant::fromValue(parseRankGroupListInDict(json)));
             if (key == QLatin1String("qas_devote"))
                 return OLAsyncResult::success(QVariant::fromValue(parseRankDevoteListInDict(json, own)));
             return OLAsyncResult::success(QVariant::fromValue(parseRecordsListInDict(json)));
         });
}

void OLGroupGameManager::AsyncGetQesRankPersonRefresh(const OLAsyncCallback& callback, OLError*)
{
    personPage(0, kPageCount, [callback](const OLAsyncResult& r, bool stale) {
        // Failures and stale pages are passed on as they came; a stale success thus answers the
        // page itself instead of the cached record.
        if (!r.successed() || stale)
            return callback.invoke(r);
        const OLQesRankPersonPtr page = r.result().value<OLQesRankPersonPtr>();
        // The page is copied into the cached record instead of replacing the pointer, so holders
        // of that record see the new standings.
        const OLQesRankPersonPtr cached = OLGroupGameList::getInstance()->getQesRankPerson();
        *cached = *page;
        callback.invoke(OLAsyncResult::success(QVariant::fromValue(cached)));
    });
}

void OLGroupGameManager::AsyncGetQesRankPersonMore(int count, const OLAsyncCallback& callback, OLError*)
{
    // The next page starts after the rows already cached: with 40 cached it asks from 40, and with
    // none from 0.
    const int first = int(OLGroupGameList::getInstance()->getQesRankPerson()->scoreList.size());
    personPage(first, count, [callback](const OLAsyncResult& r, bool stale) {
        if (r.successed() && !stale) {
            const OLQesRankPersonPtr page = r.result().value<OLQesRankPersonPtr>();
            const OLQesRankPersonPtr cached = OLGroupGameList::getInstance()->getQesRankPerson();
            // The own score is replaced by the newer one while the rows are appended, both lists
            // together so that they stay parallel. The callback gets only the new page; the full
            // list is in the cache.
            cached->myScore = page->myScore;
            cached->scoreList += page->scoreList;
            cached->userList += page->userList;
        }
        callback.invoke(r);
    });
}

void OLGroupGameManager::AsyncGetQesRankGroupRefresh(const QString& groupId, const OLAsyncCallback& callback, OLError*)
{
    groupPage(QStringLiteral("qas_grank"), groupId, 0, kPageCount, [groupId, callback](const OLAsyncResult& r, bool stale) {
        if (!r.successed() || stale)
            return callback.invoke(r);
        const OLQesRankGroupPtr page = r.result().value<OLQesRankGroupPtr>();
        const OLQesRankGroupPtr cached = OLGroupGameList::getInstance()->getGroupRank(groupId);
        cached->groupScore = page->groupScore;
        cached->groupList = page->groupList;
        cached->scoreList = page->scoreList;
        callback.invoke(OLAsyncResult::success(QVariant::fromValue(cached)));
    });
}

void OLGroupGameManager::AsyncGetQesRankGroupMore(const QString& groupId, int count, const OLAsyncCallback& callback, OLError*)
{
    // Counted from this group's cached record, so each group pages on its own.
    const int first = int(OLGroupGameList::getInstance()->getGroupRank(groupId)->groupList.size());
    groupPage(QStringLiteral("qas_grank"), groupId, first, count, [groupId, callback](const OLAsyncResult& r, bool stale) {
        if (r.successed() && !stale) {
            const OLQesRankGroupPtr page = r.result().value<OLQesRankGroupPtr>();
            const OLQesRankGroupPtr cached = OLGroupGameList::getInstance()->getGroupRank(groupId);
            cached->groupScore = page->groupScore;
            cached->groupList += page->groupList;
            cached->scoreList += page->scoreList;
        }
        callback.invoke(r);
    });
}

void OLGroupGameManager::AsyncGetQesRankDevoteRefresh(const QString& groupId, const OLAsyncCallback& callback, OLError*)
{
    // Asks for up to kDevoteCount members from 0 in one go, where the other standings ask for
    // kPageCount at a time.
    groupPage(QStringLiteral("qas_devote"), groupId, 0, kDevoteCount, [groupId, callback](const OLAsyncResult& r, bool stale) {
        if (!r.successed() || stale)
            return callback.invoke(r);
        const OLQesRankDevotePtr page = r.result().value<OLQesRankDevotePtr>();
        const OLQesRankDevotePtr cached = OLGroupGameList::getInstance()->getDevoteRank(groupId);
        *cached = *page;
        callback.invoke(OLAsyncResult::success(QVariant::fromValue(cached)));
    });
}

void OLGroupGameManager::AsyncGetQesRankDevoteMore(const QString& groupId, int, const OLAsyncCallback& callback, OLError* error)
{
    AsyncGetQesRankDevoteRefresh(groupId, callback, error);
}

void OLGroupGameManager::AsyncGetQesRecordRefresh(const QString& groupId, const OLAsyncCallback& callback, OLError*)
{
    groupPage(QStringLiteral("qas_garecords"), groupId, 0, kPageCount, [groupId, callback](const OLAsyncResult& r, bool stale) {
        if (!r.successed() || stale)
            return callback.invoke(r);
        const OLQesRecordsPtr page = r.result().value<OLQesRecordsPtr>();
        const OLQesRecordsPtr cached = OLGroupGameList::getInstance()->getQesRecord(groupId);
        // Replaces the questions, so a later AsyncGetQesRecordMore counts its start from this
        // first page again.
        cached->questionList = page->questionList;
        callback.invoke(OLAsyncResult::success(QVariant::fromValue(cached)));
    });
}

void OLGroupGameManager::AsyncGetQesRecordMore(const QString& groupId, int count, const OLAsyncCallback& callback, OLError*)
{
    const int first = int(OLGroupGameList::getInstance()->getQesRecord(groupId)->questionList.size());
    groupPage(QStringLiteral("qas_garecords"), groupId, first, count, [groupId, callback](const OLAsyncResult& r, bool stale) {
        if (r.successed() && !stale)
            OLGroupGameList::getInstance()->getQesRecord(groupId)->questionList +=
                r.result().value<OLQesRecordsPtr>()->questionList;
        callback.invoke(r);
    });
}

void OLGroupGameManager::AsyncGetQesDetail(const QString& groupId, const QString& qId, qint64 qTime,
                                           const OLAsyncCallback& callback, OLError*)
{
    post(QStringLiteral("qas_gadetail"),
         {{QStringLiteral("groupId"), groupId}, {QStringLiteral("qId"), qId}, {QStringLiteral("qTime"), num(qTime)}},
         QStringLiteral("获取答题详情"), callback, [groupId, qId, qTime](const QJsonObject& json, bool stale) {
             OLQuestionPtr q = parseQesDetailInDict(json);
             if (!q)
                 return failed();
             // The detail is cached under group, question and time together, the same three values
             // getQuestion() takes. A stale one is answered without being cached.
             if (!stale)
                 OLGroupGameList::getInstance()->setQuestion(groupId, qId, qTime, q);
             return OLAsyncResult::success(QVariant::fromValue(q));
         });
}
