/*
 * Turns a message-box entry into the strings shown for it, choosing by the entry's numeric type.
 * messageContent is the switchboard: chat, group and audit entries go to their own helpers, the
 * other known types are answered on the spot. notificationContent joins name and content into one
 * line, while MessageContentAttributedString renders the content alone and keeps the result in a
 * map shared by the whole process. That map has no lock, so the function has to be called from one
 * thread.
 */
#include "OLMessageInfo+UI.h"

#include "Base/OLFactory.h"
#include "Common/MarkupParser.h"
#include "Common/OLBuddy+Ext.h"
#include "Common/OLStyle.h"
#include "Helper/OLRelationHelper.h"
#include "Manager/Model/OLBuddy.h"
#include "Manager/Model/OLMessage.h"
#include "Manager/OLBuddyManager.h"
#include "Manager/OLGroupManager.h"
#include "Manager/Model/OLGroup.h"
#include "NSString+UI.h"

#include <map>

namespace OLMessageInfoUI {

QString messageName(const OLMessageInfo& info)
{
    if (info.type == 620 || info.type == 625) {
        // A group chat's record does not name its group: the entry, else the groups the user is in, do.
        if (info.message && !info.message->toGroupName.isEmpty())
            return info.message->toGroupName;
        if (!info.friendName.isEmpty())
            return info.friendName;
        OLGroupManager* groups = OLFactory::GetInstance()->groupManager();
        // The lookup needs both the manager and the message; without either, or with a group that
        // has no name, the fixed word for a group chat is returned.
        const OLGroupPtr group = groups && info.message ? groups->findGroupbyId(info.message->toGroup) : nullptr;
        return group && !group->name().isEmpty() ? group->name() : QStringLiteral("群聊");
    }
    OLBuddyManager* buddies = OLFactory::GetInstance()->buddyManager();
    const OLBuddyPtr friendBuddy = buddies ? buddies->findBuddy(info.friendId) : nullptr;
    // A person in the contacts is named as the lists name them (the alias, else the name); the entry's own
    // names stand for anyone else (a chat entry carries none: the service sends the sender's id alone).
    const bool named = friendBuddy && (!friendBuddy->alias().isEmpty() || !friendBuddy->name().isEmpty());
    // The first non-empty source wins. Since named requires an alias or a name, displayName cannot
    // reach its id, mobile or "未知" steps here. An entry of type 606 with friendId 123 and no names
    // gives "来自电视：123".
    QString name = named                            ? displayName(*friendBuddy)
                   : !info.friendAliasName.isEmpty() ? info.friendAliasName
                   : !info.friendName.isEmpty()      ? info.friendName
                   : info.type == 606                ? QStringLiteral("来自电视：%1").arg(info.friendId)
                                                     : info.friendId;
    // A chat entry from someone outside the contacts, or there with a relation other than 1, gets
    // a suffix: mask name A gives "A[来自本地人]". Without a mask name the name chosen above takes its
    // place.
    if (info.type == 655 && (!friendBuddy || friendBuddy->relationType() != 1))
        name = QStringLiteral("%1[来自本地人]").arg(!info.maskName.isEmpty() ? info.maskName : name);
    return name;
}

QString chatMessageContent(const OLMessageInfo& info)
{
    // A missing chat message counts as type 0 and ends in the default text, so case 1 can use the
    // pointer without a check of its own.
    const int type = info.chatMessage ? info.chatMessage->type() : 0;
    switch (type) {
    case 1: return MarkupParser::plainText(info.chatMessage->content()).trimmed();
    case 2: return QStringLiteral("[图片]");
    case 3: return QStringLiteral("[小视频]");
    case 4: return QStringLiteral("[语音留言]");
    case 9: return QStringLiteral("[拨打音频通话]");
    case 10: return QStringLiteral("[接听音频通话]");
    case 11:
    case 12: return QStringLiteral("[未接音频通话]");
    case 30: return QStringLiteral("[转发动态]");
    case 50:
    case 51: return QStringLiteral("[视频通话]");
    case 52:
    case 53: return QStringLiteral("[未接视频通话]");
    default: return QStringLiteral("发来一条消息");
    }
}

QString groupMessageContent(const OLMessageInfo& info)
{
    // The empty texts of this function are not null, while messageContent gives a null string for
    // an unknown type; test with isEmpty() to catch both.
    if (!info.message)
        return QStringLiteral("");
    const QString& from = info.message->fromUserName;
    switch (info.message->type) {
    // Type 0 is shown as it stands, with no sender in front and no markup removed.
    case 0: return info.message->content;
    // Both values go into one arg call, so a "%2" inside the sender's name is not taken for a
    // placeholder. Sender A with the text "hi " gives "A:hi".
    case 1: return QStringLiteral("%1:%2").arg(from, MarkupParser::plainText(info.message->content).trimmed());
    case 2: return QStringLiteral("%1:[图片]").arg(from);
    case 3: return QStringLiteral("%1:[小视频]").arg(from);
    case 4: return QStringLiteral("%1:[语音留言]").arg(from);
    case 30:
    case 31:
    case 32:
    case 33:
    case 14: return QStringLiteral("%1发来一条消息").arg(from); // 14: a sticker
    default: return QStringLiteral("");
    }
}

QString groupAuditContent(const OLMessageInfo& info)
{
    // An entry without status info counts as status 0 and gives the empty text.
    switch (info.statusInfo ? info.statusInfo->fromUserStatus() : 0) {
    case 1: return QStringLiteral("您创建的群已经审核通过");
    case 2: return QStringLiteral("您创建的群未审核通过");
    case 6: return QStringLiteral("您更新的群信息未审核通过");
    case 7: return QStringLiteral("您更新的群信息已审核通过");
    default: return QStringLiteral("");
    }
}

namespace {
QString relationName(const OLMessageInfo& info)
{
    // The custom relation is used only when there is no code; a code the helper does not know
    // gives a null name, not the custom one.
    if (info.relateionCode.isEmpty())
        return info.customRelation;
    const OLRelationPtr role = OLRelationHelper::getInstance().roleByCode(info.relateionCode);
    return role ? role->name() : QString();
}
} // namespace

QString messageContent(const OLMessageInfo& info)
{
    switch (info.type) {
    case 600:
        // Both conditions must hold: relation type 1 on a request that is not the user's own still
        // reads as an invitation to become relatives.
        return info.relationType == 1 && info.isSelfRequestRelation ? QStringLiteral("确认了和你的亲友关系")
                                                                    : QStringLiteral("我想添加你为亲友");
    case 601: return info.content;
    case 602: return QStringLiteral("未接视频通话");
    case 603: return QStringLiteral("未接语音通话");
    case 604: return QStringLiteral("给你留言了");
    case 605: return QStringLiteral("回复了你的留言");
    case 606: return QStringLiteral("向您催照片");
    case 608:
        return info.relConfirm && info.isSelfRequestRelation ? QStringLiteral("确认了和你的亲友关系")
                                                             : QStringLiteral("想确认你是他的%1").arg(relationName(info));
    case 609: return QStringLiteral("我加入了托维玛，帮你获得了10个积分");
    case 620: return QStringLiteral("%1申请加入群").arg(info.message ? info.message->fromUserName : QString());
    case 625: return groupMessageContent(info);
    case 630: return groupAuditContent(info);
    case 655: return chatMessageContent(info);
    default: return QString();
    }
}

QString notificationContent(const OLMessageInfo& info)
{
    return QStringLiteral("%1 %2").arg(messageName(info), messageContent(info));
}

namespace {
// The weak pointer keeps the cache from prolonging an entry's life; the rendered text stays until
// a sweep or a new entry at the same address replaces it.
struct CachedContent {
    std::weak_ptr<OLMessageInfo> entry;
    NSAttributedString text;
};
// Keyed by the entry object; an entry gone (or an address reused by a new one) is made again.
std::map<const OLMessageInfo*, CachedContent>& contentCache()
{
    static std::map<const OLMessageInfo*, CachedContent> cache;
    return cache;
}
} // namespace

NSAttributedString MessageContentAttributedString(const OLMessageInfoPtr& info)
{
    if (!info)
        return {};
    auto& cache = contentCache();
    // The address finds the slot and the locked pointer proves it is the same object: an expired
    // one locks to null, which cannot equal the non-null info.
    if (auto it = cache.find(info.get()); it != cache.end() && it->second.entry.lock() == info)
        return it->second.text;
    // The sweep runs only on a miss with more than 512 slots and drops only dead entries, so 600
    // living ones all stay and each further miss sweeps again.
    if (cache.size() > 512)
        std::erase_if(cache, [](const auto& e) { return e.second.entry.expired(); });
    const UIColor colour = info->type == 601 ? OLPalette::messageBoxSystem()
                           : info->msgRead   ? OLPalette::messageBoxRead()
                                             : OLPalette::messageBoxUnread();
    // The service's text notices may name a phone number or a web page: those become links.
    const quint64 links = info->type == 601 ? NSStringUI::kDefaultCheckTypes : 0;
    // Escaping stays on because the content can hold text people typed; a check type of 0 asks for
    // no links.
    NSAttributedString text = NSStringUI::DTEmtionsAttributeString(messageContent(*info), true, links,
                                                                   OLCommonStyle::messageBoxContentFont(), colour);
    cache[info.get()] = {info, text};
    return text;
}

} // namespace OLMessageInfoUI
