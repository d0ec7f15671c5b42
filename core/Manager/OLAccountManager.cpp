/*
 * Keeps the signed-in user's account in memory and in its store, and turns account operations into
 * form posts whose reply handlers update that account or hand a value to the callback. Login
 * replies, detail answers and user-info notices are merged into the one m_account, then saved and
 * announced. Confirmed profile edits are also queued with a serial number, so that a detail answer
 * asked for earlier cannot undo them. Lookups of other users build fresh buddy objects and leave
 * the own account alone. A bad parameter is refused at once through the error argument, before a
 * request is sent.
 */
#include "Manager/OLAccountManager.h"
#include "Manager/OLAccountErrors.h"

#include "Base/OLLog.h"
#include "Manager/Model/OLSipNotification.h"
#include "Manager/OLAccountEndpoints.h"
#include "Manager/OLAccountSettings.h"
#include "Manager/OLFormPost.h"
#include "Utils/OLJsonParser.h"
#include "Manager/OLLoginEnvironment.h"
#include "Manager/OLLoginStore.h"

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QPointer>
#include <QRegularExpression>

namespace {

const QString kInvalidParameter = QStringLiteral("参数无效！");



} // namespace

OLAccountManager::OLAccountManager(QObject* parent) : QObject(parent), m_settings(std::make_unique<OLAccountSettings>()) {}

OLAccountManager::~OLAccountManager() = default;

void OLAccountManager::initialize() {}

void OLAccountManager::reset()
{
    // Drops this manager's reference only: a holder of the shared account keeps its object, and
    // the stored copy is not deleted.
    m_account.reset();
}

QString OLAccountManager::token() const
{
    return OLLoginEnvironment::loginToken();
}

void OLAccountManager::saveAccount()
{
    // An account without a user id, such as one made during registration, has no folder to go to
    // yet and lives in memory alone.
    if (m_account && !m_account->userId().isEmpty())
        OLAccountStore::save(*m_account);
}

void OLAccountManager::announce()
{
    // The event carries a bare success, so a listener that wants the new values reads them from
    // account().
    m_eventAccountInfoChanged.invokeInMainThread(OLAsyncResult::success());
}

void OLAccountManager::takeLoginReply(const QJsonObject& reply)
{
    // The user id as the login manager reads it: the user signed in, whose folder the account is stored in.
    const QString userId = OLJsonParser::stringValueInDictionary(reply, QStringLiteral("userId"));
    // The same user signing in again keeps the object in memory, so holders of the pointer see the
    // merged values. Another user, or the first one, gets the stored account, or a blank one when
    // nothing is stored.
    if (!m_account || m_account->userId() != userId) {
        OLAccountPtr stored = OLAccountStore::load(userId);
        OLAccountPtr account = stored ? stored : std::make_shared<OLAccount>();
        // Registration notes the passport and mobile before the first login.
        if (m_account && m_account->userId().isEmpty() && !stored) {
            // These go into a blank account only. A stored account is taken as it is, and a
            // previous account that has a user id belongs to somebody else.
            account->setPassport(m_account->passport());
            account->setMobile(m_account->mobile());
        }
        m_account = account;
    }
    // Flattens the reply: the outer fields go in first and those of the inner "user" overwrite
    // them. A reply with an outer "sign" of "a" and an inner one of "b" merges "b".
    QJsonObject fields = reply;
    const QJsonValue user = reply.value(QLatin1String("user"));
    if (user.isObject()) {
        const QJsonObject inner = user.toObject();
        for (auto it = inner.begin(); it != inner.end(); ++it)
            fields.insert(it.key(), it.value());
    }
    // The token is read from the login environment (see token()), so it is taken out before the
    // fields reach the account and its stored copy.
    fields.remove(QLatin1String("token"));
    fields.insert(QLatin1String("userId"), userId); // an inner "user" naming someone else does not change who it is
    m_account->mergeWithDictionary(fields);
    // Saved and announced whatever the merge changed, because the account object itself may have
    // just been replaced.
    saveAccount();
    announce();
}

void OLAccountManager::mergeOwnAccount(const QJsonObject& fields)
{
    if (!m_account)
        m_account = std::make_shared<OLAccount>();
    // The own account stays the signed-in user's: an answer naming another user id would turn it into that user,
    // stored in this user's folder.
    QJsonObject own = fields;
    // An account that has no id yet may take the one in the answer; from then on the id is fixed
    // here.
    if (!m_account->userId().isEmpty())
        own.remove(QLatin1String("userId"));
    // An answer that repeats what is already known neither writes the store nor wakes the screens.
    if (m_account->mergeWithDictionary(own)) {
        saveAccount();
        announce();
    }
}

bool OLAccountManager::asyncGetAccountDetail(OLAsyncCallback callback, OLError* error)
{
    // Noted when the request leaves. With serial 5 now and edits 6 and 7 confirmed while the
    // request is under way, the answer is overlaid with 6 and then 7, so the later edit wins where
    // both set the same field. Edits up to 5 were confirmed before the request and are not laid
    // over it.
    const quint64 sentAfter = m_editSerial;
    return OLPostAndAnswer(this, QLatin1String(OLEndpointAccountDetail), {{"token", token()}}, {}, OLReplyErrorsOf(OLErrorAccountDetail),
                           callback, error, [this, sentAfter](const QJsonObject& json) {
                               const QJsonValue user = json.value(QLatin1String("user"));
                               // The account's fields may be wrapped in "user" or lie at the top
                               // level of the answer; both forms are read.
                               QJsonObject fields = user.isObject() ? user.toObject() : json;
                               for (const auto& [serial, edit] : m_recentEdits)
                                   if (serial > sentAfter)
                                       for (auto it = edit.begin(); it != edit.end(); ++it)
                                           fields.insert(it.key(), it.value());
                               mergeOwnAccount(fields);
                               // The caller gets the shared account after the overlay and merge,
                               // not the raw answer, so later changes show in the object it holds.
                               return OLAsyncResult::success(QVariant::fromValue(m_account));
                           });
}

// --- switches ---

namespace {
// Reads a switch from whichever JSON type the service used: true, a whole number other than 0, or
// the text "1" mean on. A missing value falls through to the text test, fails it and reads as off,
// so the callback hears a success with false.
OLAsyncResult switchValue(const QJsonObject& json)
{
    const QJsonValue v = json.value(QLatin1String("value"));
    const bool on = v.isBool() ? v.toBool() : v.isDouble() ? v.toInteger() != 0 : v.toString() == QLatin1String("1");
    return OLAsyncResult::success(on);
}
} // namespace

bool OLAccountManager::asyncGetNotNoticeNightSetting(OLAsyncCallback callback, OLError* error)
{
    return OLPostAndAnswer(this, QLatin1String(OLEndpointGetUserSwitch),
                           {{"token", token()}, {"type", "notNoticeInNight"}}, {}, OLReplyErrorsOf(OLErrorGetNotNoticeNight), callback, error,
                           switchValue);
}

bool OLAccountManager::asyncGetPrivateSetting(OLAsyncCallback callback, OLError* error)
{
    // The question names the own user as the friend, while setting the same switch sends no id.
    // Without an account the field goes out empty.
    const QString ownId = m_account ? m_account->userId() : QString();
    return OLPostAndAnswer(this, QLatin1String(OLEndpointGetUserSwitch),
                           {{"token", token()}, {"type", "addFriendVerify"}, {"friendId", ownId}}, {},
                           OLReplyErrorsOf(OLErrorGetPrivateSetting), callback, error, switchValue);
}

bool OLAccountManager::asyncSetNotNoticeNightSetting(bool on, OLAsyncCallback callback, OLError* error)
{
    // No reply handler is passed and nothing is stored locally, so the caller learns only from the
    // callback whether the switch was taken.
    return OLPostAndAnswer(this, QLatin1String(OLEndpointSetUserSwitch),
                           {{"token", token()}, {"type", "notNoticeInNight"}, {"value", on ? "1" : "0"}}, {},
                           OLReplyErrorsOf(OLErrorSetNotNoticeNight), callback, error);
}

bool OLAccountManager::asyncSetPrivateSetting(bool on, OLAsyncCallback callback, OLError* error)
{
    return OLPostAndAnswer(this, QLatin1String(OLEndpointSetUserSwitch),
                           {{"token", token()}, {"type", "addFriendVerify"}, {"value", on ? "1" : "0"}}, {},
                           OLReplyErrorsOf(OLErrorSetPrivateSetting), callback, error);
}

// --- profile ---

bool OLAccountManager::asyncModifyAccountDetail(int item, const QVariant& value, OLAsyncCallback callback, OLError* error)
{
    // Each call changes one field. The switch below settles the service's field name and, for
    // items that need checking or converting, the text to send; both the request and the later
    // merge are built from this pair.
    constexpr qint64 kCode = OLErrorModifyAccountDetail;
    QString field;
    QString sent;
    QJsonObject merged; // what the own account takes on success, in the service's JSON form
    // Accepts a date or a date-time only. Other types, even a text that spells a date, give an
    // invalid date, and the edit is refused before anything is sent.
    const auto asDate = [&value]() -> QDate {
        if (value.typeId() == QMetaType::QDate)
            return value.toDate();
        if (value.typeId() == QMetaType::QDateTime)
            return value.toDateTime().date();
        return QDate();
    };
    switch (item) {
    case OLAccountItemRealName: field = QStringLiteral("realName"); break;
    case OLAccountItemEmail: field = QStringLiteral("email"); break;
    case OLAccountItemSign: field = QStringLiteral("sign"); break;
    case OLAccountItemAreaCode: field = QStringLiteral("areaCode"); break;
    case OLAccountItemJob: field = QStringLiteral("job"); break;
    case OLAccountItemCompany: field = QStringLiteral("company"); break;
    case OLAccountItemSchool: field = QStringLiteral("school"); break;
    case OLAccountItemWeChat: field = QStringLiteral("webChatNo"); break;
    case OLAccountItemGender: {
        field = QStringLiteral("gender");
        bool ok = false;
        const qint64 g = value.toLongLong(&ok);
        // A value that is not a readable 0 or 1 goes out as "-1" instead of being refused, unlike
        // the marital status below.
        sent = ok && g == 1 ? QStringLiteral("1") : ok && g == 0 ? QStringLiteral("0") : QStringLiteral("-1");
        break;
    }
    case OLAccountItemBirthYear:
    case OLAccountItemBirthMonth:
    case OLAccountItemBirthDay: {
        const QDate date = asDate();
        if (!date.isValid())
            return OLFailNow(error, kCode, kInvalidParameter);
        field = item == OLAccountItemBirthYear ? QStringLiteral("birthYear")
            : item == OLAccountItemBirthMonth  ? QStringLiteral("birthMonth")
                                               : QStringLiteral("birthDay");
        // Each birth item takes the full date and sends its own part, without leading zeros: for
        // the 7th of May the month item sends "5" and the day item "7". Changing a whole birthday
        // therefore takes three calls.
        sent = QString::number(item == OLAccountItemBirthYear ? date.year()
                               : item == OLAccountItemBirthMonth ? date.month()
                                                                 : date.day());
        break;
    }
    case OLAccountItemMaritalStatus: {
        bool ok = false;
        const int choice = value.toInt(&ok);
        if (!ok || choice < 0 || choice > 2)
            return OLFailNow(error, kCode, kInvalidParameter);
        field = QStringLiteral("maritalStatus");
        // The caller counts the choices from 0 and the service from 1, so 0, 1 and 2 go out as
        // "1", "2" and "3".
        sent = QString::number(choice + 1);
        break;
    }
    default:
        return OLFailNow(error, kCode, kInvalidParameter);
    }
    // Null marks the items that set no text of their own in the switch. They send the value's
    // string form, and an empty one is not refused here.
    if (sent.isNull())
        sent = value.toString();
    merged.insert(field, sent);
    // Two codes stand for a malformed email and two for illegal characters; the mapping is the
    // same whichever item is being edited.
    OLReplyErrors errors = OLReplyErrorsOf(kCode, {{"ERROR_00029", QStringLiteral("您输入的邮箱不符合校验规则，无法修改帐户信息！")},
                                            {"ERROR_00030", QStringLiteral("您输入的邮箱不符合校验规则，无法修改帐户信息！")},
                                            {"ERROR_00005", QStringLiteral("含有非法字符！")},
                                            {"ERROR_00058", QStringLiteral("含有非法字符！")}});
    errors.keepTransportError = true; // a screen keeps an edit that a lost connection stopped
    return OLPostAndAnswer(this, QLatin1String(OLEndpointModifyUserDetail), {{"token", token()}, {field, sent}}, {},
                           errors, callback, error, [this, merged](const QJsonObject& json) {
                               QJsonObject fields = merged;
                               // Age and constellation follow from the birthday, so the service
                               // may send them back with the edit. When present they join the
                               // edit's fields, and so are merged, stored and queued along with
                               // it.
                               for (const char* key : {"age", "constellation"})
                                   if (json.contains(QLatin1String(key)))
                                       fields.insert(QLatin1String(key), json.value(QLatin1String(key)));
                               if (!m_account)
                                   m_account = std::make_shared<OLAccount>();
                               m_account->mergeWithDictionary(fields);
                               // Numbered when confirmed, not when sent. A detail request that
                               // left before this point holds a smaller serial and will lay this
                               // edit over its answer.
                               m_recentEdits.emplace_back(++m_editSerial, fields);
                               // Keeps the latest 32 edits and drops the oldest when a 33rd
                               // arrives. A waiting detail answer could miss an edit only if more
                               // than 32 were confirmed in the meantime.
                               if (m_recentEdits.size() > 32)
                                   m_recentEdits.pop_front();
                               saveAccount();
                               announce();
                               return OLAsyncResult::success();
                           });
}

bool OLAccountManager::asyncModifyAccountSetting(int item, const QVariant& value, OLError* error)
{
    // Item 1 is the only one handled here, and it is also the "setType" sent to the service.
    if (item != 1)
        return OLFailNow(error, OLErrorModifyAccountSetting, kInvalidParameter);
    // The switch is stored before the request and the reply is ignored, so it stays as the user
    // set it even when the service cannot be reached. The caller's error is set for a wrong item
    // only; a refused request ends up in the local one.
    m_settings->setShieldStranger(value.toBool());
    OLError ignored;
    OLPostForm(this, QLatin1String(OLEndpointUserSetting),
               {{"token", token()}, {"setType", "1"}, {"setValue", m_settings->shieldStranger() ? "1" : "0"}}, {},
               [](const OLFormReply&) {}, OLErrorModifyAccountSetting, &ignored);
    return true;
}

bool OLAccountManager::asyncModifyCustomPortrait(const QString& path, OLAsyncCallback callback, OLError* error)
{
    if (path.isEmpty())
        return OLFailNow(error, OLErrorModifyPortrait, kInvalidParameter);
    // The account is not changed here; the screens fetch the detail again. The callback hears the outcome.
    return OLPostAndAnswer(this, QLatin1String(OLEndpointUploadPicture), {{"token", token()}, {"type", "0"}},
                           {OLPortraitFile(path)}, OLReplyErrorsOf(OLErrorModifyPortrait), callback, error, [](const QJsonObject& json) {
                               // Uses the same endpoint as asyncUploadPicture() with the type
                               // fixed at "0". An empty picture address still counts as a success
                               // here, while asyncUploadPicture() turns it into a failure.
                               OLLog(OLLogLevelInfo, QStringLiteral("头像上传结果:%1").arg(OLUploadedPictureUrl(json)));
                               return OLAsyncResult::success(OLUploadedPictureUrl(json));
                           });
}

bool OLAccountManager::asyncModifyAccountAlias(const QString& alias, OLAsyncCallback callback, OLError* error)
{
    OLReplyErrors errors = OLReplyErrorsOf(OLErrorModifyAlias, {{"ERROR_00298", QStringLiteral("您输入的代号已经被使用")}});
    errors.useServerInfo = true;
    errors.keepTransportError = true;
    // The cached alias follows the service: it changes once the service has taken the new one, never before and
    // never after a refusal (a taken alias keeps the old one), and the account's screens are told.
    const QPointer<OLAccountManager> self(this);
    // Wraps the caller's callback so that the cached alias is already changed when the caller
    // hears of the success. The manager may be gone by the time the reply comes, hence the guarded
    // pointer; the caller's callback is invoked in either case.
    const OLAsyncCallback done([self, alias, callback](const OLAsyncResult& r) {
        if (self && r.successed() && self->m_account) {
            self->m_account->setAlias(alias);
            self->m_eventAccountInfoChanged.invokeInMainThread(OLAsyncResult::success());
        }
        callback.invoke(r);
    });
    return OLPostAndAnswer(this, QLatin1String(OLEndpointModifyUserAlias), {{"token", token()}, {"alias", alias}}, {},
                           errors, done, error);
}

bool OLAccountManager::asyncUploadPicture(const QString& path, int type, const QString& content, int height, int width,
                                          OLAsyncCallback callback, OLError* error)
{
    if (path.isEmpty())
        return OLFailNow(error, OLErrorUploadPicture, kInvalidParameter);
    OLFormFields fields = {{"token", token()}, {"type", QString::number(type)}};
    if (!content.isEmpty())
        fields.append({"content", content});
    // A height below 1 means that no size is known, and the field is left out. The height comes
    // first: 600 high and 800 wide gives "600_800".
    if (height >= 1)
        fields.append({"ratio", QStringLiteral("%1_%2").arg(height).arg(width)});
    OLReplyErrors errors = OLReplyErrorsOf(OLErrorUploadPicture);
    errors.keepTransportError = true;
    return OLPostAndAnswer(this, QLatin1String(OLEndpointUploadPicture), fields, {OLPortraitFile(path)}, errors, callback,
                           error, [](const QJsonObject& json) {
                               const QString url = OLUploadedPictureUrl(json);
                               // The address is the whole point of the upload, so an answer
                               // without one becomes a failure even though the request itself went
                               // through.
                               if (url.isEmpty())
                                   return OLAsyncResult::failure(OLMakeError(OLErrorUploadPicture, QString(), QString()));
                               return OLAsyncResult::success(url);
                           });
}

// --- other users ---

QString OLAccountManager::queryType(const QString& query)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    if (!digits.match(query).hasMatch())
        return QString();
    // Eleven digits are taken for a mobile number and other digit texts for a user id:
    // "12345678901" gives "2" and "123456" gives "1". An empty text or "12a" gives null, which
    // both lookups below refuse without asking the service.
    return query.size() == 11 ? QStringLiteral("2") : QStringLiteral("1");
}

bool OLAccountManager::asyncGetUserDetail(const QString& query, OLAsyncCallback callback, OLError* error)
{
    const QString type = queryType(query);
    if (type.isNull())
        return OLFailNow(error, OLErrorUserDetail, kInvalidParameter);
    const OLFormFields fields = {{"token", token()}, {"type", type},         {"queryParam", query},
                                 {"showDevices", "1"}, {"locale", "zh-CN"}, {"mask", "1"}};
    return OLPostAndAnswer(this, QLatin1String(OLEndpointUserDetail), fields, {},
                           OLReplyErrorsOf(OLErrorUserDetail, {{"ERROR_00001", QStringLiteral("帐户不存在！")}}), callback, error,
                           [](const QJsonObject& json) {
                               const QJsonValue user = json.value(QLatin1String("user"));
                               const QJsonObject detail = user.isObject() ? user.toObject() : json;
                               auto buddy = std::make_shared<OLBuddy>();
                               buddy->mergeWithDictionary(detail);
                               // Checked after the merge, since the buddy can only know its state
                               // from the merged fields. An answer that describes no registered
                               // user is reported as a failure.
                               if (!buddy->isRegistered())
                                   return OLAsyncResult::failure(OLMakeError(OLErrorUserDetail, QString(), QString()));
                               return OLAsyncResult::success(QVariant::fromValue(buddy));
                           });
}

bool OLAccountManager::asyncSearchBuddy(const QString& text, OLAsyncCallback callback, OLError* error)
{
    const QString type = queryType(text);
    if (type.isNull())
        return OLFailNow(error, OLErrorSearchBuddy, kInvalidParameter);
    return OLPostAndAnswer(this, QLatin1String(OLEndpointSearchUser),
                           {{"token", token()}, {"type", type}, {"queryParam", text}}, {},
                           OLReplyErrorsOf(OLErrorSearchBuddy, {{"ERROR_00001", QStringLiteral("帐户不存在！")}}), callback, error,
                           [](const QJsonObject& json) {
                               const QJsonValue user = json.value(QLatin1String("user"));
                               auto buddy = std::make_shared<OLBuddy>();
                               buddy->mergeWithDictionary(user.isObject() ? user.toObject() : json);
                               if (!buddy->isRegistered())
                                   return OLAsyncResult::failure(OLMakeError(OLErrorSearchBuddy, QString(), QString()));
                               auto found = std::make_shared<OLSearchBuddyResult>();
                               // Both flags lie beside "user" at the top level of the reply and
                               // are on only for the number 1; a missing one reads as 0 and so as
                               // false.
                               found->setIsFromBigData(json.value(QLatin1String("from")).toInteger() == 1);
                               found->setHasRelation(json.value(QLatin1String("relation")).toInteger() == 1);
                               found->setBuddy(buddy);
                               return OLAsyncResult::success(QVariant::fromValue(found));
                           });
}

void OLAccountManager::processNotificationUserInfoChange(const OLSipNotification& notification)
{
    // A missing level yields an empty object instead of an error, so a notice of another shape
    // ends without a match below.
    const QJsonObject user =
        notification.extra().toObject().value(QLatin1String("details")).toObject().value(QLatin1String("user")).toObject();
    const QJsonValue idValue = user.value(QLatin1String("userId"));
    // The id may come as text or as a number: 42 and "42" both compare as "42". A missing id
    // becomes "0".
    const QString userId = idValue.isString() ? idValue.toString() : QString::number(idValue.toInteger());
    // Only the own account is updated here, and through mergeOwnAccount(), so a notice that
    // changes nothing is neither stored nor announced.
    if (m_account && !userId.isEmpty() && userId == m_account->userId())
        mergeOwnAccount(user);
    // Relatives' changes belong to the buddy manager's lists.
}
