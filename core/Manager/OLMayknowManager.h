#pragma once
// The people the user may know (users sharing relatives with the user): one request of at most 500 entries,
// the list kept in memory (OLList of OLMayknow, versions never set) and in mayknowlist.dat. At login (status 2)
// the file is loaded and, when that leaves the list empty, the list is requested once. A successful reply
// replaces the list, answers it and saves it; a failure changes neither list nor file, and a reply with
// "error_code" posts "ol.event.mayknowlistready" failed. A damaged file is logged and skipped. Main thread only.
#include "Base/OLAsyncCallback.h"
#include "Base/OLError.h"
#include "Base/OLEventHandler.h"
#include "Base/OLList.h"
#include "Base/OLManagerDelegate.h"
#include "Manager/OLLoginState.h"
#include "Manager/Model/OLMayknow.h"
#include "Manager/OLOwnAccount.h"

#include <QObject>
#include <functional>

class OLNotification;

class OLMayknowManager : public QObject, public OLManagerDelegate {
    Q_OBJECT
public:
    // `login`: the token its requests carry (unless an own account is set).
    explicit OLMayknowManager(const OLLoginState* login = nullptr, QObject* parent = nullptr);

    void initialize() override;
    // Logout: empties the list (the file stays).
    void reset() override;
    void setOwnAccount(const OLOwnAccount* account) { m_account = account; }

    // Never fails before sending. Result on success: QList<OLMayknowPtr>, the new list.
    bool asyncGetMayknowList(OLAsyncCallback callback, OLError* error);
    const OLEventHandler& eventMayknowReady() const { return m_eventReady; }
    const QList<OLMayknowPtr>& mayknowList() const { return m_list.list(); }

    // The login status handler (status 2: load, then request when empty).
    void onLoginStatusChanged(const OLNotification& notification);
    void load();
    bool save() const;

private:
    const OLLoginState* m_login = nullptr;
    OLList<OLMayknow> m_list;
    OLEventHandler m_eventReady{QStringLiteral("ol.event.mayknowlistready")};
    const OLOwnAccount* m_account = nullptr;
};
Q_DECLARE_METATYPE(QList<OLMayknowPtr>)
