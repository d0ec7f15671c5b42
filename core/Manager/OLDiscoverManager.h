#pragma once
// Users the service recommends on the discover page (optionally one gender, in a chosen order), each as the
// buddy manager's record of that person (the stranger list's, or a new stranger, without a detail fetch). Each
// successful reply replaces the list; the last successful unfiltered reply is kept byte for byte in
// discoverListPath.dat and parsed again at login (status 2), which requests 36 when that leaves the list empty.
// Failures change neither the list nor the file. The composition root creates it (OLFactory::discoverManager).
// Main thread only.
#include "Base/OLAsyncCallback.h"
#include "Base/OLError.h"
#include "Base/OLEventHandler.h"
#include "Base/OLManagerDelegate.h"
#include "Manager/OLLoginState.h"
#include "Manager/Model/OLBuddy.h"
#include "Manager/OLOwnAccount.h"

#include <QObject>
#include <functional>

class OLNotification;
class OLBuddyManager;

class OLDiscoverManagerDelegate : public OLManagerDelegate {
public:
    virtual QList<OLBuddyPtr>& getDiscoverList() = 0;
    // genderFilter -1: no filter ("forgender" not sent). Success result: the list (QList<OLBuddyPtr>).
    virtual bool AsyncRefreshList(int first, int count, int genderFilter, int sort, OLAsyncCallback callback,
                                  OLError* error) = 0;
    // Declared for the screens; never built, so never posted.
    virtual const OLEventHandler* eventDiscoveredChanged() const { return nullptr; }
};

class OLDiscoverManager : public QObject, public OLDiscoverManagerDelegate {
    Q_OBJECT
public:
    static constexpr qint64 kErrorDiscover = 51000000;

    // `buddies`: the records the list shares (setBuddyManager replaces it); `login`: the token its requests carry.
    explicit OLDiscoverManager(OLBuddyManager* buddies = nullptr, const OLLoginState* login = nullptr, QObject* parent = nullptr);

    void initialize() override;
    // Logout: empties the list (the file stays).
    void reset() override { m_list.clear(); }
    void setOwnAccount(const OLOwnAccount* account) { m_account = account; }
    void setBuddyManager(OLBuddyManager* buddies) { m_buddies = buddies; }

    QList<OLBuddyPtr>& getDiscoverList() override { return m_list; }
    bool AsyncRefreshList(int first, int count, int genderFilter, int sort, OLAsyncCallback callback,
                          OLError* error) override;

    void onLoginStatusChanged(const OLNotification& notification);
    // Parses the cache file into the list; true when the file was read.
    bool load();
    // Reads a reply body into the list: success with the list, or the failure (51000000).
    OLAsyncResult parseData(const QByteArray& body);
    OLBuddyPtr parseBuddyInDictionary(const QJsonObject& json);

private:
    const OLLoginState* m_login = nullptr;
    OLBuddyManager* buddies() const;

    QList<OLBuddyPtr> m_list;
    const OLOwnAccount* m_account = nullptr;
    OLBuddyManager* m_buddies = nullptr;
};
