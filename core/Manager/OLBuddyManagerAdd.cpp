// The buddy manager's adds: one request for one or more people, each answered with its own outcome.
#include "Manager/OLBuddyManager.h"

#include "Base/OLLog.h"
#include "Manager/OLMessageInfo.h"
#include "Manager/OLFormPost.h"
#include "Utils/OLJsonParser.h"
#include "Manager/OLLoginEnvironment.h"
#include "Utils/OLLibUtils.h"


namespace {

// Turns the different kinds of add (plain, relation request or confirmation, television, address
// book) into form posts that share one reply path. The thin wrappers choose an add type and go
// through asyncAddBuddys, which builds the fields; binding with a password and the address-book
// request build their own fields and join at postAdd. From there applyAddReply works on the shared
// OLNormalBuddyList, posts the events, saves the list and shapes the callback's result. Bad
// arguments end in OLFailNow before anything is posted.
constexpr qint64 kErrorAdd = 19000000;
// Used by the address-book relation request alone, as kErrorBindTV is by binding with a password.
// Binding without one goes through asyncAddBuddys and so reports kErrorAdd.
constexpr qint64 kErrorRelationChange = 138000000;
constexpr qint64 kErrorBindTV = 139000000;

// The failure of one person, by the negative id the service gives in that person's record.
QString failureText(qint64 id)
{
    // Serves both levels of failure: applyAddReply passes a person's relatedId, addErrors the id
    // it pairs with a whole-reply code. An id without a case, such as -5, gives a null text, and
    // the failure then carries just its code.
    switch (id) {
    case -1: return QStringLiteral("联系人已达到上限，请删除不常用的联系人后重试！");
    case -2: return QStringLiteral("TA已经是你的联系人啦！");
    case -3: return QStringLiteral("不能添加自己为联系人！");
    case -4: return QStringLiteral("由于对方进行了隐私设置，你不能进行此操作！");
    case -6: return QStringLiteral("请输入11位正确手机号码！");
    default: return QString();
    }
}

// The whole-reply failures of an add under an operation's code; extra codes are tested first.
OLReplyErrors addErrors(qint64 code, std::vector<OLServerErrorText> extra = {})
{
    // Appending the shared codes behind extra is what lets an operation's own texts win. For
    // example ERROR_00402 becomes id -2 and so reads the same whether it fails the whole reply or
    // one person.
    for (const auto& [server, id] : std::initializer_list<std::pair<const char*, qint64>>{
             {"ERROR_00401", -1}, {"ERROR_00402", -2}, {"ERROR_00403", -3}, {"ERROR_00404", -4}, {"ERROR_00407", -6}})
        extra.push_back({server, failureText(id)});
    return OLReplyErrorsOf(code, std::move(extra));
}

} // namespace

// Mobile numbers and user ids may be mixed in one call, since the field name is chosen per
// passport. Aliases are sent for types 4 and 5 and ignored for the others.
bool OLBuddyManager::asyncAddBuddys(const QStringList& passports, const QStringList& aliases, int addType,
                                    const QString& relationCode, const QString& customRelation, bool single,
                                    OLAsyncCallback callback, OLError* error)
{
    OLLog(OLLogLevelInfo, QStringLiteral("开始异步添加联系人."));
    // In Qt a null string equals an empty one, so this also refuses a list holding "". One blank
    // passport fails the whole call.
    if (passports.isEmpty() || passports.contains(QString()))
        return OLFailNow(error, kErrorAdd, QStringLiteral("参数无效！"));
    OLFormFields fields = {{"token", token()}};
    for (const QString& p : passports)
        fields.append({OLLibUtils::validPassport(p) == 2 ? QStringLiteral("friendMobiles") : QStringLiteral("friendIds"), p});
    if (addType == 4 || addType == 5)
        for (const QString& a : aliases)
            fields.append({QStringLiteral("aliasNames"), a});
    fields.append({{"deviceType", "2"}, {"autoAddFriend", "0"}, {"forbidPrivacy", "1"}});
    // The type itself travels as "confirm", so 2 tells the service that this is a confirmation. A
    // null relation text leaves its field out, while an empty one is still sent as an empty value.
    if (addType >= 1 && addType <= 3) {
        fields.append({QStringLiteral("confirm"), QString::number(addType)});
        if (!relationCode.isNull())
            fields.append({QStringLiteral("rnames"), relationCode});
        if (!customRelation.isNull())
            fields.append({QStringLiteral("rnOthers"), customRelation});
    }
    if (addType == 4)
        fields.append({QStringLiteral("rmUnClose"), QStringLiteral("1")});
    return postAdd(QStringLiteral("AddContactPerson"), fields, addErrors(kErrorAdd), single, addType, std::move(callback),
                   error);
}

// The one place where an add's reply is bound to applyAddReply, so each operation keeps its own
// error code but shares the list handling.
bool OLBuddyManager::postAdd(const QString& key, const OLFormFields& fields, const OLReplyErrors& errors, bool single,
                             int addType, OLAsyncCallback callback, OLError* error)
{
    // Copied out because the reply handler runs after this call has returned, when the reference
    // to errors may no longer be valid.
    const qint64 code = errors.code;
    return OLPostAndAnswer(this, key, fields, {}, errors, callback, error,
                           [this, single, addType, code](const QJsonObject& json) {
                               return applyAddReply(json, single, addType, code);
                           });
}

// Walks the people in reply order and gives each one outcome: failed, newly listed, or already
// listed. The list version and the save follow once, after the loop.
OLAsyncResult OLBuddyManager::applyAddReply(const QJsonObject& json, bool single, int addType, qint64 code)
{
    OLNormalBuddyList& normal = OLNormalBuddyList::getInstance();
    QList<OLAsyncResult> outcomes;
    QList<OLBuddyPtr> changed;
    bool appended = false;
    for (const OLBuddyPtr& b : OLBuddy::parseBuddys(json)) {
        // A negative id is a failure number, except kNoRelatedId, which marks a record without
        // one. With -2 the outcome is a failure under the operation's code with the "already your
        // contact" text, and the record goes along so the caller can tell whom it concerns.
        if (b->relatedId() < 0 && b->relatedId() != OLBuddy::kNoRelatedId) {
            outcomes.append(OLAsyncResult::failure(OLMakeError(code, QString(), failureText(b->relatedId())),
                                                   QVariant::fromValue(b)));
            continue;
        }
        // True means the list took this very record, so the outcome shares it with the list.
        if (normal.addBuddy(b)) {
            appended = true;
            outcomes.append(OLAsyncResult::success(QVariant::fromValue(b)));
            continue;
        }
        // A confirmation concerns someone already listed as waiting: the held record takes the confirmed
        // relation (other adds leave a listed person as it is).
        OLBuddyPtr held = normal.getBuddyById(b->friendId());
        if (addType == 2 && held && OLNormalBuddyList::mergeBuddy(*held, *b))
            changed.append(held);
        // Hands out the list's own record where there is one, not the freshly parsed copy, so
        // later changes to the listed person are seen by the caller too.
        outcomes.append(OLAsyncResult::success(QVariant::fromValue(held ? held : b)));
    }
    if (!changed.isEmpty())
        m_eventInfoChanged.invokeInMainThread(OLAsyncResult::success(QVariant::fromValue(changed)));
    // One update event covers the whole reply, however many people joined.
    if (appended) {
        m_eventListUpdate.invokeInMainThread(OLAsyncResult::success());
        asyncGetBuddyStatus();
    }
    // Set before the save so that the file holds the new people together with the version that
    // includes them.
    normal.buddy_list().setList_version(OLJsonParser::int64ValueInDictionary(json, QStringLiteral("listUpdateAt")));
    normal.save();
    // A list result counts as a success even when people in it failed; callers must look into each
    // outcome.
    if (!single)
        return OLAsyncResult::success(QVariant::fromValue(outcomes));
    // A reply that names nobody has no first outcome, so it becomes a failure without text.
    return outcomes.isEmpty() ? OLAsyncResult::failure(OLMakeError(code, QString(), QString())) : outcomes.front();
}

// Type 1 with null relation texts, which is all that separates it from asyncRelationRequest on the
// wire.
bool OLBuddyManager::asyncAddBuddy(const QString& passport, OLAsyncCallback callback, OLError* error)
{
    OLLog(OLLogLevelInfo, QStringLiteral("开始异步添加联系人(单个人)."));
    return asyncAddBuddys({passport}, {}, 1, QString(), QString(), true, std::move(callback), error);
}

bool OLBuddyManager::asyncRelationRequest(const QString& passport, const QString& relationCode,
                                          const QString& customRelation, OLAsyncCallback callback, OLError* error)
{
    OLLog(OLLogLevelInfo, QStringLiteral("开始异步发送关系请求(单个人)."));
    return asyncAddBuddys({passport}, {}, 1, relationCode, customRelation, true, std::move(callback), error);
}

// Type 2 matters twice: it is sent as "confirm", and it makes applyAddReply merge the answered
// relation into the record already listed.
bool OLBuddyManager::asyncRelationConfirm(const QString& passport, const QString& relationCode,
                                          const QString& customRelation, OLAsyncCallback callback, OLError* error)
{
    OLLog(OLLogLevelInfo, QStringLiteral("开始异步发送关系确认(单个人)."));
    // A confirmation taken marks that person's message-box entries read and related.
    return asyncAddBuddys({passport}, {}, 2, relationCode, customRelation, true,
                          markingBoxOnSuccess(passport, &OLMessageInfoList::confirmRelation, std::move(callback)), error);
}

bool OLBuddyManager::asyncBindTV(const QString& account, OLAsyncCallback callback, OLError* error)
{
    OLLog(OLLogLevelInfo, QStringLiteral("开始异步绑定电视."));
    // Stops null here; an empty account is refused by asyncAddBuddys with the same code and text.
    if (account.isNull())
        return OLFailNow(error, kErrorAdd, QStringLiteral("参数无效！"));
    return asyncAddBuddys({account}, {}, 3, QString(), QString(), true, std::move(callback), error);
}

bool OLBuddyManager::asyncBindTV(const QString& account, const QString& password, OLAsyncCallback callback, OLError* error)
{
    // Neither the account nor the password is logged.
    OLLog(OLLogLevelInfo, QStringLiteral("开始异步绑定电视(带密码)."));
    if (account.isNull() || password.isNull())
        return OLFailNow(error, kErrorBindTV, QStringLiteral("参数无效！"));
    const QString key = QStringLiteral("BindContactPerson");
    // Must stay ahead of the form and the post: the address comes from the login environment, so
    // it is checked on each call before the password is put into a request.
    if (!OLCarriesSecretsSafely(OLLoginEnvironment::endpointAddress(key))) {
        OLLog(OLLogLevelError, QStringLiteral("绑定电视的地址既非https也非本机，密码不发送。"));
        return OLFailNow(error, kErrorBindTV, QStringLiteral("参数无效！"));
    }
    const OLFormFields fields = {{"token", token()}, {"friendId", account}, {"password", password}};
    // Type 3 is not sent here; it just tells applyAddReply to leave an already listed record
    // unmerged. The two extra codes give the wrong account and the wrong password their own texts.
    return postAdd(key, fields,
                   addErrors(kErrorBindTV, {{"ERROR_00001", QStringLiteral("您输入的电视账号不存在！")},
                                            {"ERROR_00020", QStringLiteral("哎，密码好像不对吧?")}}),
                   true, 3, std::move(callback), error);
}

bool OLBuddyManager::asyncUploadMobiles(const QList<QPair<QString, QString>>& mobiles, OLAsyncCallback callback,
                                        OLError* error)
{
    if (mobiles.isEmpty())
        return OLFailNow(error, kErrorAdd, QStringLiteral("参数无效！"));
    // Filled in step, a blank name included, so that name and number keep the same position in
    // both lists.
    QStringList numbers, names;
    for (const auto& [number, name] : mobiles) {
        numbers << number;
        names << name;
    }
    // The size decides the result's shape: one pair answers with that person's outcome, two or
    // more with a QList<OLAsyncResult>.
    return asyncAddBuddys(numbers, names, 4, QString(), QString(), mobiles.size() == 1, std::move(callback), error);
}

bool OLBuddyManager::asyncAddAdressBookBuddy(const QString& mobile, const QString& alias, OLAsyncCallback callback,
                                             OLError* error)
{
    // A null alias sends no aliasNames field at all; an empty one is sent as an empty name.
    return asyncAddBuddys({mobile}, alias.isNull() ? QStringList() : QStringList{alias}, 5, QString(), QString(), true,
                          std::move(callback), error);
}

bool OLBuddyManager::asyncRequestAddressBookRelation(const QString& passport, const QString& relationCode,
                                                     const QString& customRelation, OLAsyncCallback callback,
                                                     OLError* error)
{
    OLLog(OLLogLevelInfo, QStringLiteral("开始异步发送通讯录关系请求."));
    if (passport.isEmpty())
        return OLFailNow(error, kErrorRelationChange, QStringLiteral("参数无效！"));
    // This endpoint takes one person and singular field names (friendMobile, rname, rnOther),
    // unlike the repeated plural ones of asyncAddBuddys, so the two field lists cannot be swapped.
    OLFormFields fields = {{"token", token()},
                           {OLLibUtils::validPassport(passport) == 2 ? QStringLiteral("friendMobile") : QStringLiteral("friendId"),
                            passport},
                           {"confirm", "1"}};
    if (!relationCode.isNull())
        fields.append({QStringLiteral("rname"), relationCode});
    if (!customRelation.isNull())
        fields.append({QStringLiteral("rnOther"), customRelation});
    // Passing type 1 means a person already listed keeps the held relation.
    return postAdd(QStringLiteral("ContactConfirm"), fields, addErrors(kErrorRelationChange), true, 1, std::move(callback),
                   error);
}
