/*
 * Declares an abstract class of pure virtual calls, so that one screen can open another without
 * including its header. Many calls take the asking view controller first, then plain ids or model
 * pointers; popups and logins answer through blocks passed in. It holds no state and uses no
 * default arguments, so each shorter overload is a function of its own that a concrete implementer
 * must define as well. Some overloads differ only in the type or order of their arguments, and the
 * compiler picks by what the caller passes.
 */
#pragma once
// The navigation interface every screen reaches through the shared application's delegate: open the screens of
// other features, start chats and calls, show the waiting overlay and alerts, ask for a login, share outside,
// and the 35 storyboard getters.
#include "OLModelRefs.h"
#include "uikit/UIKit.h"

// Forward declarations are enough, as both types appear here only as pointers. A file that calls a
// member of either has to include the full header itself.
class OLError;
class FYMainViewController;

// A new pure virtual leaves each implementing class abstract until it defines the function, so
// interface and implementers change together. An override has to repeat the signature exactly,
// const included; marking it override turns a mismatch into a compile error instead of a second,
// unrelated function.
class OrvaleUIDelegate {
public:
    // Virtual, so that deleting an implementer through a pointer to this interface runs its own
    // destructor too.
    virtual ~OrvaleUIDelegate() = default;
    virtual void showMainStory() = 0;
    virtual void showLoginStory() = 0;
    virtual void showWebView(UIViewController* caller, const QString& url, const QString& title) = 0;
    virtual void makeCall(const QString& callee, bool withVideo) = 0;
    virtual void startRandomCall() = 0;
    virtual void makeChatUserId(UIViewController* caller, const QString& userId) = 0;
    virtual void makeChatGroupId(UIViewController* caller, const QString& groupId) = 0;
    virtual void showAccountInfo(UIViewController* caller) = 0;
    virtual void showBuddyInfo(UIViewController* caller, const QString& userId) = 0;
    // BACKTOCHAT has no default, and the interface does not say which value the shorter form
    // stands for. An implementer that forwards one to the other has to make that choice itself.
    virtual void showBuddyInfo(UIViewController* caller, const QString& userId, bool backToChat) = 0;
    virtual void showDynamic() = 0;
    // The timeline's video posting screen over CALLER: a recorded file to post, or a video share to forward.
    virtual void showDynamicText(UIViewController* caller, const QString& videoFileName, const OLSharePtr& share) = 0;
    virtual void showShare(UIViewController* caller, const QString& userId, const OLSharePtr& share) = 0;
    virtual void showShare(UIViewController* caller, const QString& userId, const OLSharePtr& share, int category) = 0;
    virtual void showShareInfo(UIViewController* caller, const OLSharePtr& share) = 0;
    virtual void showGroupMine(UIViewController* caller) = 0;
    virtual void showGroupDetail(UIViewController* caller, const QString& groupId) = 0;
    virtual void showGroupUserList(UIViewController* caller, const QString& groupId) = 0;
    // The model's pointer type picks the overload: an OLSharePtr comes here, an OLQuestionPtr goes
    // to the one below. A bare nullptr does not say which is meant, so pass a typed null pointer
    // if there is no model.
    virtual void showGroupShareList(UIViewController* caller, const OLSharePtr& share) = 0;
    // The group share list for a quiz question.
    virtual void showGroupShareList(UIViewController* caller, const OLQuestionPtr& question) = 0;
    virtual void showShowViewControler(UIViewController* caller, const OLSharePtr& share) = 0;
    virtual void showShowViewControler(UIViewController* caller, const QString& userId, int role, const OLSharePtr& share) = 0;
    virtual void showFamilySharePage(UIViewController* caller) = 0;
    virtual void showShareRealtimeComment(UIViewController* caller, int category) = 0;
    // The alias popup over CALLER: FINISHED after the alias was saved, FAILED with the service's message.
    virtual void showShareAliasPop(UIViewController* caller, OLTextBlock finishedBlock, OLTextBlock failedBlock) = 0;
    virtual void doCanvass(UIViewController* caller, const OLSharePtr& share) = 0;
    virtual void doCanvass(UIViewController* caller) = 0;
    virtual void doTransmit(UIViewController* caller, const OLSharePtr& share, const UIImage& thumbnail) = 0;
    virtual void doGroupShare(UIViewController* caller, const OLSharePtr& share) = 0;
    // INVITENAME and INVITECODE are both strings, so swapping them still compiles; the name goes
    // first.
    virtual void doWeixinInvtie(UIViewController* caller, const QString& inviteName, const QString& inviteCode) = 0;
    // LINK comes before SCENE here, while the shareUrlToWeiXin form with a scene takes SCENE
    // before the address. No caller is passed, so the implementer learns nothing from the call
    // about the screen it came from.
    virtual void doWeiXinLink(const QString& title, const QString& description, const UIImage& image, const QString& link, int scene) = 0;
    virtual void showDiscover(UIViewController* caller) = 0;
    virtual void showContactList(UIViewController* caller) = 0;
    virtual void showContactSelectList(UIViewController* caller) = 0;
    virtual void showAddRelatives(UIViewController* caller) = 0;
    virtual void showAddRelativesBindTV(UIViewController* caller) = 0;
    // Const, so it can be asked through a const interface pointer; leftSideBar and the storyboard
    // getters cannot.
    virtual FYMainViewController* mainViewController() const = 0;
    virtual void showMayKnownRelatives(UIViewController* caller) = 0;
    virtual void showMessageBox(UIViewController* caller) = 0;
    virtual void showMessageBoard(UIViewController* caller, const QString& userId) = 0;
    // The call takes no timeout and returns no handle. hideWaiting gets the caller again, so a
    // screen passes the same controller to both and has to reach hideWaiting on its failure path
    // as well as on success.
    virtual void showWaiting(UIViewController* caller, const QString& tip) = 0;
    virtual void hideWaiting(UIViewController* caller) = 0;
    virtual void showAlert(UIViewController* caller, const QString& message) = 0;
    virtual void hideFloatingBar() = 0;
    virtual void thirdPartyLogout() = 0;
    virtual UIViewController* leftSideBar() = 0;
    virtual void showSelectRelation(UIViewController* caller, const OLBuddyPtr& buddy) = 0;
    virtual void showComfirmRelation(UIViewController* caller, const OLBuddyPtr& buddy) = 0;
    // Four strings follow the buddy, and the compiler cannot tell them apart: keep the order
    // DESCRTITLE, SMS, WEIXIN, MSGDESCRIPTION.
    virtual void showComfirmRelationForMoreInfo(UIViewController* caller, const OLBuddyPtr& buddy, const QString& descrTitle,
                                                const QString& sms, const QString& weixin, const QString& msgDescription) = 0;
    virtual void showPrivacyView(UIViewController* caller) = 0;
    virtual void showPicture(UIViewController* caller, const QString& picurl) = 0;
    virtual void showPicture(UIViewController* caller, const QString& picurl, const UIImage& placeHolder) = 0;
    virtual void showPicture(UIViewController* caller, const QString& picurl, const UIImage& placeHolder, OLBlock deleteBlock) = 0;
    // Takes a placeholder and an OLBlock. A caller that has to know which picture was on view when
    // delete was chosen needs the OLTextBlock form below, which has no placeholder.
    virtual void showPictures(UIViewController* caller, const QStringList& urlList, int startIndex, const UIImage& placeHolder, OLBlock deleteBlock) = 0;
    // The viewer with a delete action that tells DELETEBLOCK the address of the picture on view.
    virtual void showPictures(UIViewController* caller, const QStringList& urlList, int startIndex, OLTextBlock deleteBlock) = 0;
    virtual void showRemind(UIViewController* caller, const QString& remindId) = 0;
    virtual void showQuestionList(UIViewController* caller) = 0;
    // This form has no cancel block, so its signature gives the caller no way to hear that the
    // login was dropped. A screen with something to undo in that case needs the form below.
    virtual void tryLogin(UIViewController* caller, const QString& title, const QString& icon, OLBlock loginBlock) = 0;
    // Both blocks have the same type, so swapped arguments compile: the login block goes first,
    // the cancel block last.
    virtual void tryLogin(UIViewController* caller, const QString& title, const QString& icon, OLBlock loginBlock, OLBlock cancelBlock) = 0;
    virtual void showChildrenPresentation(UIViewController* caller) = 0;
    virtual void showBabaAcitvityViewController(UIViewController* caller) = 0;
    virtual void shareUrlToWeiXin(UIViewController* caller, const QString& title, const UIImage& image, const QString& url) = 0;
    virtual void shareUrlToWeiXin(const QString& title, const UIImage& image, int scene, const QString& url) = 0;
    // PICINDEX is unsigned, unlike STARTINDEX of showPictures. A -1 from a failed search would
    // arrive as 4294967295 where unsigned has 32 bits, so test the result before passing it.
    virtual void showPictureExplorer(UIViewController* caller, const OLSharePtr& share, unsigned picIndex, OLBlock block) = 0;
    virtual void showPictureExplorer(UIViewController* caller, const OLChannelParaPtr& param, const OLSharePtr& share, unsigned picIndex, OLBlock block) = 0;
    virtual void showBindTVType(UIViewController* caller) = 0;
    virtual void showFamilyPage(UIViewController* caller) = 0;
    virtual void showAnonymPage(UIViewController* caller) = 0;
    virtual void showBabyshowPage(UIViewController* caller) = 0;
    virtual void showBabyInvite(UIViewController* caller) = 0;
    virtual void showHotMomPage(UIViewController* caller) = 0;
    virtual void showHotMomPage(UIViewController* caller, const OLSharePtr& share) = 0;
    virtual void showMemberPoints(UIViewController* caller) = 0;
    // The error is a raw pointer to const: an implementer can read it but not change it. Work that
    // runs after the call returns should copy what it needs, since the signature promises nothing
    // about how long the error lives.
    virtual void handleUIError(UIViewController* caller, const OLError* error) = 0;
    virtual void showFlowerReceviePage(UIViewController* caller, const OLSharePtr& share) = 0;
    virtual void showSendFlowerViewController(UIViewController* caller, const OLSharePtr& share, OLBlock block) = 0;
    virtual void showEarnCreditViewController(UIViewController* caller) = 0;
    // The storyboard getters.
    virtual UIStoryboardPtr loginStory() = 0;
    // The getters are not const, so an implementer is free to load a storyboard on first request
    // and keep it in an ordinary member.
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
    // A person's call records ("通话记录"), pushed over the caller (the person's profile page).
    virtual void showCallHistory(UIViewController* caller, const OLBuddyPtr& buddy) = 0;
};
