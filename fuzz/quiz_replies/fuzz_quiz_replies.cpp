// Feeds outside bytes to every reader of the quiz manager, as the root of a reply and as the members the
// readers look into ("question", "uas", "gua"), and checks what must hold whatever arrives: the parallel lists
// of a ranking or a fastest-answer list have one length, and a question's wait stays within a day.
// Nothing may crash or hang.
#include "Manager/OLGroupGameManager.h"
#include "Utils/OLJsonParser.h"
#include "client_fuzz.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    olfuzz::startClientWithUser(argc, argv, QStringLiteral("42"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using M = OLGroupGameManager;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    OLJsonParser parser;
    parser.parse(bytes);
    const QJsonObject top = parser.dict();

    auto check = [](const OLQuestionPtr& q) {
        if (!q)
            return;
        if (q->waitMs() < 0 || q->waitMs() > OLQuestion::kMaxWaitMs || q->users().size() != q->userAnswers().size())
            std::abort();
    };
    const OLQuestionPtr overview = M::parseQuestionInDictionary(parser.value());
    if (overview && (overview->waitMs() < 0 || overview->waitMs() > OLQuestion::kMaxWaitMs))
        std::abort();
    M::parseSampleQuestionInDictionary(top.value(QLatin1String("question")));
    M::parseAnswerInDictionary(parser.value());
    M::parseQesScore(top);
    check(M::parseQuesionListInArray(parser.arrayValue(QStringLiteral("uas")).value_or(QJsonArray())));
    if (parser.value().isArray())
        check(M::parseQuesionListInArray(parser.value().toArray()));

    const OLQesRankPersonPtr person = M::parseRankPersonListInDict(top);
    const OLQesRankGroupPtr group = M::parseRankGroupListInDict(top);
    const OLQesRankDevotePtr devote = M::parseRankDevoteListInDict(top, QStringLiteral("42"));
    if (person->scoreList.size() != person->userList.size() || group->scoreList.size() != group->groupList.size() ||
        devote->scoreList.size() != devote->userList.size() || devote->myScore->score < 0)
        std::abort();
    const OLQesRecordsPtr records = M::parseRecordsListInDict(top);
    for (const OLQuestionPtr& q : records->questionList)
        if (!q)
            std::abort();
    if (const OLQuestionPtr detail = M::parseQesDetailInDict(top))
        for (const OLQesAnswerPtr& a : detail->userAnswers())
            if (!a)
                std::abort();
    return 0;
}
