#pragma once
// The buddy manager: keeps the user's relatives list (OLNormalBuddyList, buddylist.dat) in step with the
// service after every login, tells which record an id names (relatives list, then the stranger list, else a
// new stranger whose detail is fetched), fetches other users' relatives lists and one person's detail, deletes
// and renames relatives, and announces changes through three events.
//
// It also adds people in the other ways the service knows (television accounts, address-book numbers),
// changes relations, invites people by number or e-mail, checks numbers and reports users.
//
// Events (on the main thread, an OLAsyncResult as object): "ol.event.normalbuddylistready" at the end of every
// list sync (successed NO with the error when the sync failed; the list is then untouched),
// "ol.event.buddylistupdate" when people were appended or removed, "ol.event.buddysinfochanged" with a
// QList<OLBuddyPtr> of the changed records. Main thread only.
#include "Base/OLAsyncCallback.h"
#include "Base/OLError.h"
#include "Base/OLEventHandler.h"
#include "Base/OLEvents.h"
#include "Base/OLListChanges.h"
#include "Base/OLManagerDelegate.h"
#include "Manager/OLLoginState.h"
#include "Manager/OLFormPost.h"
#include "Manager/Model/OLNormalBuddyList.h"
#include "Manager/Model/OLSipNotification.h"
#include "Manager/Model/OLStrangerBuddyList.h"
#include "Manager/OLOwnAccount.h"

#include <QObject>
#include <QStringList>
#include <functional>

class OLMessageInfoList;
class OLNotification;

// The answer of a passport check: each requested passport in the one list the service puts it in (registered,
// not registered, neither), and in invitedList too when this phone has invited it.
struct OLCheckMobilesResult {
    QStringList userList;
    QStringList unregisterList;
    QStringList invalidList;
    QStringList invitedList;
};
Q_DECLARE_METATYPE(OLCheckMobilesResult)

class OLConfigManager;

class OLBuddyManager : public QObject, public OLManagerDelegate {
    Q_OBJECT
public:
    // Contacts per page of the list fetch; the sync asks for pages until a short one.
    static constexpr int kPageSize = 500;

    // `login`: the token its requests carry (unless an own account is set); `config`: the online-status switch.
    explicit OLBuddyManager(const OLLoginState* login = nullptr, OLConfigManager* config = nullptr,
                            QObject* parent = nullptr);

    // Attaches the list sync to the login status (2: load buddylist.dat, then sync).
    void initialize() override;
    // Logout: empties both lists and other users' lists (the file stays).
    void reset() override;

    // The login token the requests carry (the login manager's by default).
    void setOwnAccount(const OLOwnAccount* account) { m_account = account; }

    // Fetches the whole list page by page and merges it as the complete list; a failed page changes nothing. A
    // notice that changed a relative while the pages were on their way makes it fetch again (OLListChanges).
    void asyncGetBuddyList();

    // The relatives list in list order.
    const QList<OLBuddyPtr>& buddyList() const;
    // The relatives list's record of an id (user id, or the mobile number of a record), else null.
    OLBuddyPtr getBuddyInList(const QString& id) const;
    // The relatives list, then the stranger list (a stranger's relation reads 0); by user id or mobile number.
    OLBuddyPtr findBuddy(const QString& id);
    // findBuddy, else a new stranger (mobile or user id set from the id) whose detail is fetched.
    OLBuddyPtr findOrCreateBuddy(const QString& id);
    OLBuddyPtr findOrCreateBuddyExt(const QString& id, bool needGetDetail, bool* created = nullptr);
    std::optional<QList<OLBuddyPtr>> getRelationBuddyList(const QString& userId) const;

    // Another user's relatives list (result QList<OLBuddyPtr>, kept for getRelationBuddyList).
    bool asyncGetRelationBuddyList(const QString& userId, OLAsyncCallback callback, OLError* error);
    // One person's detail merged into their record (result OLBuddyPtr); read again when a notice changed a
    // relative while the answer was on its way (the answer would undo it, as a relation confirmed).
    bool asyncGetBuddyDetail(const QString& id, OLAsyncCallback callback, OLError* error);
    // Adds people by user id or mobile number (type 1 add or relation request, 2 confirmation of a received
    // request, 3 television account, 4 address book, 5 one address-book number). Each person's outcome is an
    // OLAsyncResult (the record, or the failure the service gave that person); single: the callback gets the
    // first person's outcome, else a QList<OLAsyncResult> of all. People added join the relatives list.
    bool asyncAddBuddys(const QStringList& passports, const QStringList& aliases, int addType, const QString& relationCode,
                        const QString& customRelation, bool single, OLAsyncCallback callback, OLError* error);
    bool asyncAddBuddy(const QString& passport, OLAsyncCallback callback, OLError* error);
    // Asks a person to be a relative (the relation waits for their confirmation), and confirms such a request.
    bool asyncRelationRequest(const QString& passport, const QString& relationCode, const QString& customRelation,
                              OLAsyncCallback callback, OLError* error);
    bool asyncRelationConfirm(const QString& passport, const QString& relationCode, const QString& customRelation,
                              OLAsyncCallback callback, OLError* error);
    // Binds a television account (added as a relative); with its password the request goes to its own endpoint,
    // and only to an https or loopback address (the password never travels in clear and is never logged).
    bool asyncBindTV(const QString& account, OLAsyncCallback callback, OLError* error);
    bool asyncBindTV(const QString& account, const QString& password, OLAsyncCallback callback, OLError* error);
    // Address-book numbers with their remark names (number, name), in order; one entry answers one outcome.
    bool asyncUploadMobiles(const QList<QPair<QString, QString>>& mobiles, OLAsyncCallback callback, OLError* error);
    bool asyncAddAdressBookBuddy(const QString& mobile, const QString& alias, OLAsyncCallback callback, OLError* error);
    // Asks an address-book contact to be a relative (one outcome, as an add).
    bool asyncRequestAddressBookRelation(const QString& passport, const QString& relationCode,
                                         const QString& customRelation, OLAsyncCallback callback, OLError* error);
    // Asks to change the relation with a relative (quest type 0), or confirms a change the other side asked
    // (2). The record (by user id or mobile number) takes the relation the service answers.
    bool asyncModifyRelations(const QString& passport, int questType, const QString& relationCode,
                              const QString& customRelation, OLAsyncCallback callback, OLError* error);
    bool asyncRelModifyQuest(const QString& passport, const QString& relationCode, const QString& customRelation,
                             OLAsyncCallback callback, OLError* error);
    bool asyncRelModifyConfirm(const QString& passport, const QString& relationCode, const QString& customRelation,
                               OLAsyncCallback callback, OLError* error);

    // Ends the relation with a relative on both sides; the record leaves the list and the messages exchanged
    // with them leave the message store.
    bool asyncDeleteBuddy(const QString& id, OLAsyncCallback callback, OLError* error);
    // Sets the remark name of a relative or a stranger, by user id or mobile number (result OLBuddyPtr).
    bool asyncModifyBuddyAlias(const QString& id, const QString& alias, OLAsyncCallback callback, OLError* error);

    // Invites a person by mobile number or e-mail address (result: the contact the service names, or null);
    // the passport joins the invited list (invitedMobiles.dat) on success.
    bool asyncInviteBuddy(const QString& passport, OLAsyncCallback callback, OLError* error);
    QStringList loadInvitedMobiles() const;
    bool saveInvitedMobiles(const QStringList& list) const;
    // Whether a number has an account (28000001 when it has none); with a setting item other than -1 the result
    // is that item of the person's settings as a bool.
    bool asyncQueryBuddyRegister(const QString& mobile, int settingItem, OLAsyncCallback callback, OLError* error);
    // The people behind mobile numbers (result QList<OLBuddyPtr>; records found or made as strangers).
    bool asyncCheckMobiles(const QStringList& mobiles, OLAsyncCallback callback, OLError* error);
    // Which passports are registered (result OLCheckMobilesResult).
    bool asyncCheckPassports(const QStringList& passports, OLAsyncCallback callback, OLError* error);
    // Reports a user; a missing user id fails at once.
    bool asyncReportBuddy(const QString& userId, int reportType, OLAsyncCallback callback, OLError* error);
    // Online status: the service's setting is read and nothing else happens; no status is kept.
    void asyncGetBuddyStatus() const;
    void allBuddysOffline() const;

    // A message-box entry about a relation: 600 makes the relative a relative (saved), 608 marks the relation
    // confirmed; the changed record is announced.
    void applyRelationEntry(int entryType, const QString& friendId);

    const OLEventHandler& eventNormalBuddyListReady() const { return m_eventReady; }
    const OLEventHandler& eventBuddyListUpdate() const { return m_eventListUpdate; }
    const OLEventHandler& eventBuddysInfoChanged() const { return m_eventInfoChanged; }

    // Notices of the service (the notice manager routes only those from the service's sender). Auto-add: the
    // sender joins the list (a notice without sender is ignored); deleted and added: the people of "details"
    // leave or join the list and "relationls" becomes its version; info change: a relative's remark name and
    // relation. Each saves the list and posts its events.
    void processNotificationAutoAddBuddy(const OLSipNotification& notification);
    void processNotificationBuddysDeleted(const OLSipNotification& notification);
    void processNotificationBuddysAdded(const OLSipNotification& notification);
    void processNotificationBuddyInfoChange(const OLSipNotification& notification);

    // Posts the events of a merge in their order: changed records, then removals, then additions.
    void postMergeEvents(const OLBuddyMergeOutcome& outcome) const;

private:
    const OLLoginState* m_login = nullptr;
    OLConfigManager* m_config = nullptr;
    // The reply of an add (whole-reply failures already taken out): each person's outcome, the records the
    // list did not hold appended, the list version taken and the list saved.
    OLAsyncResult applyAddReply(const QJsonObject& json, bool single, int addType, qint64 code);
    // Posts an add-shaped request whose reply is applyAddReply's.
    bool postAdd(const QString& key, const OLFormFields& fields, const OLReplyErrors& errors, bool single, int addType,
                 OLAsyncCallback callback, OLError* error);
    // Hands a confirmation's outcome on to callback; a success first marks the person's message-box entries
    // (mark) and announces the box's change.
    static OLAsyncCallback markingBoxOnSuccess(const QString& passport, void (OLMessageInfoList::*mark)(const QString&),
                                               OLAsyncCallback callback);
    void onLoginStatusChanged(const OLNotification& notification);
    void fetchPage(int first, std::shared_ptr<OLList<OLBuddy>> collected, quint64 generation);
    void startSync(int rereads);
    bool readBuddyDetail(const QString& id, OLAsyncCallback callback, int rereads, OLError* error);
    void finishSync(const OLAsyncResult& result) const;
    QString token() const;

    OLEventHandler m_eventReady{QString::fromLatin1(OLEventNormalBuddyListReady)};
    OLEventHandler m_eventListUpdate{QStringLiteral("ol.event.buddylistupdate")};
    OLEventHandler m_eventInfoChanged{QString::fromLatin1(OLEventBuddysInfoChanged)};
    const OLOwnAccount* m_account = nullptr;
    // A newer sync or a reset makes the pages of an older one void.
    quint64 m_syncGeneration = 0;
    // The changes notices made to relatives; the sync's mark and how often it has started again.
    OLListChanges m_changes;
    quint64 m_syncMark = 0;
    int m_syncRereads = 0;
};
