#include "Manager/Model/OLLoginRecords.h"

#include "Utils/OLJsonParser.h"

namespace {
QString text(const QJsonObject& json, const char* key)
{
    return OLJsonParser::stringValueInDictionary(json, QLatin1String(key));
}
} // namespace

std::shared_ptr<OLLotteryConfig> OLLotteryConfig::fromJson(const QJsonObject& json)
{
    auto c = std::make_shared<OLLotteryConfig>();
    c->m_lotId = text(json, "lotId");
    c->m_lotteryTitle = text(json, "lotteryTitle");
    c->m_lotteryGifts = text(json, "lotteryGifts");
    c->m_rewardCount = text(json, "rewardCount").toLongLong();
    c->m_lotteryHitWord1 = text(json, "lotteryHitWord1");
    c->m_lotteryHitWord2 = text(json, "lotteryHitWord2");
    c->m_lotteryMissWord1 = text(json, "lotteryMissWord1");
    c->m_lotteryMissWord2 = text(json, "lotteryMissWord2");
    c->m_adTitle = text(json, "adTitle");
    c->m_adImg = text(json, "adImg");
    return c;
}

std::shared_ptr<OLReward> OLReward::fromJson(const QJsonObject& json)
{
    auto r = std::make_shared<OLReward>();
    r->m_title = text(json, "title");
    r->m_pic = text(json, "pic");
    return r;
}
