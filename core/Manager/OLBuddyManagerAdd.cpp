// The buddy manager's adds: one request for one or more people, each answered with its own outcome.
#include "Manager/OLBuddyManager.h"

#include "Base/OLLog.h"
#include "Manager/OLFormPost.h"
#include "Utils/OLJsonParser.h"
#include "Utils/OLLibUtils.h"

namespace {

constexpr qint64 kErrorAdd = 19000000;

// The failure of one person, by the negative id the service gives in that person's record.
QString failureText(qint64 id)
{
    switch (id) {
    case -1: return QStringLiteral("联系人已达到上限，请删除不常用的联系人后重试！");
    case -2: return QStringLiteral("TA已经是你的联系人啦！");
    case -3: return QStringLiteral("不能添加自己为联系人！");
    case -4: return QStringLiteral("由于对方进行了隐私设置，你不能进行此操作！");
    case -6: return QStringLiteral("请输入11位正确手机号码！");
    default: return QString();
    }
}

OLReplyErrors addErrors()
{
    return OLReplyErrorsOf(kErrorAdd, {{"ERROR_00401", failureText(-1)},
                                       {"ERROR_00402", failureText(-2)},
                                       {"ERROR_00403", failureText(-3)},
                                       {"ERROR_00404", failureText(-4)},
                                       {"ERROR_00407", failureText(-6)}});
}

} // namespace

bool OLBuddyManager::asyncAddBuddys(const QStringList& passports, const QStringList& aliases, int addType,
                                    const QString& relationCode, const QString& customRelation, bool single,
                                    OLAsyncCallback callback, OLError* error)
{
    OLLog(OLLogLevelInfo, QStringLiteral("开始异步添加联系人."));
    if (passports.isEmpty() || passports.contains(QString()))
        return OLFailNow(error, kErrorAdd, QStringLiteral("参数无效！"));
    OLFormFields fields = {{"token", token()}};
    for (const QString& p : passports)
        fields.append({OLLibUtils::validPassport(p) == 2 ? QStringLiteral("friendMobiles") : QStringLiteral("friendIds"), p});
    if (addType == 4 || addType == 5)
        for (const QString& a : aliases)
            fields.append({QStringLiteral("aliasNames"), a});
    fields.append({{"deviceType", "2"}, {"autoAddFriend", "0"}, {"forbidPrivacy", "1"}});
    if (addType >= 1 && addType <= 3) {
        fields.append({QStringLiteral("confirm"), QString::number(addType)});
        if (!relationCode.isNull())
            fields.append({QStringLiteral("rnames"), relationCode});
        if (!customRelation.isNull())
            fields.append({QStringLiteral("rnOthers"), customRelation});
    }
    if (addType == 4)
        fields.append({QStringLiteral("rmUnClose"), QStringLiteral("1")});
    return OLPostAndAnswer(this, QStringLiteral("AddContactPerson"), fields, {}, addErrors(), callback, error,
                           [this, single, addType](const QJsonObject& json) {
                               OLNormalBuddyList& normal = OLNormalBuddyList::getInstance();
                               QList<OLAsyncResult> outcomes;
                               QList<OLBuddyPtr> changed;
                               bool appended = false;
                               for (const OLBuddyPtr& b : OLBuddy::parseBuddys(json)) {
                                   if (b->relatedId() < 0 && b->relatedId() != OLBuddy::kNoRelatedId) {
                                       outcomes.append(OLAsyncResult::failure(
                                               OLMakeError(kErrorAdd, QString(), failureText(b->relatedId())),
                                               QVariant::fromValue(b)));
                                       continue;
                                   }
                                   if (normal.addBuddy(b)) {
                                       appended = true;
                                       outcomes.append(OLAsyncResult::success(QVariant::fromValue(b)));
                                       continue;
                                   }
                                   // A confirmation concerns someone already listed as waiting: the held record
                                   // takes the confirmed relation (other adds leave a listed person as it is).
                                   OLBuddyPtr held = normal.getBuddyById(b->friendId());
                                   if (addType == 2 && held && OLNormalBuddyList::mergeBuddy(*held, *b))
                                       changed.append(held);
                                   outcomes.append(OLAsyncResult::success(QVariant::fromValue(held ? held : b)));
                               }
                               if (!changed.isEmpty())
                                   m_eventInfoChanged.invokeInMainThread(OLAsyncResult::success(QVariant::fromValue(changed)));
                               if (appended)
                                   m_eventListUpdate.invokeInMainThread(OLAsyncResult::success());
                               normal.buddy_list().setList_version(
                                       OLJsonParser::int64ValueInDictionary(json, QStringLiteral("listUpdateAt")));
                               normal.save();
                               if (!single)
                                   return OLAsyncResult::success(QVariant::fromValue(outcomes));
                               return outcomes.isEmpty() ? OLAsyncResult::failure(OLMakeError(kErrorAdd, QString(), QString()))
                                                         : outcomes.front();
                           });
}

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

bool OLBuddyManager::asyncRelationConfirm(const QString& passport, const QString& relationCode,
                                          const QString& customRelation, OLAsyncCallback callback, OLError* error)
{
    OLLog(OLLogLevelInfo, QStringLiteral("开始异步发送关系确认(单个人)."));
    return asyncAddBuddys({passport}, {}, 2, relationCode, customRelation, true, std::move(callback), error);
}
