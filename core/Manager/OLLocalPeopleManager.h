#pragma once
// People nearby: users of the user's area as the service sees it, under their masks, fetched page by page and
// kept in one list in memory (new OLBuddy records, never entered in the buddy manager's lists). The area is the
// own account's area code when it has one ("area"), else the province and city of the location helper. A refresh
// replaces the list with the first page, "more" appends the page after the entries held; failures change
// nothing. Main thread only.
#include "Base/OLAsyncCallback.h"
#include "Base/OLError.h"
#include "Base/OLManagerDelegate.h"
#include "Manager/OLLoginState.h"
#include "Manager/Model/OLBuddy.h"
#include "Manager/OLOwnAccount.h"

#include <QObject>
#include <functional>
#include <optional>

class OLNotification;

class OLAccountManager;

// Where a people-nearby request takes the user's place from: the own account's area code when it has one, else
// the located province and city. The manager reads its account manager and the location helper unless it is
// given one (tests).
class OLNearbyPlace {
public:
    virtual ~OLNearbyPlace() = default;
    // nullopt when the account has no area code (an empty code still counts).
    virtual std::optional<QString> areaCode() const = 0;
    virtual QString province() const = 0;
    virtual QString city() const = 0;
};

class OLLocalPeopleManager : public QObject, public OLManagerDelegate {
    Q_OBJECT
public:
    // `login`: the token its requests carry; `accounts`: the own account's area code (unless a place is given).
    explicit OLLocalPeopleManager(const OLLoginState* login = nullptr, OLAccountManager* accounts = nullptr,
                                  QObject* parent = nullptr);

    void initialize() override;
    void reset() override;

    // Whose token the requests carry (the login manager's by default) and where the user is (see above); null
    // restores the default. Neither is owned.
    void setOwnAccount(const OLOwnAccount* account) { m_account = account; }
    void setPlace(const OLNearbyPlace* place) { m_place = place; }

    QList<OLBuddyPtr>& getLocalPeopleList() { return m_list; }
    // The first entry with this user id, or null.
    OLBuddyPtr findBuddy(const QString& userId) const;
    // Results on success: the whole list (QList<OLBuddyPtr>). Never fail before sending.
    bool asyncGetPeopleListRefresh(int count, OLAsyncCallback callback, OLError* error);
    bool asyncGetPeopleListMore(int count, OLAsyncCallback callback, OLError* error);

    // One page of the reply's "masks" (user objects); elements that give no record are left out.
    static QList<OLBuddyPtr> parseBuddyInArray(const std::optional<QJsonArray>& masks);

private:
    const OLLoginState* m_login = nullptr;
    OLAccountManager* m_accounts = nullptr;
    void asyncGetPeoplelist(int first, int count, std::function<void(const OLAsyncResult&)> done);

    QList<OLBuddyPtr> m_list;
    const OLOwnAccount* m_account = nullptr;
    const OLNearbyPlace* m_place = nullptr;
};
