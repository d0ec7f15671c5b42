/*
 * Builds the lottery configuration and the reward from the service's JSON objects. Both factories
 * read their fields as text through recordText and hand out a new shared record.
 */
#include "Manager/Model/OLLoginRecords.h"

#include "Utils/OLJsonParser.h"

namespace {
// The key is taken as Latin-1, so pass plain ASCII names.
QString recordText(const QJsonObject& json, const char* key)
{
    return OLJsonParser::stringValueInDictionary(json, QLatin1String(key));
}
} // namespace

std::shared_ptr<OLLotteryConfig> OLLotteryConfig::fromJson(const QJsonObject& json)
{
    auto c = std::make_shared<OLLotteryConfig>();
    c->m_lotId = recordText(json, "lotId");
    c->m_lotteryTitle = recordText(json, "lotteryTitle");
    c->m_lotteryGifts = recordText(json, "lotteryGifts");
    // The count goes through text: "12" gives 12, while empty text, "1.5" or a number beyond 64
    // bits makes toLongLong return 0.
    c->m_rewardCount = recordText(json, "rewardCount").toLongLong();
    c->m_lotteryHitWord1 = recordText(json, "lotteryHitWord1");
    c->m_lotteryHitWord2 = recordText(json, "lotteryHitWord2");
    c->m_lotteryMissWord1 = recordText(json, "lotteryMissWord1");
    c->m_lotteryMissWord2 = recordText(json, "lotteryMissWord2");
    c->m_adTitle = recordText(json, "adTitle");
    c->m_adImg = recordText(json, "adImg");
    return c;
}

std::shared_ptr<OLReward> OLReward::fromJson(const QJsonObject& json)
{
    auto r = std::make_shared<OLReward>();
    r->m_title = recordText(json, "title");
    r->m_pic = recordText(json, "pic");
    return r;
}
