/*
 * Keeps the list of head pictures, from a stored copy at start and from the service afterwards.
 * initialize loads the file and ties a refresh to the configuration event; asyncHeadADList posts
 * the request and cbRefreshList turns the reply into the new m_headADList, saves it and announces
 * it. getHeadADList reads whatever list is current.
 */
#include "Manager/OLWidgetManager.h"

#include "Base/OLList.h"
#include "Base/OLLog.h"
#include "Helper/OLPersistentHelper.h"
#include "Manager/OLConfigManager.h"
#include "Manager/OLFormPost.h"
#include "Utils/OLJsonParser.h"

OLWidgetManager::OLWidgetManager(OLConfigManager* config, QObject* parent) : QObject(parent), m_config(config) {}

void OLWidgetManager::initialize()
{
    // The stored list is loaded first, so getHeadADList can answer before a reply arrives. Without
    // a config object nothing here starts a refresh.
    loadHeadAD();
    if (OLConfigManager* config = m_config)
        config->eventConfigGeted().attachBlock([this](const OLNotification&) { asyncHeadADList(0, OLAsyncCallback()); },
                                               this);
}

bool OLWidgetManager::asyncHeadADList(qint64, const OLAsyncCallback& callback, OLError*)
{
    OLLog(OLLogLevelInfo, QStringLiteral("开始异步获取头图."));
    OLError notSent;
    const bool sent = OLPostForm(this, QStringLiteral("share_getheadpic"), {{QStringLiteral("client"), QStringLiteral("2")}},
                                 {}, [this, callback](const OLFormReply& reply) { cbRefreshList(reply, callback); },
                                 kListCode, &notSent);
    // A request that could not be sent is reported twice, through the callback and by the false
    // result. Once it is sent, the outcome comes through cbRefreshList.
    if (!sent) {
        OLLog(OLLogLevelError, QStringLiteral("异步获取头图失败：%1。").arg(notSent.code()));
        callback.invokeInMainThread(OLAsyncResult::failure(notSent));
    }
    return sent;
}

void OLWidgetManager::cbRefreshList(const OLFormReply& reply, const OLAsyncCallback& callback)
{
    OLReplyErrors errors = OLReplyErrorsOf(kListCode);
    errors.keepTransportError = true;
    errors.useServerInfo = true;
    const OLReplyRead read = OLReadReply(reply, errors);
    // On failure the method returns before touching m_headADList, so the earlier list and its file
    // stay in use.
    if (!read.ok) {
        if (reply.transportError)
            OLLog(OLLogLevelError, QStringLiteral("异步获取头图失败：%1。").arg(read.error.getDescription()));
        else if (!read.error.serverCode().isEmpty())
            OLLog(OLLogLevelError, QStringLiteral("异步获取头列表失败：%1。").arg(read.error.serverCode()));
        callback.invokeInMainThread(OLAsyncResult::failure(read.error));
        return;
    }
    OLLog(OLLogLevelInfo, QStringLiteral("异步获取头,进行解析。"));
    // A reply without "headpic" is parsed as an empty array, so the old list is replaced in that
    // case too.
    m_headADList = OLHeadAD::parseHeadADInArray(
        OLJsonParser::arrayValueInDictionary(read.json, QStringLiteral("headpic")).value_or(QJsonArray()));
    saveHeadAD();
    // The caller and the event receive the same list. The event also serves refreshes started by
    // initialize, whose callback is empty.
    const QVariant list = QVariant::fromValue(m_headADList);
    callback.invokeInMainThread(OLAsyncResult::success(list));
    m_eventHeadADUpdate.invokeInMainThread(OLAsyncResult::success(list));
}

QList<OLHeadADPtr> OLWidgetManager::getHeadADList(int role) const
{
    // The entries keep the order of the full list, and a role that matches none gives an empty
    // list.
    QList<OLHeadADPtr> out;
    for (const OLHeadADPtr& ad : m_headADList)
        if (ad->role() == role)
            out.append(ad);
    return out;
}

bool OLWidgetManager::loadHeadAD()
{
    return OLLoadRecordListFile(m_headADList, OLPersistentHelper::headADListPath(), QStringLiteral("加载头图文件失败：%1。"));
}

bool OLWidgetManager::saveHeadAD() const { return OLSaveRecordListFile(m_headADList, OLPersistentHelper::headADListPath()); }
