// The buddy manager's questions about people who are not relatives yet: invitations (and the invited list),
// registration queries, number and passport checks, and reports.
#include "Manager/OLBuddyManager.h"

#include "Base/OLLog.h"
#include "Helper/OLPersistentHelper.h"
#include "Utils/OLBIData.h"
#include "Utils/OLJsonParser.h"
#include "Utils/OLKeyedArchiver.h"
#include "Utils/OLLibUtils.h"

#include <QFile>
#include <QJsonArray>
#include <QSet>

namespace {

// Asks the service about people by number, e-mail address or user id, and keeps a local file of
// the passports invited from here. Each request checks its argument, builds a form with the login
// token and leaves sending and error mapping to OLPostAndAnswer; a lambda then turns the reply
// into the callback's result. An invitation may add a contact to the relatives list and writes the
// invited file, which the passport check later reads. The number check instead fills in records
// found or made through findOrCreateBuddyExt.
constexpr qint64 kErrorInviteArgument = 22000000;
constexpr qint64 kErrorInvite = 23000000;
// Two server codes, ERROR_00302 and ERROR_00303, end in this one id, so callers can treat both as
// the daily limit.
constexpr qint64 kErrorInviteDaily = 23000001;
constexpr qint64 kErrorInviteRate = 23000002;
constexpr qint64 kErrorQuery = 28000000;
// Also covers ERROR_00006, a number or address the service does not accept; the two cases differ
// in their text, not in the id.
constexpr qint64 kErrorQueryNoAccount = 28000001;
constexpr qint64 kErrorCheckMobiles = 101000000;
constexpr qint64 kErrorCheckPassports = 34000000;
constexpr qint64 kErrorReport = 78000000;
const QString kInvalid = QStringLiteral("参数无效！");
const QString kInvitedKey = QStringLiteral("mobiles");

// The strings of a reply array (numbers by their decimal text).
QSet<QString> textsOf(const QJsonObject& json, const QString& key)
{
    // A missing array gives an empty set. If both arrays are missing in a passport check, all the
    // passports asked about therefore land in invalidList.
    QSet<QString> out;
    if (const auto list = OLJsonParser::arrayValueInDictionary(json, key))
        for (const QJsonValue& v : *list)
            if (const QString t = OLJsonParser::textOf(v); !t.isEmpty())
                out.insert(t);
    return out;
}

} // namespace

// Sends one invitation and, on success, does two separate things: lists the contact the reply
// names, if there is one, and records the passport as invited.
bool OLBuddyManager::asyncInviteBuddy(const QString& passport, OLAsyncCallback callback, OLError* error)
{
    OLLog(OLLogLevelInfo, QStringLiteral("开始异步邀请［%1］.").arg(passport));
    // Counted before the argument check, so a refused call counts too. An invitation that goes on
    // reports exactly one more event, E079 for a number or E080 for an address.
    OLBIReportEvent(QStringLiteral("INVITE"), QStringLiteral("E078"));
    if (passport.isNull())
        return OLFailNow(error, kErrorInviteArgument, kInvalid);
    OLFormFields fields = {{"token", token()}};
    // Whatever is not recognised as a mobile number goes out as an e-mail address; no further
    // check is made here, and a bad one is left to the service.
    if (OLLibUtils::validPassport(passport) == 2) {
        OLBIReportEvent(QStringLiteral("INVITE"), QStringLiteral("E079"));
        fields.append({QStringLiteral("friendMobile"), passport});
    } else {
        OLBIReportEvent(QStringLiteral("INVITE"), QStringLiteral("E080"));
        fields.append({QStringLiteral("friendMail"), passport});
    }
    fields.append({QStringLiteral("deviceType"), QStringLiteral("2")});
    // The third value of an entry replaces the general kErrorInvite with an id of its own.
    // ERROR_00407 has none and differs by its text.
    const OLReplyErrors errors = OLReplyErrorsOf(
        kErrorInvite, {{"ERROR_00302", QStringLiteral("抱歉今天的邀请就到这里了，明日请早吧！"), kErrorInviteDaily},
                       {"ERROR_00303", QStringLiteral("抱歉今天的邀请就到这里了，明日请早吧！"), kErrorInviteDaily},
                       {"ERROR_00304", QStringLiteral("发太多啦，休息一下吧！"), kErrorInviteRate},
                       {"ERROR_00407", QStringLiteral("帐户不存在！")}});
    return OLPostAndAnswer(this, QStringLiteral("UserInvite"), fields, {}, errors, callback, error,
                           [this, passport](const QJsonObject& json) {
                               OLLog(OLLogLevelInfo, QStringLiteral("异步邀请成功。"));
                               // Stays null when the reply has no contact. That is still a
                               // success, so callers must test the pointer before using it.
                               OLBuddyPtr contact;
                               if (const auto c = OLJsonParser::dictionaryValueInDictionary(json, QStringLiteral("contact")))
                                   contact = OLBuddy::parseBuddyInDictionary(*c);
                               // A contact the list already holds is not added again, and then no
                               // update event is posted.
                               if (contact && OLNormalBuddyList::getInstance().addBuddy(contact)) {
                                   m_eventListUpdate.invokeInMainThread(OLAsyncResult::success());
                                   asyncGetBuddyStatus();
                               }
                               // The file is read when the answer arrives, not when the request
                               // starts, so an invitation that finished in between is kept.
                               // Inviting the same passport twice stores it twice, which does not
                               // alter the check, as that asks just whether it is present.
                               QStringList invited = loadInvitedMobiles();
                               invited.append(passport);
                               // The outcome of the save is not passed on: the invitation has gone
                               // out even if the file could not be written.
                               saveInvitedMobiles(invited);
                               return OLAsyncResult::success(QVariant::fromValue(contact));
                           });
}

// Reads the file anew on each call; no copy is held in memory, so callers needing several lookups
// should load once, as asyncCheckPassports does.
QStringList OLBuddyManager::loadInvitedMobiles() const
{
    const QString path = OLPersistentHelper::invitedMobilesPath();
    // Having no file is normal before the first invitation, so this returns an empty list without
    // logging, unlike an unreadable file below.
    if (path.isEmpty() || !QFile::exists(path))
        return {};
    const auto root = OLArchive::readRoot(path);
    if (!root || !root->isMap()) {
        OLLog(OLLogLevelError, QStringLiteral("加载本地已邀请的手机号列表失败：%1.").arg(path));
        return {};
    }
    return OLArchiveReader(root->toMap()).decodeStringList(kInvitedKey);
}

// Replaces the stored list as a whole. To add a passport, load, append and save, as
// asyncInviteBuddy does; passing just the new one would drop the rest.
bool OLBuddyManager::saveInvitedMobiles(const QStringList& list) const
{
    const QString path = OLPersistentHelper::invitedMobilesPath();
    if (path.isEmpty())
        return false;
    OLArchiveWriter w;
    // loadInvitedMobiles decodes with the same key; changing it makes existing files read as
    // having no list.
    w.encodeStringList(kInvitedKey, list);
    return OLArchive::writeRoot(path, w.map());
}

// One request with two uses: with item -1 the success itself is the answer and carries no value,
// otherwise the value is the bool of that setting. A number without an account comes back as a
// failure, not as false.
bool OLBuddyManager::asyncQueryBuddyRegister(const QString& mobile, int settingItem, OLAsyncCallback callback,
                                             OLError* error)
{
    OLLog(OLLogLevelInfo, QStringLiteral("开始异步查询好友的注册信息：［mobile:%1,item:%2］.").arg(mobile).arg(settingItem));
    if (mobile.isNull())
        return OLFailNow(error, kErrorQuery, kInvalid);
    // The query carries the token: the service answers it to signed-in users only, so nobody probes numbers.
    OLFormFields fields = {{"token", token()}, {"mobileNo", mobile}};
    if (settingItem != -1)
        fields.append({QStringLiteral("type"), QString::number(settingItem)});
    const OLReplyErrors errors = OLReplyErrorsOf(
        kErrorQuery, {{"ERROR_00001", QStringLiteral("帐户不存在！"), kErrorQueryNoAccount},
                      {"ERROR_00006", QStringLiteral("非运营商手机号段或非合法邮箱！"), kErrorQueryNoAccount}});
    return OLPostAndAnswer(this, QStringLiteral("QueryUserByMobileNo"), fields, {}, errors, callback, error,
                           [settingItem](const QJsonObject& json) {
                               OLLog(OLLogLevelInfo, QStringLiteral("异步查询好友的注册信息成功。"));
                               if (settingItem == -1)
                                   return OLAsyncResult::success();
                               // The reply names the setting by its number: item 3 is sent as
                               // type=3 and read back from the key "3". Text "1" gives true and
                               // anything else false.
                               const QString v = OLJsonParser::stringValueInDictionary(json, QString::number(settingItem));
                               return OLAsyncResult::success(QVariant(v == QLatin1String("1")));
                           });
}

// Returns people, not a verdict per number. Numbers without a usable entry are simply absent, so
// callers must match by mobile number and not by position.
bool OLBuddyManager::asyncCheckMobiles(const QStringList& mobiles, OLAsyncCallback callback, OLError* error)
{
    OLLog(OLLogLevelInfo, QStringLiteral("开始异步检查手机号."));
    if (mobiles.isEmpty())
        return OLFailNow(error, kErrorCheckMobiles, kInvalid);
    OLFormFields fields = {{"token", token()}};
    // One "mobiles" field per number, whereas asyncCheckPassports sends a single comma-joined
    // field of the same name.
    for (const QString& m : mobiles)
        fields.append({QStringLiteral("mobiles"), m});
    return OLPostAndAnswer(this, QStringLiteral("delcheck"), fields, {}, OLReplyErrorsOf(kErrorCheckMobiles), callback,
                           error, [this](const QJsonObject& json) {
                               OLLog(OLLogLevelInfo, QStringLiteral("异步检查手机号成功。"));
                               QList<OLBuddyPtr> found;
                               const auto users = OLJsonParser::arrayValueInDictionary(json, QStringLiteral("users"));
                               // A reply without "users" yields an empty list and still counts as
                               // a success.
                               for (const QJsonValue& v : users.value_or(QJsonArray())) {
                                   if (!v.isObject())
                                       continue; // nobody to name
                                   const QJsonObject u = v.toObject();
                                   const QString id = OLJsonParser::stringValueInDictionary(u, QStringLiteral("userId"));
                                   if (id.isEmpty())
                                       continue;
                                   // Passing false skips the detail request that a new stranger
                                   // would otherwise cause, one per person; the fields below come
                                   // from this reply instead. A known person's existing record is
                                   // the one being filled in, so other holders of it see the new
                                   // values.
                                   OLBuddyPtr b = findOrCreateBuddyExt(id, false);
                                   b->setMobile(OLJsonParser::stringValueInDictionary(u, QStringLiteral("mobileNo")));
                                   b->setName(OLJsonParser::stringValueInDictionary(u, QStringLiteral("realName")));
                                   b->setNamePinyin(OLJsonParser::stringValueInDictionary(u, QStringLiteral("pinyin")));
                                   b->setGender(OLLibUtils::convertGender(
                                       OLJsonParser::intValueInDictionary(u, QStringLiteral("gender"))));
                                   b->setPortraitsFrom(OLJsonParser::stringValueInDictionary(u, QStringLiteral("picUrl")));
                                   found.append(b);
                               }
                               return OLAsyncResult::success(QVariant::fromValue(found));
                           });
}

// Sorts the passports by looking each one up in the reply's two arrays. It captures its own copy
// of the list, since the answer comes after the call has returned.
bool OLBuddyManager::asyncCheckPassports(const QStringList& passports, OLAsyncCallback callback, OLError* error)
{
    OLLog(OLLogLevelInfo, QStringLiteral("开始异步检查帐号."));
    if (passports.isEmpty())
        return OLFailNow(error, kErrorCheckPassports, kInvalid);
    const OLFormFields fields = {{"token", token()}, {"mobiles", passports.join(QLatin1Char(','))}};
    return OLPostAndAnswer(this, QStringLiteral("CheckMobiles"), fields, {}, OLReplyErrorsOf(kErrorCheckPassports),
                           callback, error, [this, passports](const QJsonObject& json) {
                               OLLog(OLLogLevelInfo, QStringLiteral("异步检查帐号成功。"));
                               const QSet<QString> users = textsOf(json, QStringLiteral("userList"));
                               const QSet<QString> unregistered = textsOf(json, QStringLiteral("unregUser"));
                               // Loaded once for the whole answer, so it includes invitations that
                               // succeeded while the check was on its way.
                               const QStringList invited = loadInvitedMobiles();
                               OLCheckMobilesResult r;
                               // Goes through the request and not the reply, which keeps the
                               // caller's order and ignores entries nobody asked for. With A, B, C
                               // asked, A in userList, B in unregUser and B invited, the result is
                               // userList A, unregisterList B, invalidList C, invitedList B.
                               for (const QString& p : passports) {
                                   // The registered list is tested first and wins if the service
                                   // names a passport in both.
                                   if (users.contains(p))
                                       r.userList << p;
                                   else if (unregistered.contains(p))
                                       r.unregisterList << p;
                                   else
                                       r.invalidList << p;
                                   // Stands apart from the chain above, so an invited passport
                                   // appears here in addition to its own list.
                                   if (invited.contains(p))
                                       r.invitedList << p;
                               }
                               return OLAsyncResult::success(QVariant::fromValue(r));
                           });
}

bool OLBuddyManager::asyncReportBuddy(const QString& userId, int reportType, OLAsyncCallback callback, OLError* error)
{
    OLLog(OLLogLevelInfo, QStringLiteral("开始异步举报, userId:%1, reportType:%2。").arg(userId).arg(reportType));
    // A report must name whom it is about.
    if (userId.isEmpty())
        return OLFailNow(error, kErrorReport, kInvalid);
    // The reason goes out as its decimal text without a range check; which values are valid is for
    // the service to decide.
    const OLFormFields fields = {{"token", token()}, {"suspects", userId}, {"reportReason", QString::number(reportType)}};
    // The reply's content is not read: reaching the handler is the success, and the callback gets
    // no value.
    return OLPostAndAnswer(this, QStringLiteral("Report"), fields, {}, OLReplyErrorsOf(kErrorReport), callback, error,
                           [](const QJsonObject&) {
                               OLLog(OLLogLevelInfo, QStringLiteral("异步举报成功。"));
                               return OLAsyncResult::success();
                           });
}
