#pragma once
// OLGroupManager: the user's chat groups. Two cached lists of OLGroup: my groups (owned, joined or applied to)
// and the recommended groups of the user's area and gender, loaded from the user's files at login
// ("groupListPath.dat", "groupCmtListPath.dat") and then fetched; written back by the server operations. Group
// status notices from the message box (applications 620, member status 625, review results 630) change the
// records in memory. Events: "ol.event.grouplistupdate" (my groups changed; result the live list) and
// "ol.event.groupmemeberstatuschanged" (a group's members or count changed; result the group).
//
// Every operation reports through its callback on the main thread; the error out-parameter is never written.
// Replies of requests sent before a logout reach their callbacks but leave the lists, files and events alone.
// reset() (logout) empties both lists. Main thread only.
#include "Base/OLAsyncCallback.h"
#include "Base/OLError.h"
#include "Base/OLEventHandler.h"
#include "Base/OLManagerDelegate.h"
#include "Manager/OLLoginState.h"
#include "Manager/OLFormPost.h"
#include "Manager/Model/OLGroup.h"
#include "Manager/Model/OLGroupStatusMessageInfo.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <functional>
#include <optional>

class OLNotification;

// Library error codes of the group operations.
namespace OLGroupError {
inline constexpr qint64 Create = 200000000; // create and edit
inline constexpr qint64 Delete = 201000000;
inline constexpr qint64 Detail = 202000000;
inline constexpr qint64 Other = 203000000; // lists, members, join, decisions, score check, reports
} // namespace OLGroupError

class OLAccountManager;

class OLGroupManager : public QObject, public OLManagerDelegate {
    Q_OBJECT
public:
    // What the manager reads of the other managers; initialize() fills the entries left empty from the collaborators.
    // `login`: the token its requests carry; `accounts`: the own account (area, gender, portrait).
    explicit OLGroupManager(const OLLoginState* login = nullptr, OLAccountManager* accounts = nullptr,
                            QObject* parent = nullptr);
    ~OLGroupManager() override;

    void initialize() override;
    // Empties both lists; replies still under way change nothing afterwards.
    void reset() override;

    // Groups.
    bool AsyncCreateGroup(const OLGroupPtr& group, const OLAsyncCallback& callback, OLError* error = nullptr);
    bool AsyncEditGroup(const OLGroupPtr& group, const OLAsyncCallback& callback, OLError* error = nullptr);
    // Deletes an owned group or leaves a joined one.
    bool AsyncDeleteGroup(const QString& groupId, const OLAsyncCallback& callback, OLError* error = nullptr);
    bool AsyncGetDetail(const QString& groupId, const OLAsyncCallback& callback, OLError* error = nullptr);
    bool AsyncGetMyGroupListRefresh(int count, const OLAsyncCallback& callback, OLError* error = nullptr);
    bool AsyncGetMyGroupListMore(int count, const OLAsyncCallback& callback, OLError* error = nullptr);
    bool AsyncGetMyGroupList(int firstNumber, int count, const OLAsyncCallback& callback, OLError* error = nullptr);
    // With an area code the page is of that area; without one, of province and city. gender -1: any.
    bool AsyncGetCommentGroupListRefresh(const QString& area, const QString& province, const QString& city, int gender,
                                         int count, const OLAsyncCallback& callback, OLError* error = nullptr);
    bool AsyncGetCommentGroupListMore(const QString& area, const QString& province, const QString& city, int gender,
                                      int count, const OLAsyncCallback& callback, OLError* error = nullptr);
    bool AsyncGetCommentGroupList(const QString& area, const QString& province, const QString& city, int gender,
                                  const QString& lastId, int firstNumber, int count, const OLAsyncCallback& callback,
                                  OLError* error = nullptr);

    // Members, decisions, score check and reports.
    bool AsyncGetGroupUsers(const QString& groupId, const OLAsyncCallback& callback, OLError* error = nullptr);
    bool AsyncJoinGroup(const QString& groupId, const OLAsyncCallback& callback, OLError* error = nullptr);
    // ope: 1 approve, 2 refuse, 3 remove.
    bool AsyncGroupOperate(const QString& groupId, const QString& userId, int ope, const OLAsyncCallback& callback,
                           OLError* error = nullptr);
    bool AsyncGroupReadAll(const QString& groupId, const OLAsyncCallback& callback, OLError* error = nullptr);
    // Result: a QVariantMap {"score", "freezen"}.
    bool AsyncCheckScore(const OLAsyncCallback& callback, OLError* error = nullptr);
    bool asyncReport(const QString& suspects, const QString& groupId, int reportType, const OLAsyncCallback& callback,
                     OLError* error = nullptr);

    // A group status change or review result handed over by the message box.
    void processNotificationGroupMsgReceived(const OLGroupStatusMessageInfoPtr& notice);

    OLGroupPtr findGroupbyId(const QString& groupId) const;
    QList<OLGroupPtr> findAllGroupsbyId(const QString& groupId) const;
    void removeByGroupId(const QString& groupId);
    // Copies the fields the source knows into the target (same id only).
    static void merge(const OLGroupPtr& target, const OLGroupPtr& source);
    // Installs the member list; true when the member count changed.
    static bool fillUsers(const OLGroupPtr& group, const std::shared_ptr<QList<OLBuddyPtr>>& users);
    static OLBuddyPtr findUser(const OLGroupPtr& group, const QString& userId);
    static qint32 countNormalUser(const OLGroupPtr& group);
    static bool refreshUserCount(const OLGroupPtr& group);

    OLGroupList& getMyGroupsList() { return m_myGroups; }
    OLGroupList& getCommentGroupsList() { return m_commentGroups; }
    const OLEventHandler& eventGroupListUpdate() const { return m_eventGroupListUpdate; }
    const OLEventHandler& eventGroupMemberStatusChanged() const { return m_eventGroupMemberStatusChanged; }

    bool loadMyGroup();
    bool loadCmtGroup();
    void saveMyGroup() const;
    void saveCommentGroup() const;

    // Readers of the service's records (no state of the manager).
    static OLGroupPtr parseGroupInDictionary(const QJsonValue& value);
    // Null when the detail has no "group" object.
    static OLGroupPtr parseGroupFromDetail(const QJsonObject& detail);
    // Elements without a record (a detail without "group", a non-object) are skipped.
    static OLGroupList parseInfosInArray(const QJsonArray& array, bool detail);
    static OLBuddyPtr parseBuddyInDictionary(const QJsonObject& member);
    static QList<OLBuddyPtr> parseBuddyInArray(const QJsonArray& array);

    // The list files' bytes: a keyed archive whose root is the array of groups. decodeGroups answers nullopt for
    // bytes that are no such archive.
    static QByteArray encodeGroups(const OLGroupList& groups);
    static std::optional<OLGroupList> decodeGroups(const QByteArray& bytes);

private:
    const OLLoginState* m_login = nullptr;
    OLAccountManager* m_accounts = nullptr;
    // The login token its requests carry (empty without a login).
    QString token() const;
    void onLoginStatusChanged(const OLNotification& notification);
    void postListEvent();
    void postMemberEvent(const OLGroupPtr& group);
    // Posts one operation; onOk runs on a readable reply and answers the callback's result (or a failure), or
    // nullopt when it answers the callback itself. stale is true when the user logged out since the request went.
    using OnOk = std::function<std::optional<OLAsyncResult>(const QJsonObject& json, bool stale)>;
    bool post(const QString& key, OLFormFields fields, const OLReplyErrors& errors, const QString& what,
              const OLAsyncCallback& callback, OnOk onOk);
    bool groupsPage(const QString& key, const OLFormFields& fields, bool detail,
                    std::function<void(const OLAsyncResult&, bool stale)> done);
    static bool loadList(const QString& path, OLGroupList& list);
    static void saveList(const QString& path, const OLGroupList& list);

    OLEventHandler m_eventGroupListUpdate;
    OLEventHandler m_eventGroupMemberStatusChanged;
    OLGroupList m_myGroups;
    OLGroupList m_commentGroups;
    quint64 m_generation = 0; // raised at logout
    QHash<QString, quint64> m_memberChanges; // by group id: member status changes applied here
};
