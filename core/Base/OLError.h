#pragma once
// The library error: one error domain, a code (each operation owns a multiple of 1000000), the server's code
// text and the message. A default-constructed OLError is "no error" (isNull()).
#include <QString>
#include <QVariantMap>

inline constexpr const char* OLErrorDomain = "ol.error.domain";
inline constexpr const char* OLErrorMessageKey = "ol.key.error";
inline constexpr const char* OLErrorServerCodeKey = "ol.key.server.errorcode";

// The code of a failed HTTP exchange and its fixed text.
inline constexpr qint64 OLErrorCodeNetwork = 1000000;
#define OL_TEXT_NETWORK_UNREACHABLE QStringLiteral("网络无法连接，请稍后再试")

class OLError
{
public:
    OLError() = default;
    OLError(QString domain, qint64 code, QVariantMap userInfo);

    bool isNull() const { return m_domain.isEmpty(); }
    explicit operator bool() const { return !isNull(); }

    QString domain() const { return m_domain; }
    qint64 code() const { return m_code; }
    QVariantMap userInfo() const { return m_userInfo; }

    // The message ("ol.key.error") and the server's code text ("ol.key.server.errorcode"); empty when absent.
    QString message() const;
    QString serverCode() const;

    // The text a screen shows (category NSError(OLError)):
    // - the message, when it is not empty and the server code is empty or begins with "ERROR_";
    // - otherwise the code's own text: "网络无法连接，请稍后再试" for a multiple of 100000, else "未知错误:<code>".
    // A null error gives a null text.
    QString getDescription() const;

    // The code's own text (see getDescription).
    static QString textForCode(qint64 code);

    bool operator==(const OLError& other) const = default;

private:
    QString m_domain;
    qint64 m_code = 0;
    QVariantMap m_userInfo;
};

// Builds a library error; a null server code or message is stored as the empty text.
OLError OLMakeError(qint64 code, const QString& serverCode, const QString& message);

// Fills *error when error is not null (the `error:` out-parameter of operations).
inline void OLSetError(OLError* error, const OLError& value)
{
    if (error)
        *error = value;
}
