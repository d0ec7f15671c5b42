#pragma once
// Drift bottles: throw a text into the sea, fish a stranger's bottle, throw a fished one back, delete one, and
// list the user's bottles. The list lives in memory and in bottlelist.dat (loaded at login, status 2). A list
// fetch replaces it whole; a fished bottle is appended (once per bottle id); both are saved at once. Failures
// other than the transport's complete with success NO and no error; every failure leaves the list alone.
// The session makes one for the registry's bottle slot (OLFactory::bottleManager). Main thread only.
#include "Base/OLAsyncCallback.h"
#include "Base/OLError.h"
#include "Base/OLList.h"
#include "Base/OLManagerDelegate.h"
#include "Manager/OLLoginState.h"
#include "Manager/Model/OLBottle.h"
#include "Manager/OLOwnAccount.h"

#include <QObject>
#include <functional>

class OLNotification;

class OLBottleManagerDelegate : public OLManagerDelegate {
public:
    virtual const QList<OLBottlePtr>& bottleList() const = 0;
    virtual bool AsyncSendBottle(const QString& content, OLAsyncCallback callback, OLError* error) = 0;
    // Success result: the whole bottle list (QList<OLBottlePtr>), the fished bottle included.
    virtual bool AsyncFetchBottle(OLAsyncCallback callback, OLError* error) = 0;
    virtual bool AsyncDropBottle(const QString& msgId, OLAsyncCallback callback, OLError* error) = 0;
    virtual bool AsyncDeleteBottle(const QString& bottleId, OLAsyncCallback callback, OLError* error) = 0;
    // Success result: the new bottle list.
    virtual bool AsyncListBottle(OLAsyncCallback callback, OLError* error) = 0;
    // Marks nothing and sends nothing.
    virtual bool AsyncSetReadBottle(OLError*) { return true; }
    // The bottle of the last successful fetch (the one the sea gave, whether or not the list held it already);
    // null before one.
    virtual OLBottlePtr fishedBottle() const { return {}; }
};

class OLBottleManager : public QObject, public OLBottleManagerDelegate {
    Q_OBJECT
public:
    // `login`: the token its requests carry (unless an own account is set).
    explicit OLBottleManager(const OLLoginState* login = nullptr, QObject* parent = nullptr);

    void initialize() override;
    // Logout: empties the list (the file stays).
    void reset() override;
    void setOwnAccount(const OLOwnAccount* account) { m_account = account; }

    const QList<OLBottlePtr>& bottleList() const override { return m_list.list(); }
    bool AsyncSendBottle(const QString& content, OLAsyncCallback callback, OLError* error) override;
    bool AsyncFetchBottle(OLAsyncCallback callback, OLError* error) override;
    bool AsyncDropBottle(const QString& msgId, OLAsyncCallback callback, OLError* error) override;
    bool AsyncDeleteBottle(const QString& bottleId, OLAsyncCallback callback, OLError* error) override;
    bool AsyncListBottle(OLAsyncCallback callback, OLError* error) override;
    OLBottlePtr fishedBottle() const override { return m_fished; }

    void onLoginStatusChanged(const OLNotification& notification);
    void load();
    bool save() const;

private:
    const OLLoginState* m_login = nullptr;
    using Handler = std::function<void(const QJsonObject& reply, const OLAsyncCallback& callback)>;
    // Posts; a transport failure passes its error on, an unreadable reply fails without error, else handler.
    void post(const QString& key, const QList<QPair<QString, QString>>& fields, const OLAsyncCallback& callback,
              Handler handler);

    OLList<OLBottle> m_list;
    OLBottlePtr m_fished;
    const OLOwnAccount* m_account = nullptr;
};
Q_DECLARE_METATYPE(QList<OLBottlePtr>)
