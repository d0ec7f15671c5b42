#include "Manager/Model/OLBuddy.h"

#include <QJsonValue>

bool OLBuddy::mergeWithDictionary(const QJsonObject& json)
{
    bool changed = false;
    auto text = [&](const char* key, QString& field) {
        const QJsonValue v = json.value(QLatin1String(key));
        QString s;
        if (v.isString())
            s = v.toString();
        else if (v.isDouble())
            s = QString::number(v.toInteger());
        else
            return;
        if (field != s) {
            field = s;
            changed = true;
        }
    };
    auto number = [&](const char* key, int& field, auto convert) {
        const QJsonValue v = json.value(QLatin1String(key));
        if (!v.isDouble() && !v.isString())
            return;
        const int n = convert(v.isDouble() ? v.toInteger() : v.toString().toLongLong());
        if (field != n) {
            field = n;
            changed = true;
        }
    };
    text("userId", m_friendId);
    text("mobileNo", m_mobile);
    text("realName", m_name);
    text("pinyin", m_namePinyin);
    text("alias", m_alias);
    text("picUrl", m_portrait);
    text("areaCode", m_areaCode);
    text("sign", m_signature);
    number("gender", m_gender, [](qint64 g) { return g == 1 ? 1 : g == 0 ? 0 : -1; });
    number("accomplishmentDegree", m_accomplishmentDegree, [](qint64 d) { return int(d); });
    return changed;
}
