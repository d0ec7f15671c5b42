#include "Base/OLError.h"

OLError::OLError(QString domain, qint64 code, QVariantMap userInfo)
    : m_domain(std::move(domain)), m_code(code), m_userInfo(std::move(userInfo))
{
}

QString OLError::message() const
{
    return m_userInfo.value(QLatin1String(OLErrorMessageKey)).toString();
}

QString OLError::serverCode() const
{
    return m_userInfo.value(QLatin1String(OLErrorServerCodeKey)).toString();
}

QString OLError::textForCode(qint64 code)
{
    if (code % 100000 == 0)
        return OL_TEXT_NETWORK_UNREACHABLE;
    return QStringLiteral("未知错误:%1").arg(code);
}

QString OLError::getDescription() const
{
    if (isNull())
        return {};
    const QString msg = message();
    const QString server = serverCode();
    // Server codes such as "ERROR_00304" come with fixed texts that the screens show; any other non-empty
    // server code carries a message meant for developers, so the user gets the code's own text instead.
    if (!msg.isEmpty() && (server.isEmpty() || server.startsWith(QLatin1String("ERROR_"))))
        return msg;
    return textForCode(m_code);
}

OLError OLMakeError(qint64 code, const QString& serverCode, const QString& message)
{
    QVariantMap info;
    info.insert(QLatin1String(OLErrorMessageKey), message.isNull() ? QStringLiteral("") : message);
    info.insert(QLatin1String(OLErrorServerCodeKey), serverCode.isNull() ? QStringLiteral("") : serverCode);
    return OLError(QLatin1String(OLErrorDomain), code, std::move(info));
}
