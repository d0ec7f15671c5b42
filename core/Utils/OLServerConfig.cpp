/*
 * Answers addresses, texts, switches and limits from the JSON values in m_config, with some
 * addresses taken from the app's own information. Most getters read through stringValue; switches
 * go through plainValue first, which unwraps a nested value. The session's configuration is shared
 * as a bare atomic pointer that nothing here deletes, so whoever sets it must keep the object
 * alive while readers may hold it.
 */
#include "Utils/OLServerConfig.h"

#include "Utils/OLAppInfo.h"
#include "Utils/OLJsonParser.h"

#include <QUrl>

#include <atomic>

namespace {

bool hasScheme(const QString& address)
{
    return address.startsWith(QLatin1String("http:"), Qt::CaseInsensitive)
           || address.startsWith(QLatin1String("https:"), Qt::CaseInsensitive);
}

QString giftAddress(const char* path)
{
    const QString base = OLAppInfo::stringValue(OLAppInfoGiftApiBaseAddress);
    // Without a base the result is null, so callers never get a bare path that looks like an
    // address.
    return base.isEmpty() ? QString() : base + QLatin1String(path);
}

} // namespace

QString OLServerConfig::configAddress() { return OLAppInfo::stringValue(OLAppInfoConfigAddress); }

namespace {
std::atomic<const OLServerConfig*> g_sessionConfig{nullptr};
} // namespace

// Acquire here pairs with release in setSession: a thread that sees the pointer also sees
// everything written to the object before it was published. Later changes to the object are not
// covered.
const OLServerConfig* OLServerConfig::ofSession() { return g_sessionConfig.load(std::memory_order_acquire); }

void OLServerConfig::setSession(const OLServerConfig* config) { g_sessionConfig.store(config, std::memory_order_release); }

QString OLServerConfig::stringValue(const QString& key) const { return OLJsonParser::textOf(m_config.value(key)); }

QJsonValue OLServerConfig::plainValue(const QString& key) const
{
    const QJsonValue v = m_config.value(key);
    // An entry like {"value": "1"} yields "1"; an object without that member, or a plain entry,
    // comes back as it is.
    if (v.isObject() && v.toObject().contains(QLatin1String("value")))
        return v.toObject().value(QLatin1String("value"));
    return v;
}

QString OLServerConfig::getHttpAddrByKey(const QString& key) const
{
    const QString host = stringValue(QStringLiteral("http-server"));
    const QString path = stringValue(key);
    if (host.isEmpty() || path.isEmpty())
        return {};
    // A host that names a scheme keeps it. Nothing is put between host and path, so the slash has
    // to come from one of them.
    return (host.contains(QLatin1String("://")) ? host : QStringLiteral("http://") + host) + path;
}

const QList<QPair<QString, QString>>& OLServerConfig::endpointTable()
{
    // Built once, on the first call, by expanding the endpoint list with a macro that turns each
    // row into a pair of getter name and key. A row added to that list appears here by itself.
    static const QList<QPair<QString, QString>> table = {
#define OL_SERVER_CONFIG_ROW(getter, key) {QStringLiteral(#getter), QStringLiteral(key)},
        OL_SERVER_CONFIG_ENDPOINTS(OL_SERVER_CONFIG_ROW)
#undef OL_SERVER_CONFIG_ROW
    };
    return table;
}

QString OLServerConfig::sendGiftUrl() { return giftAddress("/1.0/gift/send.json"); }
QString OLServerConfig::getSendGiftListUrl() { return giftAddress("/1.0/gift/sendlist.json"); }
QString OLServerConfig::deleteGiftUrl() { return giftAddress("/1.0/gift/delete.json"); }
QString OLServerConfig::getRecommendGiftListUrl() { return giftAddress("/1.0/gift/rcmgifts.json"); }
QString OLServerConfig::getTurnGiftListUrl() { return giftAddress("/1.0/gift/optgifts.json"); }

QString OLServerConfig::sipServer() const
{
    const QString sipCore = OLAppInfo::stringValue(OLAppInfoSipCore);
    // The app's own SIP server wins only when the configuration address contains "dev" and that
    // server is set.
    if (configAddress().contains(QLatin1String("dev")) && !sipCore.isEmpty())
        return sipCore;
    return stringValue(QStringLiteral("sip-server"));
}

QString OLServerConfig::feedbackUrl(const QString& token) const
{
    const QString page = stringValue(QStringLiteral("Feedback"));
    if (page.isNull())
        return {};
    // Encoding the token keeps an "&" or "=" in it from breaking the query. Filling both markers
    // in one call keeps percent escapes in the page from being taken for markers.
    return QStringLiteral("%1?token=%2").arg(page, QString::fromLatin1(QUrl::toPercentEncoding(token)));
}

QString OLServerConfig::helpUrl() const { return stringValue(QStringLiteral("Help")); }

QString OLServerConfig::resetPasswordUrl() const
{
    const QString v = stringValue(QStringLiteral("ResetPwd"));
    // Turns null into an empty text, so callers can count on a text that is not null.
    return v.isNull() ? QStringLiteral("") : v;
}

QString OLServerConfig::serviceTerms() const
{
    const QString v = stringValue(QStringLiteral("legal"));
    return v.isEmpty() ? OLAppInfo::stringValue(OLAppInfoServiceTermsAddress) : v;
}

QString OLServerConfig::smsInviteUrl() const { return stringValue(QStringLiteral("SMS_INVITE_MSG")); }

QString OLServerConfig::getInvitationContent() const
{
    return QStringLiteral("最近忙什么呢？咱们家都在托维玛发照片呢，上来找我们吧。下载链接：%1").arg(smsInviteUrl());
}

QString OLServerConfig::velotaTeam() const { return stringValue(QStringLiteral("velotateam")); }
QString OLServerConfig::groupWenxinInviteUrl() const { return stringValue(QStringLiteral("h5_group_detail")); }
QString OLServerConfig::groupQuestionH5Url() const { return stringValue(QStringLiteral("qas_gashare")); }
QString OLServerConfig::getBabySeason3Url() const { return stringValue(QStringLiteral("baby_top")); }
QString OLServerConfig::getWebDidiUrl() const { return stringValue(QStringLiteral("h5_babydidi")); }
QString OLServerConfig::getChatTabName() const { return stringValue(QStringLiteral("local_tab_name")); }
QString OLServerConfig::headADConfig() const { return OLJsonParser::textOf(plainValue(QStringLiteral("share_headpic_control"))); }
QString OLServerConfig::serviceList() const { return stringValue(QStringLiteral("DEFAULT_USER_MOBILE")); }
QString OLServerConfig::serviceTeamList() const { return stringValue(QStringLiteral("addmobiles")); }

bool OLServerConfig::showOnlineStatus() const
{
    const QString v = OLJsonParser::textOf(plainValue(QStringLiteral("ShowOnlineStatus")));
    // toLongLong gives 0 for text that is no number, so "true" needs its own test. "1" and "TRUE"
    // switch it on; "0", "yes" and a missing entry do not.
    return v.toLongLong() != 0 || v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

bool OLServerConfig::DisableWeiboRecommend() const
{
    const QString v = OLJsonParser::textOf(plainValue(QStringLiteral("DisableWeiboRecommend")));
    return v.toLongLong() != 0 || v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

qint32 OLServerConfig::groupCreateScore() const
{
    // A missing entry, or text that is not a whole number, gives 0.
    return stringValue(QStringLiteral("create_group_score")).trimmed().toInt();
}

qint64 OLServerConfig::flowerCountPerDay() const
{
    return stringValue(QStringLiteral("flowerCountPerDay")).trimmed().toLongLong();
}

qint64 OLServerConfig::flowerCountOneUser() const
{
    return stringValue(QStringLiteral("flowerCountOneUser")).trimmed().toLongLong();
}

// Resolves a portrait in steps: a full address is used directly, other text is looked up as a
// configuration key, and a failed lookup falls back to the default picture for the gender. The
// size then picks a variant of the file.
QString OLServerConfig::getPortrait(const QString& portrait, int gender, int size) const
{
    QString address;
    if (hasScheme(portrait)) {
        address = portrait;
    } else {
        QString value = portrait.isEmpty() ? QString() : stringValue(portrait);
        if (value.isEmpty()) {
            const char* key = gender == 1 ? "PortraitMale" : gender == 0 ? "PortraitFemale" : "PortraitDefault";
            value = stringValue(QLatin1String(key));
        }
        if (value.isEmpty())
            return {};
        // A configured value may be a full address or a path below "PortraitsUrl".
        address = hasScheme(value) ? value : stringValue(QStringLiteral("PortraitsUrl")) + value;
    }
    static const char* suffixes[] = {nullptr, "_tel_b", "_tel_m", "_tel_s"};
    // Sizes 1 to 3 index the suffixes; the null at 0 is never read. Only the last "_src" is
    // replaced, so "a_src.jpg" at size 2 becomes "a_tel_m.jpg". Other sizes, and addresses without
    // "_src", stay unchanged.
    if (size >= 1 && size <= 3) {
        const qsizetype at = address.lastIndexOf(QLatin1String("_src"));
        if (at >= 0)
            address.replace(at, 4, QLatin1String(suffixes[size]));
    }
    return address;
}
