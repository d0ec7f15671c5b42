#pragma once
// The account manager: the logged-in user's own account (profile, portrait, alias, settings and switches)
// and the lookup of other users by id or mobile number.
// Every operation, callback and event runs on the main thread.
#include "Base/OLAsyncCallback.h"
#include "Base/OLError.h"
#include "Base/OLEventHandler.h"
#include "Base/OLEvents.h"
#include "Base/OLManagerDelegate.h"
#include "Manager/Model/OLAccount.h"
#include "Manager/Model/OLBuddy.h"

#include <QJsonObject>
#include <QObject>
#include <deque>
#include <memory>
#include <utility>

class OLAccountSettings;
class OLSipNotification;

// Item codes of asyncModifyAccountDetail.
enum OLAccountItem : int {
    OLAccountItemRealName = 2,
    OLAccountItemGender = 4,
    OLAccountItemEmail = 8,
    OLAccountItemBirthYear = 16,
    OLAccountItemBirthMonth = 32,
    OLAccountItemBirthDay = 64,
    OLAccountItemSign = 128,
    OLAccountItemAreaCode = 256,
    OLAccountItemJob = 1024,
    OLAccountItemCompany = 2048,
    OLAccountItemSchool = 4096,
    OLAccountItemMaritalStatus = 32768,
    OLAccountItemWeChat = 131072,
};

class OLAccountManagerDelegate : public OLManagerDelegate {
public:
    virtual OLAccountPtr account() const = 0;
    virtual OLAccountSettings* accountSettings() const = 0;
    virtual bool asyncGetAccountDetail(OLAsyncCallback callback, OLError* error) = 0;
    virtual bool asyncGetNotNoticeNightSetting(OLAsyncCallback callback, OLError* error) = 0;
    virtual bool asyncGetPrivateSetting(OLAsyncCallback callback, OLError* error) = 0;
    virtual bool asyncSetNotNoticeNightSetting(bool on, OLAsyncCallback callback, OLError* error) = 0;
    virtual bool asyncSetPrivateSetting(bool on, OLAsyncCallback callback, OLError* error) = 0;
    virtual bool asyncModifyAccountDetail(int item, const QVariant& value, OLAsyncCallback callback, OLError* error) = 0;
    virtual bool asyncModifyAccountSetting(int item, const QVariant& value, OLError* error) = 0;
    virtual bool asyncModifyCustomPortrait(const QString& path, OLAsyncCallback callback, OLError* error) = 0;
    virtual bool asyncModifyAccountAlias(const QString& alias, OLAsyncCallback callback, OLError* error) = 0;
    virtual bool asyncUploadPicture(const QString& path, int type, const QString& content, int height, int width,
                                    OLAsyncCallback callback, OLError* error) = 0;
    virtual bool asyncGetUserDetail(const QString& query, OLAsyncCallback callback, OLError* error) = 0;
    virtual bool asyncSearchBuddy(const QString& text, OLAsyncCallback callback, OLError* error) = 0;
    virtual void processNotificationUserInfoChange(const OLSipNotification& notification) = 0;
};

class OLAccountManager : public QObject, public OLAccountManagerDelegate {
    Q_OBJECT
public:
    explicit OLAccountManager(QObject* parent = nullptr);
    ~OLAccountManager() override;

    void initialize() override;
    // Logged out: the own account goes.
    void reset() override;

    OLAccountPtr account() const override { return m_account; }
    void setAccount(const OLAccountPtr& account) { m_account = account; }
    OLAccountSettings* accountSettings() const override { return m_settings.get(); }

    // Takes the login answer: the stored account of that user (when any) merged with the answer, stored,
    // and announced.
    void takeLoginReply(const QJsonObject& reply);
    // Merges fields into the own account; stores and announces when something changed.
    void mergeOwnAccount(const QJsonObject& fields);

    bool asyncGetAccountDetail(OLAsyncCallback callback, OLError* error) override;
    bool asyncGetNotNoticeNightSetting(OLAsyncCallback callback, OLError* error) override;
    bool asyncGetPrivateSetting(OLAsyncCallback callback, OLError* error) override;
    bool asyncSetNotNoticeNightSetting(bool on, OLAsyncCallback callback, OLError* error) override;
    bool asyncSetPrivateSetting(bool on, OLAsyncCallback callback, OLError* error) override;
    bool asyncModifyAccountDetail(int item, const QVariant& value, OLAsyncCallback callback, OLError* error) override;
    bool asyncModifyAccountSetting(int item, const QVariant& value, OLError* error) override;
    bool asyncModifyCustomPortrait(const QString& path, OLAsyncCallback callback, OLError* error) override;
    bool asyncModifyAccountAlias(const QString& alias, OLAsyncCallback callback, OLError* error) override;
    bool asyncUploadPicture(const QString& path, int type, const QString& content, int height, int width,
                            OLAsyncCallback callback, OLError* error) override;
    bool asyncGetUserDetail(const QString& query, OLAsyncCallback callback, OLError* error) override;
    bool asyncSearchBuddy(const QString& text, OLAsyncCallback callback, OLError* error) override;
    void processNotificationUserInfoChange(const OLSipNotification& notification) override;

    const OLEventHandler& eventAccountInfoChanged() const { return m_eventAccountInfoChanged; }

    // The "type" of a user query: "2" for 11 digits, "1" for other all-digit texts, null otherwise.
    static QString queryType(const QString& query);

private:
    void saveAccount();
    void announce();
    QString token() const;

    OLEventHandler m_eventAccountInfoChanged{QString::fromLatin1(OLEventAccountInfoChanged)};
    OLAccountPtr m_account;
    std::unique_ptr<OLAccountSettings> m_settings;
    // The own edits the service confirmed lately, numbered: an account-detail answer to a request sent before
    // an edit was confirmed may have been read before it, so the edits after its request are laid over it.
    quint64 m_editSerial = 0;
    std::deque<std::pair<quint64, QJsonObject>> m_recentEdits;
};

// The signed-in user's account as `accounts` holds it, null without one (or without `accounts`).
inline OLAccountPtr OLOwnAccountOf(const OLAccountManager* accounts) { return accounts ? accounts->account() : nullptr; }
// The signed-in user's id, empty without an account.
inline QString OLOwnUserIdOf(const OLAccountManager* accounts)
{
    const OLAccountPtr own = OLOwnAccountOf(accounts);
    return own ? own->userId() : QString();
}
