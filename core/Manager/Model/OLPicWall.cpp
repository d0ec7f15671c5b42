/*
 * Builds a picture record from JSON, taking numbers sent either as numbers or as decimal text.
 */
#include "Manager/Model/OLPicWall.h"

#include <QJsonValue>

std::shared_ptr<OLPicWall> OLPicWall::fromJson(const QJsonObject& json)
{
    auto number = [&json](const char* key) -> qint64 {
        const QJsonValue v = json.value(QLatin1String(key));
        // 42 and "42" both give 42; an absent key or unreadable text gives 0.
        return v.isDouble() ? v.toInteger() : v.toString().toLongLong();
    };
    auto p = std::make_shared<OLPicWall>();
    p->m_id = number("id");
    p->m_url = json.value(QLatin1String("url")).toString();
    p->m_index = int(number("index"));
    p->m_createAt = number("createAt");
    return p;
}
