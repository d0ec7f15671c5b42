/*
 * Decides whether an address may carry secrets, and copies the shared user fields from JSON into a
 * buddy record.
 */
#include "Manager/OLDiscoverySupport.h"

#include "Base/OLEventHandler.h"
#include "Manager/OLLoginState.h"
#include "Manager/Model/OLBuddy.h"
#include "Utils/OLJsonParser.h"
#include "Utils/OLLibUtils.h"

#include <QHostAddress>

bool OLIsSafeForSecrets(const QUrl& address)
{
    if (!address.isValid() || address.host().isEmpty())
        return false;
    if (address.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0)
        return true;
    if (address.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress host(address.host());
    return !host.isNull() && host.isLoopback();
}

void OLFillBuddyFromUserObject(OLBuddy& b, const QJsonObject& o)
{
    const auto text = [&o](const char* key) { return OLJsonParser::stringValueInDictionary(o, QLatin1String(key)); };
    b.setName(text("realName"));
    b.setNamePinyin(text("pinyin"));
    b.setGender(OLLibUtils::convertGender(OLJsonParser::intValueInDictionary(o, QStringLiteral("gender"))));
    b.setPortraitsFrom(text("picUrl"));
    b.setSignature(text("sign"));
    b.setBirthYear(text("age"));
}
