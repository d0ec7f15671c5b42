// The quiz records' readers with their absent values, the wait of a question, the rank and record readers, and
// the quiz cache.
#include "Manager/Model/OLBuddy.h"
#include "Manager/OLGroupGameManager.h"
#include "Utils/OLJsonParser.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

using M = OLGroupGameManager;
// Anything but a JSON object, broken text included, gives an empty object here.
QJsonObject obj(const char* json) { return QJsonDocument::fromJson(QByteArray(json)).object(); }

TEST(QuizReaders, QuestionTypeTitleJoinAndOptions)
{
    struct Case {
        const char* name;
        const char* json;
        int type;
        // nullptr where no title is expected. QString compares null and empty as equal, so this
        // check does not tell the two apart.
        const char* title;
        QStringList options; // option=content
    };
    // The member qs is a string that itself holds JSON, hence the escaped quotes; a real array
    // there gives no options. Types 2 and 3 are kept, while 1, 4 and a missing type read as -1. In
    // the last case QJsonObject orders its keys, so A is taken before B although B is written
    // first, the 7 is skipped and the number 3 becomes the text 3.
    const Case cases[] = {
        {"choice, title and content joined", R"({"type":2,"title":"T","content":"C","qs":"[{\"A\":\"x\"},{\"B\":\"y\"}]"})", 2,
         "T\nC", {"A=x", "B=y"}},
        {"phrase, content only gives the title", R"({"type":3,"content":"C"})", 3, "C", {}},
        {"empty content keeps the title", R"({"type":1,"title":"T","content":""})", -1, "T", {}},
        {"missing type", R"({"title":"T"})", -1, "T", {}},
        {"type 4", R"({"type":4})", -1, nullptr, {}},
        {"qs as an array, not text", R"({"type":2,"qs":[{"A":"x"}]})", 2, nullptr, {}},
        {"qs not JSON", R"({"type":2,"qs":"[{"})", 2, nullptr, {}},
        {"qs no array of objects", R"({"type":2,"qs":"[1,\"a\",[],{}]"})", 2, nullptr, {}},
        {"several members: the first by name", R"({"type":2,"qs":"[{\"B\":\"y\",\"A\":\"x\"},7,{\"C\":3}]"})", 2, nullptr,
         {"A=x", "C=3"}},
    };
    for (const Case& c : cases) {
        const OLQuestionPtr q = M::parseSampleQuestionInDictionary(obj(c.json));
        ASSERT_TRUE(q) << c.name;
        EXPECT_EQ(q->type(), c.type) << c.name;
        EXPECT_EQ(q->title(), c.title ? QString::fromUtf8(c.title) : QString()) << c.name;
        QStringList options;
        // Flattening each item to option=content lets one list comparison check the count, the
        // order and both values.
        for (const OLQuestionItemPtr& i : q->items())
            options << i->option() + QLatin1Char('=') + i->content();
        EXPECT_EQ(options, c.options) << c.name;
    }
    // The content keeps its own value after the join.
    EXPECT_EQ(M::parseSampleQuestionInDictionary(obj(R"({"title":"T","content":"C"})"))->content(), "C");
    // A value that is no object gives a null pointer, whereas an empty object would give a
    // question with absent values.
    EXPECT_FALSE(M::parseSampleQuestionInDictionary(QJsonValue()));
}

TEST(QuizReaders, OverviewAndAnswerAbsentValues)
{
    const OLQuestionPtr full = M::parseQuestionInDictionary(obj(
        R"({"groupScore":30,"groupRank":2,"groupCount":5,"userCount":9,"this":1000,"next":61000,"current":1500,
            "question":{"id":9,"type":2,"title":"T"},"nextQuestion":{"id":10,"type":3}})"));
    EXPECT_EQ(full->groupScore(), 30);
    EXPECT_EQ(full->groupRank(), 2);
    EXPECT_EQ(full->thisTime(), 1000);
    // The id comes from the nested question object, while the scores and times come from the outer
    // one.
    EXPECT_EQ(full->Id(), "9");
    ASSERT_TRUE(full->nextQuestion());
    EXPECT_EQ(full->nextQuestion()->Id(), "10");

    // An empty object is still read member by member, so each missing number becomes the absent
    // constant. The text value further down is no object: the result is still a question, but its
    // numbers stay 0 and its id null. Callers therefore can't take 0 and absent as the same state.
    const OLQuestionPtr sparse = M::parseQuestionInDictionary(QJsonObject());
    EXPECT_EQ(sparse->groupRank(), OLJsonParser::kAbsentInt);
    EXPECT_EQ(sparse->next(), OLJsonParser::kAbsentInt64);
    EXPECT_FALSE(sparse->nextQuestion());
    const OLQuestionPtr text = M::parseQuestionInDictionary(QJsonValue(QStringLiteral("x")));
    EXPECT_EQ(text->groupRank(), 0);
    EXPECT_EQ(text->next(), 0);
    EXPECT_TRUE(text->Id().isNull());

    // A numeric 1 in isRight next to a false right gives a wrong answer, and qTime is accepted as
    // text. The missing groupScore reads as the absent constant, not as 0.
    const OLQesAnswerPtr a = M::parseAnswerInDictionary(obj(R"({"isRight":1,"right":false,"userScore":10,"qTime":"77"})"));
    EXPECT_FALSE(a->isRight());
    EXPECT_FALSE(a->getScore());
    EXPECT_EQ(a->userScore(), 10);
    EXPECT_EQ(a->groupScore(), OLJsonParser::kAbsentInt);
    EXPECT_EQ(a->qTime(), 77);
    EXPECT_TRUE(M::parseAnswerInDictionary(obj(R"({"getScore":true})"))->getScore());
    // Unlike the overview reader, this one returns a null pointer for a value that is no object.
    EXPECT_FALSE(M::parseAnswerInDictionary(QJsonValue::Null));
}

TEST(QuizReaders, WaitIsZeroForMissingTimesAndAtMostADay)
{
    constexpr qint64 kAbsent = OLJsonParser::kAbsentInt64;
    struct Case {
        qint64 next, current, wait;
    };
    // The wait is next minus current: 61500 - 1500 = 60000 ms. A missing time on either side gives
    // 0 and so does a next that has already passed, as 1000 - 5000 is negative. INT64_MAX stands
    // for a far too late time and is cut to the cap.
    const Case cases[] = {
        {61'500, 1'500, 60'000},     {kAbsent, 1'500, 0}, {61'500, kAbsent, 0}, {kAbsent, kAbsent, 0},
        {1'000, 5'000, 0},           {INT64_MAX, 0, OLQuestion::kMaxWaitMs},    {0, 0, 0},
    };
    for (const Case& c : cases) {
        OLQuestion q;
        q.setNext(c.next);
        q.setCurrent(c.current);
        EXPECT_EQ(q.waitMs(), c.wait) << c.next << " " << c.current;
    }
}

TEST(QuizReaders, RankingsKeepTheirListsParallel)
{
    // The second element has no user and the last is no object, so both are left out of the two
    // lists together. Index 1 therefore holds user 42 with score 40 in both; dropping only the
    // user would pair 42 with the score 50.
    const OLQesRankPersonPtr person = M::parseRankPersonListInDict(obj(
        R"({"userRank":3,"userScore":40,"ranks":[{"rank":1,"score":90,"user":{"userId":5}},{"rank":2,"score":50},
            {"rank":3,"score":40,"user":{"userId":"42"}}, 7]})"));
    EXPECT_EQ(person->myScore->rank, 3);
    // The sizes are asserted because the lines below index into the lists, and a shorter list
    // would be read out of range.
    ASSERT_EQ(person->userList.size(), 2);
    ASSERT_EQ(person->scoreList.size(), 2);
    EXPECT_EQ(person->userList[1]->friendId(), "42");
    EXPECT_EQ(person->scoreList[1]->score, 40);

    // The same rule for groups: the second rank carries no group, so its score is dropped with it.
    const OLQesRankGroupPtr group = M::parseRankGroupListInDict(
        obj(R"({"groupRank":1,"groupScore":30,"group":{"id":7},"ranks":[{"rank":1,"score":30,"group":{"id":7}},{"rank":2}]})"));
    ASSERT_TRUE(group->group);
    EXPECT_EQ(group->groupScore->score, 30);
    ASSERT_EQ(group->groupList.size(), 1);
    EXPECT_EQ(group->scoreList.size(), 1);

    // Devotion: a negative own score reads 0 and the own entry fills it; a positive one stays; an element whose
    // score is no object is left out.
    struct Case {
        const char* name;
        const char* json;
        int ownScore;
        int entries;
    };
    // In the first case -5 reads as 0, then the entry of user 42 supplies 12. An own entry without
    // a score leaves the 0 but still counts as an entry. A positive 8 is not replaced by the
    // listed 12.
    const Case cases[] = {
        {"negative, own entry third", R"({"userRank":3,"userScore":-5,"devotes":[{"score":{"rank":1,"score":30},"user":{"userId":1}},
            {"score":{"rank":2,"score":20},"user":{"userId":2}},{"score":{"rank":3,"score":12},"user":{"userId":42}}]})", 12, 3},
        {"negative, not listed", R"({"userScore":-5,"devotes":[]})", 0, 0},
        {"positive stays", R"({"userScore":8,"devotes":[{"score":{"rank":1,"score":12},"user":{"userId":42}}]})", 8, 1},
        {"own entry without its score", R"({"userScore":-5,"devotes":[{"score":{"rank":1},"user":{"userId":42}}]})", 0, 1},
        {"score no object", R"({"userScore":0,"devotes":[{"score":12,"user":{"userId":42}},{"user":{"userId":42}}]})", 0, 0},
    };
    for (const Case& c : cases) {
        // The second argument is the user's own id, by which the reader finds the own entry among
        // the devotes.
        const OLQesRankDevotePtr d = M::parseRankDevoteListInDict(obj(c.json), QStringLiteral("42"));
        EXPECT_EQ(d->myScore->score, c.ownScore) << c.name;
        EXPECT_EQ(d->userList.size(), c.entries) << c.name;
        EXPECT_EQ(d->scoreList.size(), c.entries) << c.name;
    }
    EXPECT_EQ(M::parseRankDevoteListInDict(obj(cases[0].json), QStringLiteral("42"))->myScore->rank, 3);
}

TEST(QuizReaders, RecordsDetailAndFastestAnswers)
{
    // The second record has no question and is dropped, so index 1 is question 3. A record's qTime
    // is stored as the question's thisTime, and missing users give an empty list.
    const OLQesRecordsPtr records = M::parseRecordsListInDict(obj(
        R"({"gua":[{"question":{"id":1},"qTime":100,"users":[{"userId":5},{"userId":6}]},{"qTime":200},
                   {"question":{"id":3},"qTime":300}]})"));
    ASSERT_EQ(records->questionList.size(), 2);
    EXPECT_EQ(records->questionList[0]->thisTime(), 100);
    EXPECT_EQ(records->questionList[0]->users().size(), 2);
    EXPECT_TRUE(records->questionList[1]->users().isEmpty());

    // The detail needs a question inside gua: one without it, or a question beside it, gives a
    // null pointer.
    EXPECT_FALSE(M::parseQesDetailInDict(obj(R"({"gua":{"users":[]}})")));
    EXPECT_FALSE(M::parseQesDetailInDict(obj(R"({"question":{"id":1}})")));
    const OLQuestionPtr detail = M::parseQesDetailInDict(obj(
        R"({"gua":{"question":{"id":1,"answer":"B"},"users":[{"userId":5}],"answers":[{"answer":"B","getScore":1},null]}})"));
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->answer(), "B");
    EXPECT_EQ(detail->users().size(), 1);
    // The null among the answers is skipped, which leaves one.
    EXPECT_EQ(detail->userAnswers().size(), 1);

    // Only an element with both user and userAnswer counts, which keeps the two lists parallel: of
    // three elements the first alone qualifies. An empty array still returns a question, with
    // empty lists.
    const OLQuestionPtr fast = M::parseQuesionListInArray(QJsonDocument::fromJson(
        R"([{"user":{"userId":5},"userAnswer":{"answer":"A"}},{"userAnswer":{"answer":"B"}},{"user":{"userId":7}}])").array());
    ASSERT_EQ(fast->users().size(), 1);
    ASSERT_EQ(fast->userAnswers().size(), 1);
    EXPECT_EQ(fast->userAnswers()[0]->answer(), "A");
    EXPECT_TRUE(M::parseQuesionListInArray(QJsonArray())->users().isEmpty());
}

TEST(QuizCache, KeysFirstRequestsAndClearing)
{
    // The instance is shared by the whole process, so whatever a test puts in stays until clear()
    // is called.
    OLGroupGameList& cache = *OLGroupGameList::getInstance();
    EXPECT_EQ(OLGroupGameList::questionKey(QStringLiteral("7"), QStringLiteral("9"), 1000), "g7_q9_t1000");
    auto q = std::make_shared<OLQuestion>();
    cache.setQuestion(QStringLiteral("7"), QStringLiteral("9"), 1000, q);
    EXPECT_EQ(cache.getQuestion(QStringLiteral("7"), QStringLiteral("9"), 1000), q);
    // The time is part of the key, so the same question one millisecond later is a different
    // entry.
    EXPECT_FALSE(cache.getQuestion(QStringLiteral("7"), QStringLiteral("9"), 1001));

    // The first request for a group creates an empty record, without group or score, and later
    // requests for that group return the same object.
    const OLQesRankGroupPtr first = cache.getGroupRank(QStringLiteral("7"));
    EXPECT_FALSE(first->group);
    EXPECT_FALSE(first->groupScore);
    EXPECT_EQ(cache.getGroupRank(QStringLiteral("7")), first);
    EXPECT_NE(cache.getGroupRank(QStringLiteral("8")), first);

    const OLQesRankPersonPtr person = cache.getQesRankPerson();
    person->userList << std::make_shared<OLBuddy>();
    cache.clear();
    // clear() empties the personal ranking in place, so a pointer taken earlier still refers to
    // the cached object. Group rankings are dropped instead, and the next request makes a new one.
    // As first still holds the old record, its address can't be reused and the comparison below is
    // meaningful.
    EXPECT_EQ(cache.getQesRankPerson(), person);
    EXPECT_TRUE(person->userList.isEmpty());
    EXPECT_FALSE(cache.getQuestion(QStringLiteral("7"), QStringLiteral("9"), 1000));
    EXPECT_NE(cache.getGroupRank(QStringLiteral("7")), first);
}

} // namespace
