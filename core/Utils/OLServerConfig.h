#pragma once
// OLServerConfig: the endpoint and value table over the server configuration dictionary.
//
// Endpoint getters give "http://" + the value "http-server" + the path held under the endpoint's key. When
// "http-server" already carries a scheme ("https://host") it is kept. When either value is missing the getter
// answers a null text, never an address with a hole in it: the operation that wanted it fails with its own
// error code.
//
// Adding an endpoint is one line in OL_SERVER_CONFIG_ENDPOINTS: X(getter, "configuration key").
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>

// clang-format off
#define OL_SERVER_CONFIG_ENDPOINTS(X) \
    X(addBuddysUrl, "AddContactPerson") \
    X(addCommentUrl, "commentadd") \
    X(addShareUrl, "shareTextAdd") \
    X(addTipUrl, "tipTextAdd") \
    X(anonyShareAddTextUrl, "global_text") \
    X(anonyShareBlockUrl, "blockMessage") \
    X(anonyShareCommentBlockUrl, "blockComment") \
    X(anonyShareDeleteUrl, "global_delete") \
    X(anonyShareGetDetailUrl, "global_detail") \
    X(anonyShareGetHotListUrl, "global_hotlist") \
    X(anonyShareGetListUrl, "global_list") \
    X(anonyShareGetMyListUrl, "global_mylist") \
    X(anonyShareToWebtUrl, "global_share") \
    X(babyShareDeleteUrl, "share_babyrm") \
    X(babyShareGetCurRankListUrl, "share_babyrankings") \
    X(babyShareGetDetailUrl, "share_babydetail") \
    X(babyShareGetHotListUrl, "share_babyhot") \
    X(babyShareGetListUrl, "share_babylst") \
    X(babyShareInviteUrl, "updateredirect_q") \
    X(babySharePraiseAddUrl, "sharestats") \
    X(babySharePraiseGetUrl, "sharecounts") \
    X(babyShareToWebtUrl, "h5_babyshow") \
    X(bindTvUrl, "BindContactPerson") \
    X(blackListAddUrl, "AddBlackList") \
    X(blackListGetUrl, "ListBlackList") \
    X(blackListRemoveUrl, "RemoveBlackList") \
    X(buddyLocalPersonGetListUrl, "mask_list") \
    X(buddyRelModifyUrl, "ModifyRelationName") \
    X(cancelPraiseUrl, "cancelPraise") \
    X(checkMobilesUrl, "delcheck") \
    X(checkNewGiftUrl, "gift_checknew") \
    X(checkNewShareUrl, "shareLatest") \
    X(checkNewTipUrl, "tipLatest") \
    X(checkPassportsUrl, "CheckMobiles") \
    X(clearConmessageInfoListUrl, "conmessage_clear") \
    X(clearGreetingsUrl, "ClearGreetings") \
    X(clearHistoryMessagesUrl, "chat_deleteall") \
    X(commessageInfoDeleteUrl, "conmessage_delete") \
    X(contactConfirmUrl, "ContactConfirm") \
    X(deleteBuddyUrl, "DeleteContactPerson") \
    X(deleteCommentUrl, "commentdel") \
    X(deleteConversationUrl, "ConHistoryDelete") \
    X(deleteHistoryMessage, "chat_delete") \
    X(deleteShareUrl, "shareRemove") \
    X(deleteTipUrl, "tipRemove") \
    X(enterRandomCallStateUrl, "IOSRegister") \
    X(exitRandomCallStateUrl, "IOSUNRegister") \
    X(followWeiboListUrl, "GetWeiBoUser") \
    X(getBuddyDetail, "MyFriend") \
    X(getBuddyListUrl, "GetContacts") \
    X(getBuddyStatusUrl, "OnlineStatus") \
    X(getCommentListUrl, "commentlist") \
    X(getConmessageListUrl, "conmessage_list") \
    X(getConversationListUrl, "ConvHistoryLs") \
    X(getDelBottleUrl, "piao_delete") \
    X(getDropBottleUrl, "piao_drop") \
    X(getFetchBottleUrl, "piao_fetch") \
    X(getGiftListUrl, "gift_gifts") \
    X(getGreetingListUrl, "GetGreetings") \
    X(getListBottleUrl, "piao_list") \
    X(getMayknowListUrl, "mayknow") \
    X(getMyGiftListUrl, "gift_list") \
    X(getOfflineNotificationsUrl, "GetNewMsg") \
    X(getPraiseListUrl, "coutUserPraise") \
    X(getRandomCallMobilesUrl, "IOSLIST") \
    X(getReadBottleUrl, "piao_read") \
    X(getReceiveFlowerCountUrl, "getReceiveFlowerCount") \
    X(getReceivedFlowerListUrl, "listSelfReceiveFlower") \
    X(getSendBottleUrl, "piaotext") \
    X(getSendFlowerListUrl, "listSelfSendFlower") \
    X(getServerHisGroupMessages, "gpc_chatlist") \
    X(getServerHistoryMessages, "chat_list") \
    X(getShareDetailUrl, "sharedetail") \
    X(getShareListUrl, "sharelist") \
    X(getSurpriseGroupListUrl, "listSurpriseGroup") \
    X(getSurpriseGroupsInfoUrl, "getSurpriseGroup") \
    X(getSurpriseListUrl, "listSurprise") \
    X(getTipCountUrl, "tipCount") \
    X(getTipDetailUrl, "tipdetail") \
    X(getTipListUrl, "tiplist") \
    X(getUploadBottleAudioUrl, "piao_audio") \
    X(getUploadBottlePicUrl, "piao_video_pic") \
    X(getUploadBottleVideoUrl, "piao_video") \
    X(getWebDidiRateUrl, "h5_babyrace") \
    X(greetUrl, "SayGreetings") \
    X(groupAddUrl, "gpc_gpadd") \
    X(groupCheckScoreUrl, "gpc_gpcheck") \
    X(groupDelUrl, "gpc_gpdel") \
    X(groupDetailUrl, "gpc_gpdetail") \
    X(groupEditUrl, "gpc_gpedit") \
    X(groupFromForwardUrl, "gpc_chat") \
    X(groupGameAnswer, "qas_answer") \
    X(groupGameDetail, "qas_gadetail") \
    X(groupGameGroupRank, "qas_grank") \
    X(groupGamePersonRank, "qas_urank") \
    X(groupGamePreView, "qas_prepare") \
    X(groupGameQasRecord, "qas_garecords") \
    X(groupGameQuestion, "qas_question") \
    X(groupGameResult, "qas_fast") \
    X(groupGameUserDevote, "qas_devote") \
    X(groupListCommentUrl, "gpc_gprcm") \
    X(groupListMineUrl, "gpc_gpmine") \
    X(groupReadAllUrl, "gpc_readall") \
    X(groupStateUrl, "gpc_gpustatus") \
    X(groupUserJoinUrl, "gpc_gpuadd") \
    X(groupUserListUrl, "gpc_gpusers") \
    X(headADListUrl, "share_getheadpic") \
    X(hotMomShareDeleteUrl, "share_hotrm") \
    X(hotMomShareGetCurRankListUrl, "share_babyrankings") \
    X(hotMomShareGetDetailUrl, "share_hotdetail") \
    X(hotMomShareGetFavorlUrl, "share_favorhot") \
    X(hotMomShareGetHotListUrl, "share_hothot") \
    X(hotMomShareGetListUrl, "share_hotlst") \
    X(inviteBuddyUrl, "UserInvite") \
    X(memberPointsGetListUrl, "getScoreHistory") \
    X(memberPointsRequestInviteCodeUrl, "getInviteCode") \
    X(memberPointsSubmitInviteCodeUrl, "submitInviteCode") \
    X(modifyAliasUrl, "ModifyUserAlias") \
    X(modifyBuddyAliasUrl, "ModifyFriendRemark") \
    X(modifyCustomPortraitUrl, "UploadPicture") \
    X(praiseUrl, "userPraise") \
    X(randomCallIOSUrl, "IOSRandomCall") \
    X(receiveGiftUrl, "gift_receive") \
    X(recommendGetListUrl, "rcmlist") \
    X(remindAddUrl, "AlertAdd") \
    X(remindDeleteUrl, "AlertDelete") \
    X(remindListUrl, "AlertList") \
    X(remindUpdateUrl, "AlertUpdate") \
    X(reportCallStatusUrl, "ReportCallStatus") \
    X(reportUrl, "Report") \
    X(sendFlowerUrl, "sendFlower") \
    X(sendMessageAudioUrl, "chat_uploadaudio") \
    X(sendMessageVideoUrl, "UploadVideo") \
    X(setAudioMessagePlayedUrl, "chat_setaudioplay") \
    X(setConmessageInfoReadAllUrl, "conmessage_readall") \
    X(setConmessageInfoReadUrl, "conmessage_read") \
    X(setConversationReadUrl, "ConHistoryRead") \
    X(setGreetingsReadUrl, "ReadGreetings") \
    X(setGroupAudioMessagePlayedUrl, "gpc_setplay") \
    X(setHistoryMessagesReadUrl, "chat_setallread") \
    X(sharePlayUrl, "sharePlay") \
    X(shareToFamilyUrl, "chat_chat")
// clang-format on

class OLServerConfig
{
public:
    OLServerConfig() = default;
    explicit OLServerConfig(QJsonObject config) : m_config(std::move(config)) {}

    const QJsonObject& config() const { return m_config; }
    void setConfig(const QJsonObject& config) { m_config = config; }

    // The configuration address: the information key "configAddress", else the built-in default (a setting).
    static QString configAddress();

    // The configuration of the session's service, as the model records read it (default portraits, the service
    // numbers, share addresses): the composition root names its configuration manager's once, at start; null
    // before (and in tests without a session), when records keep their sources as they are.
    static const OLServerConfig* ofSession();
    static void setSession(const OLServerConfig* config);

    // getValue: the configuration value of key, whole; undefined when absent.
    QJsonValue getValue(const QString& key) const { return m_config.value(key); }
    // The value as text (a number by its decimal text, another value as ""); null when absent or null.
    QString stringValue(const QString& key) const;
    // getHttpAddrByKey: "http://" + "http-server" + the value of key; null when either is missing or empty.
    QString getHttpAddrByKey(const QString& key) const;

#define OL_SERVER_CONFIG_GETTER(getter, key) QString getter() const { return getHttpAddrByKey(QStringLiteral(key)); }
    OL_SERVER_CONFIG_ENDPOINTS(OL_SERVER_CONFIG_GETTER)
#undef OL_SERVER_CONFIG_GETTER
    // Every endpoint getter with its key (for checks over the whole table).
    static const QList<QPair<QString, QString>>& endpointTable();

    // Gift service addresses: the gift API base address (a setting) followed by a fixed path.
    static QString sendGiftUrl();
    static QString getSendGiftListUrl();
    static QString deleteGiftUrl();
    static QString getRecommendGiftListUrl();
    static QString getTurnGiftListUrl();

    // The SIP domain: the information key "sipCore" when the configuration address contains "dev" and the key
    // is set, else the value "sip-server".
    QString sipServer() const;

    // Values (null text when absent unless said otherwise).
    QString feedbackUrl(const QString& token) const; // "Feedback" + "?token=" + the login token
    QString helpUrl() const;                         // "Help"
    QString resetPasswordUrl() const;                // "ResetPwd"; empty when absent
    QString serviceTerms() const;                    // "legal"; else the built-in terms page (a setting)
    QString smsInviteUrl() const;                    // "SMS_INVITE_MSG"
    QString getInvitationSMSUrl() const { return smsInviteUrl(); }
    QString getInvitationContent() const;            // the invitation sentence with smsInviteUrl()
    QString velotaTeam() const;                      // "velotateam"
    QString groupWenxinInviteUrl() const;            // "h5_group_detail", unchanged
    QString groupQuestionH5Url() const;              // "qas_gashare", unchanged
    QString getBabySeason3Url() const;               // "baby_top"
    QString getWebDidiUrl() const;                   // "h5_babydidi"
    QString getChatTabName() const;                  // "local_tab_name"
    QString headADConfig() const;                    // member "value" of "share_headpic_control"
    QString serviceList() const;                     // "DEFAULT_USER_MOBILE"
    QString serviceTeamList() const;                 // "addmobiles"
    bool showOnlineStatus() const;                   // member "value" of "ShowOnlineStatus"; false when absent
    bool DisableWeiboRecommend() const;              // "DisableWeiboRecommend"; false when absent
    qint32 groupCreateScore() const;                 // "create_group_score"; 0 when absent
    qint64 flowerCountPerDay() const;                // "flowerCountPerDay"; 0 when absent
    qint64 flowerCountOneUser() const;               // "flowerCountOneUser"; 0 when absent

    // getPortrait:gender:size: an absolute address ("http:" or "https:") only gets the size suffix; another value
    // is looked up as a configuration key; without a value (or an unknown key) the gender's default,
    // "PortraitMale" (1), "PortraitFemale" (0) or "PortraitDefault". A looked-up value without a scheme gets
    // the prefix "PortraitsUrl". Size 1, 2, 3 replace the last "_src" with "_tel_b", "_tel_m", "_tel_s";
    // size 0 keeps the full picture. Null when no portrait is configured at all.
    QString getPortrait(const QString& portrait, int gender, int size) const;

private:
    // The value itself, or its member "value" when the entry is an object holding one.
    QJsonValue plainValue(const QString& key) const;

    QJsonObject m_config;
};
