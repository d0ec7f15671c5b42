/*
 * Builds accounts for a passport login and archives the part of an account that is stored: login
 * type, passport and open id. The random code and the picture code stay out of the archive along
 * with the secrets.
 */
#include "Manager/Model/OLLoginAccount.h"

#include "Utils/OLKeyedArchiver.h"

OLLoginAccountPtr OLLoginAccount::initWithPassport(const QString& passport, const QString& password)
{
    auto account = std::make_shared<OLLoginAccount>();
    account->setLoginType(OLLoginTypePassport);
    account->setPassport(passport);
    account->setPassword(password);
    account->setRandomCode(QStringLiteral(""));
    account->setPictureCode(QStringLiteral(""));
    return account;
}

void OLLoginAccount::encodeWithCoder(OLArchiveWriter& coder) const
{
    coder.encodeInt(QStringLiteral("login_type"), m_loginType);
    coder.encodeString(QStringLiteral("passport"), m_passport);
    coder.encodeString(QStringLiteral("open_id"), m_openId);
}

// Assigns three members and leaves the others as they were, so decode into a new account unless
// old credentials should stay.
void OLLoginAccount::initWithCoder(const OLArchiveReader& coder)
{
    m_loginType = coder.decodeInt(QStringLiteral("login_type"), OLLoginTypePassport);
    m_passport = coder.decodeString(QStringLiteral("passport"));
    m_openId = coder.decodeString(QStringLiteral("open_id"));
}
