/*
 * Turns one table of storyboard names, scene identifiers and initial scenes into registrations
 * with UIStoryboard. OLRegisterStoryboards walks the table first and calls the features'
 * registration functions afterwards, so that a built scene has the last word on an identifier.
 * OLCachedStoryboardNames reads the same table, which makes the order of the rows the order of its
 * result. Registration has to finish before the first storyboard is opened, as OLStartApplication
 * does it.
 */
#include "OLStoryboards.h"

#include "Chat/ChatScenes.h"
#include "Contact/ContactScenes.h"
#include "Conversation/ConversationScenes.h"
#include "Discover/DiscoverScenes.h"
#include "BabyShow/Flower/FlowerScenes.h"
#include "BabyShow/MemberPoints/MemberPointsScenes.h"
#include "BabyShow/Gift/GiftScenes.h"
#include "BabyShow/MyBaby/MyBabyScenes.h"
#include "BabyShow/Contest/ContestScenes.h"
#include "BabyShow/SendFlower/SendFlowerScenes.h"
#include "DriftBottle/DriftBottleScenes.h"
#include "Dynamic/DynamicScenes.h"
#include "Group/GroupScenes.h"
#include "Login/LoginScenes.h"
#include "MainScenes.h"
#include "PictureExplorer/PictureExplorerScenes.h"
#include "QRCode/QRCodeScenes.h"
#include "Relationship/RelationshipScenes.h"
#include "Remind/RemindScenes.h"
#include "Setting/SettingScenes.h"
#include "Share/ShareScenes.h"
#include "Talk/TalkScenes.h"
#include "VideoRecord/VideoRecordScenes.h"
#include "Web/WebScenes.h"
#include "uikit/UIKit.h"

#include "BabyShow/Vote/VoteScenes.h"

namespace {

// One row of the table. Both pointers refer to string literals, so a row owns only its scene list.
// A row such as "Dial", with no scenes and a null initial, contributes no placeholder and no
// initial scene.
struct Board {
    const char* name;
    // The identifiers are lookup keys: change one, such as "AllowLIst", only together with the
    // code that registers or requests it.
    QStringList scenes;
    const char* initial; // identifier of the initial scene, or null
};

// Built on the first call and kept for the rest of the process, so the returned reference stays
// valid and both functions below see the same rows.
const QList<Board>& boards()
{
    static const QList<Board> list = {
        {"Login", {"LoginEntry", "LoginPop", "Recommend", "LoginNavigation", "RegisterNavigation", "FigureCode"}, "LoginEntry"},
        {"FYMain", {"SearchViewController"}, "FYMainNavigation"},
        {"Dial", {}, nullptr},
        {"Discover", {"DiscoverList"}, nullptr},
        {"Contact", {}, "ContactTab"},
        {"DatingContact", {}, nullptr},
        {"History", {}, nullptr},
        {"Conversation", {"ConversationTab"}, "ConversationTab"},
        {"Dynamic", {"DynamicViewController", "DynamicTextView", "DynamicInputView"}, "DynamicNavigation"},
        {"Setting", {"AccoutInfo", "SetEditText", "SetEditMulti", "FlowerView"}, nullptr},
        {"DatingSetting", {}, nullptr},
        {"Talk", {"TalkViewController"}, "TalkViewController"},
        {"Chat", {"ChatInputView", "ChatEmotionView", "RecordTipVC", "VideoRecordView", "VideoPlayView", "ChatView"}, nullptr},
        {"RandomCall", {"RandomCallViewController"}, "RandomCallViewController"},
        {"Share",
         {"ShareTextView", "shareList", "familyshare", "anonymshare", "RealtimeCommentView",
          "aliasPop", "SharePlayView", "ShareFound"},
         nullptr},
        {"RecommendedFriend", {"RecommendFriendViewController"}, "RecommendedFriendNavigation"},
        {"DriftBottle", {"BottleView", "BottleTextView", "Mybottle"}, nullptr},
        {"Gift", {}, nullptr},
        {"Me", {"MeSet", "BlackList"}, nullptr},
        {"SettingTVM",
         {"SetTvmAcct", "UserInfo", "BuddyAcct", "QuestionListViewController",
          "BindTV", "BindList", "BindTVIntroduce", "AllowLIst", "QRCodeViewController"},
         nullptr},
        {"Remind", {"RemindList", "RemindDetail", "RemindPerson", "RemindTitle", "RemindAhead", "RemindPeriod"}, nullptr},
        {"MayKnownRelatives", {"MayKnownRelatives", "RecommendedRelativesCollection"}, nullptr},
        {"Relationship", {"RelationshipViewController", "RelationshipMenuVC"}, nullptr},
        {"MessageBox", {"MessageBoxList"}, nullptr},
        {"Video", {}, nullptr},
        {"WebView", {"WebView"}, "WebViewNavigation"},
        {"FamilyArrange", {}, nullptr},
        {"ChildrenPresentation",
         {"MyBabyVC", "BabyVoteVC", "VoteMaskVC", "EarnCreditViewController",
          "CreditNotEnought", "SenfFlower", "babyActivityInvite"},
         "BabyActivityHome"},
        {"PictureExplorer", {"PictureExplorerVC"}, nullptr},
        {"AddRelatives", {"addRelatives", "addRelativesBindTV"}, nullptr},
        {"SelectFilter", {"SelectFilterAllVC"}, nullptr},
        {"MemberPoints", {}, nullptr},
        {"HotMomShow", {"FlowerRecevieVC", "SendFlowersVC"}, nullptr},
        {"Group", {"GroupVC"}, "GroupVC"},
        {"GroupView", {"GroupCreate", "GroupDetail", "GroupUsers", "GroupTab", "GroupPop"}, nullptr},
        // Storyboards loaded for one call, not cached.
        {"PictureWall", {"PicWallSBD"}, nullptr},
        {"BabyActivity", {"babyActivity"}, nullptr},
        {"RelationshipList", {}, nullptr},
    };
    return list;
}

} // namespace

QStringList OLCachedStoryboardNames()
{
    QStringList names;
    // The three names left out are the boards loaded for one call: 38 rows give 35 names. Another
    // uncached board needs its name in this condition as well as its row in the table. The QString
    // wrapper makes this a comparison of text; two plain char pointers would be compared by
    // address.
    for (const Board& b : boards())
        if (QString(b.name) != "PictureWall" && QString(b.name) != "BabyActivity" && QString(b.name) != "RelationshipList")
            names.append(b.name);
    return names;
}

void OLRegisterStoryboards()
{
    for (const Board& b : boards()) {
        UIStoryboard::registerPlaceholderScenes(b.name, b.scenes);
        // The initial scene may be missing from the row's list and then needs a placeholder of its
        // own. "FYMain" lists only "SearchViewController", so "FYMainNavigation" is added here;
        // "Login" already lists "LoginEntry", so nothing is added.
        if (b.initial && !b.scenes.contains(b.initial))
            UIStoryboard::registerPlaceholderScenes(b.name, {b.initial});
        // Comes after the identifier has its placeholder. A row with a null initial leaves the
        // initial scene unset here.
        if (b.initial)
            UIStoryboard::setInitialScene(b.name, b.initial);
    }
    // Every feature registers its built scenes over the placeholders.
    OLRegisterMainScenes();
    // A new feature needs its call in this sequence, after the loop; without it, its scenes stay
    // the placeholders of the table.
    OLRegisterConversationScenes();
    OLRegisterContactScenes();
    OLRegisterLoginScenes();
    OLRegisterDiscoverScenes();
    OLRegisterWebScenes();
    // OLCallPresenter presents the initial scene of "Talk". If that were still the placeholder,
    // the call would reach it only as dynamic properties.
    OLRegisterTalkScenes();
    OLRegisterChatScenes();
    OLRegisterVideoRecordScenes();
    OLRegisterQRCodeScenes();
    OLRegisterSettingScenes();
    OLRegisterRelationshipScenes();
    OLRegisterShareScenes();
    OLRegisterPictureExplorerScenes();
    OLRegisterRemindScenes();
    OLRegisterDriftBottleScenes();
    OLRegisterGroupScenes();
    OLRegisterDynamicScenes();
    OLRegisterFlowerScenes();
    OLRegisterMemberPointsScenes();
    OLRegisterGiftScenes();
    OLRegisterMyBabyScenes();
    OLRegisterContestScenes();

    OLRegisterVoteScenes();
    // Until the last of these calls returns, a storyboard opened early could still hand out a
    // placeholder for a screen that is already built.
    OLRegisterSendFlowerScenes();
}
