/*
 * Gives each event a text constant, which is what posters and observers must share to reach each
 * other. The notification centre compares these texts as QString, exactly and with case, so two
 * constants with equal text would be one event. The constants are plain char pointers, wrapped in
 * QLatin1String where a QString is needed, so the texts must stay within Latin-1.
 */
#pragma once
// Names of the events ("ol.event.*") and shared user-info keys. One constant per name; add yours here.

inline constexpr const char* OLEventLoginStatusChanged = "ol.event.loginstatuschanged";
inline constexpr const char* OLEventNetworkStatusChanged = "ol.event.networkstatuschanged";
inline constexpr const char* OLEventConfigGeted = "ol.event.configgeted";
inline constexpr const char* OLEventMessageReceived = "ol.event.messagereceived";
// The capitals in this text count: "ol.event.messageinfolistupdate" would be a different event.
inline constexpr const char* OLEventMessageInfoListUpdate = "ol.event.messageInfoListUpdate";
inline constexpr const char* OLEventMessageInfoNew = "ol.event.messageinfonew";
inline constexpr const char* OLEventMessageInfoPushed = "ol.event.messageinfopushed";
inline constexpr const char* OLEventNormalBuddyListReady = "ol.event.normalbuddylistready";
inline constexpr const char* OLEventKickOut = "ol.event.kickout";
inline constexpr const char* OLEventCallStatusChange = "ol.event.callstatuschange";
inline constexpr const char* OLEventNetworkIndication = "ol.event.networkindication";
inline constexpr const char* OLEventPasswordChanged = "ol.event.passwordchanged";
inline constexpr const char* OLEventNeedBindMobile = "ol.event.needbindmobile";
inline constexpr const char* OLEventAccountInfoChanged = "ol.event.accountinfochanged";
inline constexpr const char* OLEventBuddysInfoChanged = "ol.event.buddysinfochanged";
inline constexpr const char* OLEventPicWallChanged = "ol.event.picwallchanged";
inline constexpr const char* OLEventShareUserUpdate = "ol.event.shareuserupdate";
inline constexpr const char* OLEventShareCommonUpdate = "ol.event.sharecommonupdate";
inline constexpr const char* OLEventShareCommonNew = "ol.event.sharecommonnew";
inline constexpr const char* OLEventRealTimeCommentUpdate = "ol.event.realtimecommentupdate";
// The text ends in "update" and has dots between its words, so it cannot be derived from the
// constant's name.
inline constexpr const char* OLEventShareUnReadCountChanged = "ol.event.share.unread.count.update";
inline constexpr const char* OLEventBoardMessageNew = "ol.event.boardmessagenew";
inline constexpr const char* OLEventBoardMessageUpdate = "ol.event.boardmessageupdate";
inline constexpr const char* OLEventGroupListUpdate = "ol.event.grouplistupdate";
inline constexpr const char* OLEventMemberPointsListUpdate = "ol.event.memberpoints.listupdate";
// Matching uses the text exactly as spelled here, so code that writes the literal must copy it
// letter for letter.
inline constexpr const char* OLEventGroupMemberStatusChanged = "ol.event.groupmemeberstatuschanged";
inline constexpr const char* OLEventVideoFirstFrame = "ol.event.videofirstframe";
inline constexpr const char* OLEventVideoSizeChanged = "ol.event.videosizechanged";
// The order of the constants carries no meaning, so a new one can go anywhere.
inline constexpr const char* OLEventVideoOpenClose = "ol.event.videoopenclose";
