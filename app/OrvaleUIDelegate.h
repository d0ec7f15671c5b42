#pragma once
// The navigation interface every screen reaches through the shared application's delegate: open the screens of
// other features, start chats and calls, show the waiting overlay and alerts, ask for a login, share outside,
// and the 35 storyboard getters. The numbers are the interface's declaration order.
#include "OLModelRefs.h"
#include "uikit/UIKit.h"

class OLError;
class FYMainViewController;

class OrvaleUIDelegate {
public:
    virtual ~OrvaleUIDelegate() = default;
    virtual void showMainStory() = 0;                                                                    // 1
    virtual void showLoginStory() = 0;                                                                   // 2
    virtual void showWebView(UIViewController* caller, const QString& url, const QString& title) = 0;    // 3
    virtual void makeCall(const QString& callee, bool withVideo) = 0;                                    // 4
    virtual void startRandomCall() = 0;                                                                  // 5
    virtual void makeChatUserId(UIViewController* caller, const QString& userId) = 0;                    // 6
    virtual void makeChatGroupId(UIViewController* caller, const QString& groupId) = 0;                  // 7
    virtual void showAccountInfo(UIViewController* caller) = 0;                                          // 8
    virtual void showBuddyInfo(UIViewController* caller, const QString& userId) = 0;                     // 9
    virtual void showBuddyInfo(UIViewController* caller, const QString& userId, bool backToChat) = 0;    // 10
    virtual void showDynamic() = 0;                                                                      // 11
    virtual void showShare(UIViewController* caller, const QString& userId, const OLSharePtr& share) = 0; // 12
    virtual void showShare(UIViewController* caller, const QString& userId, const OLSharePtr& share, int category) = 0; // 13
    virtual void showShareInfo(UIViewController* caller, const OLSharePtr& share) = 0;                   // 14
    virtual void showGroupMine(UIViewController* caller) = 0;                                            // 15
    virtual void showGroupDetail(UIViewController* caller, const QString& groupId) = 0;                  // 16
    virtual void showGroupUserList(UIViewController* caller, const QString& groupId) = 0;                // 17
    virtual void showGroupShareList(UIViewController* caller, const OLSharePtr& share) = 0;              // 18
    virtual void showShowViewControler(UIViewController* caller, const OLSharePtr& share) = 0;           // 19
    virtual void showShowViewControler(UIViewController* caller, const QString& userId, int role, const OLSharePtr& share) = 0; // 20
    virtual void showFamilySharePage(UIViewController* caller) = 0;                                      // 21
    virtual void showShareRealtimeComment(UIViewController* caller, int category) = 0;                   // 22
    virtual void showShareAliasPop(UIViewController* caller, OLBlock finishedBlock, OLBlock failedBlock) = 0; // 23
    virtual void doCanvass(UIViewController* caller, const OLSharePtr& share) = 0;                       // 24
    virtual void doCanvass(UIViewController* caller) = 0;                                                // 25
    virtual void doTransmit(UIViewController* caller, const OLSharePtr& share, const UIImage& thumbnail) = 0; // 26
    virtual void doGroupShare(UIViewController* caller, const OLSharePtr& share) = 0;                    // 27
    virtual void doWeixinInvtie(UIViewController* caller, const QString& inviteName, const QString& inviteCode) = 0; // 28
    virtual void doWeiXinLink(const QString& title, const QString& description, const UIImage& image, const QString& link, int scene) = 0; // 29
    virtual void showDiscover(UIViewController* caller) = 0;                                             // 30
    virtual void showContactList(UIViewController* caller) = 0;                                          // 31
    virtual void showContactSelectList(UIViewController* caller) = 0;                                    // 32
    virtual void showAddRelatives(UIViewController* caller) = 0;                                         // 33
    virtual void showAddRelativesBindTV(UIViewController* caller) = 0;                                   // 34
    virtual FYMainViewController* mainViewController() const = 0;                                        // 35
    virtual void showMayKnownRelatives(UIViewController* caller) = 0;                                    // 36
    virtual void showMessageBox(UIViewController* caller) = 0;                                           // 37
    virtual void showMessageBoard(UIViewController* caller, const QString& userId) = 0;                  // 38
    virtual void showWaiting(UIViewController* caller, const QString& tip) = 0;                          // 39
    virtual void hideWaiting(UIViewController* caller) = 0;                                              // 40
    virtual void showAlert(UIViewController* caller, const QString& message) = 0;                        // 41
    virtual void hideFloatingBar() = 0;                                                                  // 42
    virtual void thirdPartyLogout() = 0;                                                                 // 43
    virtual UIViewController* leftSideBar() = 0;                                                         // 44
    virtual void showSelectRelation(UIViewController* caller, const OLBuddyPtr& buddy) = 0;              // 45
    virtual void showComfirmRelation(UIViewController* caller, const OLBuddyPtr& buddy) = 0;             // 46
    virtual void showComfirmRelationForMoreInfo(UIViewController* caller, const OLBuddyPtr& buddy, const QString& descrTitle,
                                                const QString& sms, const QString& weixin, const QString& msgDescription) = 0; // 47
    virtual void showPrivacyView(UIViewController* caller) = 0;                                          // 48
    virtual void showPicture(UIViewController* caller, const QString& picurl) = 0;                       // 49
    virtual void showPicture(UIViewController* caller, const QString& picurl, const UIImage& placeHolder) = 0; // 50
    virtual void showPicture(UIViewController* caller, const QString& picurl, const UIImage& placeHolder, OLBlock deleteBlock) = 0; // 51
    virtual void showPictures(UIViewController* caller, const QStringList& urlList, int startIndex, const UIImage& placeHolder, OLBlock deleteBlock) = 0; // 52
    virtual void showRemind(UIViewController* caller, const QString& remindId) = 0;                      // 53
    virtual void showQuestionList(UIViewController* caller) = 0;                                         // 54
    virtual void tryLogin(UIViewController* caller, const QString& title, const QString& icon, OLBlock loginBlock) = 0; // 55
    virtual void tryLogin(UIViewController* caller, const QString& title, const QString& icon, OLBlock loginBlock, OLBlock cancelBlock) = 0; // 56
    virtual void showChildrenPresentation(UIViewController* caller) = 0;                                 // 57
    virtual void showBabaAcitvityViewController(UIViewController* caller) = 0;                           // 58
    virtual void shareUrlToWeiXin(UIViewController* caller, const QString& title, const UIImage& image, const QString& url) = 0; // 59
    virtual void shareUrlToWeiXin(const QString& title, const UIImage& image, int scene, const QString& url) = 0; // 60
    virtual void showPictureExplorer(UIViewController* caller, const OLSharePtr& share, unsigned picIndex, OLBlock block) = 0; // 61
    virtual void showPictureExplorer(UIViewController* caller, const OLChannelParaPtr& param, const OLSharePtr& share, unsigned picIndex, OLBlock block) = 0; // 62
    virtual void showBindTVType(UIViewController* caller) = 0;                                           // 63
    virtual void showFamilyPage(UIViewController* caller) = 0;                                           // 64
    virtual void showAnonymPage(UIViewController* caller) = 0;                                           // 65
    virtual void showBabyshowPage(UIViewController* caller) = 0;                                         // 66
    virtual void showBabyInvite(UIViewController* caller) = 0;                                           // 67
    virtual void showHotMomPage(UIViewController* caller) = 0;                                           // 68
    virtual void showHotMomPage(UIViewController* caller, const OLSharePtr& share) = 0;                  // 69
    virtual void showMemberPoints(UIViewController* caller) = 0;                                         // 70
    virtual void handleUIError(UIViewController* caller, const OLError* error) = 0;                      // 71
    virtual void showFlowerReceviePage(UIViewController* caller, const OLSharePtr& share) = 0;           // 72
    virtual void showSendFlowerViewController(UIViewController* caller, const OLSharePtr& share, OLBlock block) = 0; // 73
    virtual void showEarnCreditViewController(UIViewController* caller) = 0;                             // 74
    // 75-109: the storyboard getters.
    virtual UIStoryboardPtr loginStory() = 0;
    virtual UIStoryboardPtr mainStory() = 0;
    virtual UIStoryboardPtr dialStory() = 0;
    virtual UIStoryboardPtr discoverStory() = 0;
    virtual UIStoryboardPtr contactStory() = 0;
    virtual UIStoryboardPtr datingContactStory() = 0;
    virtual UIStoryboardPtr historyStory() = 0;
    virtual UIStoryboardPtr conversationStory() = 0;
    virtual UIStoryboardPtr dynamicStory() = 0;
    virtual UIStoryboardPtr settingStory() = 0;
    virtual UIStoryboardPtr datingSettingStory() = 0;
    virtual UIStoryboardPtr talkStory() = 0;
    virtual UIStoryboardPtr chatStory() = 0;
    virtual UIStoryboardPtr randomCallStory() = 0;
    virtual UIStoryboardPtr shareStory() = 0;
    virtual UIStoryboardPtr recommendFriendStory() = 0;
    virtual UIStoryboardPtr driftBottleStory() = 0;
    virtual UIStoryboardPtr giftStory() = 0;
    virtual UIStoryboardPtr meStory() = 0;
    virtual UIStoryboardPtr settingTVMStory() = 0;
    virtual UIStoryboardPtr remindStory() = 0;
    virtual UIStoryboardPtr mayknownRelativesStory() = 0;
    virtual UIStoryboardPtr relationshipStory() = 0;
    virtual UIStoryboardPtr messageBoxStory() = 0;
    virtual UIStoryboardPtr videoStory() = 0;
    virtual UIStoryboardPtr webViewStory() = 0;
    virtual UIStoryboardPtr familyArrangeStory() = 0;
    virtual UIStoryboardPtr childrenPresentationStory() = 0;
    virtual UIStoryboardPtr pictureExplorerStory() = 0;
    virtual UIStoryboardPtr addRelativesStory() = 0;
    virtual UIStoryboardPtr selectFilterStory() = 0;
    virtual UIStoryboardPtr memberPointsStory() = 0;
    virtual UIStoryboardPtr hotMomShowStory() = 0;
    virtual UIStoryboardPtr groupStory() = 0;
    virtual UIStoryboardPtr groupViewStory() = 0;
};
