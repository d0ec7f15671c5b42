#pragma once
// The account a login is made with: login type, passport and the credentials of that type.
// Secrets (the password, an outside service's access token) are never archived: the login manager
// keeps them in the keychain layer and fills them back in when it loads the stored account.
#include <QString>
#include <memory>

class OLArchiveReader;
class OLArchiveWriter;

class OLLoginAccount;
using OLLoginAccountPtr = std::shared_ptr<OLLoginAccount>;

// Login types of the service.
enum OLLoginType : int {
    OLLoginTypeGuest = -1,    // guest, with a device-derived token
    OLLoginTypePassport = 0,  // passport (mobile number) and password
    OLLoginTypeWeibo = 3,     // Weibo access token
    OLLoginTypeQQ = 4,        // QQ access token
    OLLoginTypeWeChat = 12,   // WeChat access token and open id
};

class OLLoginAccount {
public:
    OLLoginAccount() = default;
    // A passport login (type 0) with empty random code and picture code.
    static OLLoginAccountPtr initWithPassport(const QString& passport, const QString& password);

    int loginType() const { return m_loginType; }
    void setLoginType(int v) { m_loginType = v; }
    const QString& passport() const { return m_passport; }
    void setPassport(const QString& v) { m_passport = v; }
    const QString& password() const { return m_password; }
    void setPassword(const QString& v) { m_password = v; }
    // For types 3, 4 and 12 the outside service's access token.
    const QString& token() const { return m_token; }
    void setToken(const QString& v) { m_token = v; }
    // The WeChat open id (type 12).
    const QString& openId() const { return m_openId; }
    void setOpenId(const QString& v) { m_openId = v; }
    const QString& randomCode() const { return m_randomCode; }
    void setRandomCode(const QString& v) { m_randomCode = v; }
    const QString& pictureCode() const { return m_pictureCode; }
    void setPictureCode(const QString& v) { m_pictureCode = v; }

    // Keyed archive: every field except the password and the outside token.
    void encodeWithCoder(OLArchiveWriter& coder) const;
    void initWithCoder(const OLArchiveReader& coder);

private:
    int m_loginType = OLLoginTypePassport;
    QString m_passport;
    QString m_password;
    QString m_token;
    QString m_openId;
    QString m_randomCode;
    QString m_pictureCode;
};
