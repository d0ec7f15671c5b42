/*
 * Fetches people near the user page by page and keeps them in one growing list. Refresh and "more"
 * differ only in the offset they ask for and in whether the reply replaces or extends m_list; both
 * go through asyncGetPeoplelist, which builds the form, classifies the reply and hands one
 * OLAsyncResult to its done function. The public calls then pass the whole list, or the failure,
 * to the caller on the main thread.
 */
#include "Manager/OLLocalPeopleManager.h"

#include "Base/OLEvents.h"
#include "Base/OLLog.h"
#include "Helper/OLLocaitonHelper.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLDiscoverySupport.h"
#include "Manager/OLFormPost.h"
#include "Utils/OLJsonParser.h"

namespace {
// Used for a body that is not a JSON object, and also handed to OLPostForm.
constexpr qint64 kErrorUnreadable = 129000000;
constexpr qint64 kErrorServer = 59000000;
} // namespace

OLLocalPeopleManager::OLLocalPeopleManager(const OLLoginState* login, OLAccountManager* accounts, QObject* parent)
    : QObject(parent), m_login(login), m_accounts(accounts)
{
}

void OLLocalPeopleManager::initialize() {}

void OLLocalPeopleManager::reset() { m_list.clear(); }

// Pages are appended without comparing ids, so a user may be listed twice; the earlier entry wins.
OLBuddyPtr OLLocalPeopleManager::findBuddy(const QString& userId) const
{
    for (const OLBuddyPtr& b : m_list)
        if (b->friendId() == userId)
            return b;
    return nullptr;
}

QList<OLBuddyPtr> OLLocalPeopleManager::parseBuddyInArray(const std::optional<QJsonArray>& masks)
{
    // A reply without "masks" yields an empty page, which still counts as success: a refresh then
    // empties the list, while "more" leaves it as it was.
    QList<OLBuddyPtr> page;
    for (const QJsonValue& v : masks.value_or(QJsonArray()))
        if (v.isObject())
            if (OLBuddyPtr b = OLBuddy::parseUserInDictionary(v.toObject()))
                page.append(b);
    return page;
}

bool OLLocalPeopleManager::asyncGetPeopleListRefresh(int count, OLAsyncCallback callback, OLError*)
{
    asyncGetPeoplelist(0, count, [this, callback](const OLAsyncResult& r) {
        if (!r.successed())
            return callback.invokeInMainThread(r);
        m_list = r.result().value<QList<OLBuddyPtr>>();
        // The variant holds its own QList, so later pages added to m_list do not show up in a
        // result already delivered.
        callback.invokeInMainThread(OLAsyncResult(QVariant::fromValue(m_list), true));
    });
    return true;
}

bool OLLocalPeopleManager::asyncGetPeopleListMore(int count, OLAsyncCallback callback, OLError*)
{
    // Offsets start at 0, so the number of entries held is the offset of the next page: with 20
    // held and count 20 the form carries firstNumber 20 and countNumber 20.
    asyncGetPeoplelist(int(m_list.size()), count, [this, callback](const OLAsyncResult& r) {
        if (!r.successed())
            return callback.invokeInMainThread(r);
        m_list.append(r.result().value<QList<OLBuddyPtr>>());
        callback.invokeInMainThread(OLAsyncResult(QVariant::fromValue(m_list), true));
    });
    return true;
}

void OLLocalPeopleManager::asyncGetPeoplelist(int first, int count, std::function<void(const OLAsyncResult&)> done)
{
    OLLog(OLLogLevelInfo, QStringLiteral("开始异步获取本地人列表.first:%1,count:%2").arg(first).arg(count));
    OLFormFields fields;
    const QString token = OLTokenOf(m_account, m_login);
    if (!token.isEmpty())
        fields.append({QStringLiteral("token"), token});
    fields.append({QStringLiteral("firstNumber"), QString::number(first)});
    fields.append({QStringLiteral("countNumber"), QString::number(count)});
    // Stays unset only when there is no area code, which is what selects province and city below.
    std::optional<QString> area;
    if (m_place) {
        area = m_place->areaCode();
    } else if (OLAccountManager* accounts = m_accounts) {
        // Tests isNull, not isEmpty: an empty but non-null code is still sent as "area".
        if (OLAccountPtr account = accounts->account(); account && !account->areaCode().isNull())
            area = account->areaCode();
    }
    if (area) {
        fields.append({QStringLiteral("area"), *area});
    } else {
        // Null when a place is set, so both lines below must test m_place before touching it.
        OLLocaitonHelper* location = m_place ? nullptr : OLLocaitonHelper::GetInstance();
        fields.append({QStringLiteral("province"), m_place ? m_place->province() : location->getProvince()});
        fields.append({QStringLiteral("city"), m_place ? m_place->city() : location->getCity(false)});
    }
    OLError notSent;
    const bool sent = OLPostForm(this, QStringLiteral("mask_list"), fields, {},
        [done](const OLFormReply& reply) {
            if (!reply.transportError.isNull()) {
                OLLog(OLLogLevelError, QStringLiteral("异步获取本地人失败：%1。").arg(reply.transportError.code()));
                return done(OLAsyncResult(QVariant(), false, reply.transportError));
            }
            OLJsonParser parser;
            if (!parser.parse(reply.body) || !parser.value().isObject())
                return done(OLAsyncResult(QVariant(), false, OLMakeError(kErrorUnreadable, QString(), QString())));
            // The key's presence alone marks a failure, whatever its value: even an error_code of
            // "0" ends here.
            if (parser.dict().contains(QLatin1String("error_code"))) {
                const QString code = parser.stringValue(QStringLiteral("error_code"));
                OLLog(OLLogLevelError, QStringLiteral("异步获取本地人失败：%1。").arg(code));
                return done(OLAsyncResult(QVariant(), false,
                                          OLMakeError(kErrorServer, code, parser.stringValue(QStringLiteral("error_info")))));
            }
            OLLog(OLLogLevelInfo, QStringLiteral("异步获取本地人成功。"));
            done(OLAsyncResult(QVariant::fromValue(parseBuddyInArray(parser.arrayValue(QStringLiteral("masks")))), true));
        },
        kErrorUnreadable, &notSent);
    // The public calls have no other way to report this, since they return true regardless and
    // leave their error argument untouched.
    if (!sent)
        done(OLAsyncResult(QVariant(), false, notSent));
}
