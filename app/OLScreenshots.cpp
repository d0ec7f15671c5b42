// The scenes the screenshot program draws (OLScreenshots.h): every registered scene and the shell states.
#include "OLScreenshots.h"

#include "Chat/ChatScreenshots.h"
#include "Common/ui/BannerTabView.h"
#include "Common/ButtonMenuView.h"
#include "Common/OLStyle.h"
#include "Common/ui/SearchBarView.h"
#include "Common/UIImageView+Indicator.h"
#include "Common/UILabelEx.h"
#include "Common/UIView+BadgeView.h"
#include "Common/UIView+CornerRadiusWithCorners.h"
#include "Contact/ContactScreenshots.h"
#include "Contact/RelativesScreenshots.h"
#include "Relationship/RelationshipScreenshots.h"
#include "Conversation/ConversationScreenshots.h"
#include "Discover/DiscoverScreenshots.h"
#include "BabyShow/Flower/FlowerScreenshots.h"
#include "BabyShow/Gift/GiftScreenshots.h"
#include "BabyShow/MemberPoints/MemberPointsScreenshots.h"
#include "BabyShow/Contest/ContestScreenshots.h"
#include "BabyShow/MyBaby/MyBabyScreenshots.h"
#include "BabyShow/SendFlower/SendFlowerScreenshots.h"
#include "DriftBottle/DriftBottleScreenshots.h"
#include "Group/GroupScreenshots.h"
#include "Login/LoginScreenshots.h"
#include "Main/FYMainViewController.h"
#include "Main/MainScreenshots.h"
#include "Main/OLStoryboards.h"
#include "OLAppMain.h"
#include "QRCode/QRCodeScreenshots.h"
#include "ServiceScreenshots.h"
#include "Setting/ProfileScreenshots.h"
#include "Setting/SettingScreenshots.h"
#include "Share/AlbumScreenshots.h"
#include "Share/ShareScreenshots.h"
#include "Share/FamilyShareScreenshots.h"
#include "Share/MessageBoardScreenshots.h"
#include "Share/HeadADScreenshots.h"
#include "PictureExplorer/PictureExplorerScreenshots.h"
#include "Share/ShareContainerScreenshots.h"
#include "Share/AnonymShareScreenshots.h"
#include "Share/ComposerScreenshots.h"
#include "Share/PlayersScreenshots.h"
#include "Share/OlderListScreenshots.h"
#include "Dynamic/DynamicScreenshots.h"
#include "Talk/HistoryScreenshots.h"
#include "Talk/RandomCallScreenshots.h"
#include "Talk/TalkScreenshots.h"
#include "VideoRecord/VideoRecordScreenshots.h"
#include "Web/WebScreenshots.h"

#include "Base/OLFactory.h"
#include "Base/OLLogManager.h"
#include "Manager/Model/OLAccount.h"
#include "Manager/OLAccountManager.h"
#include "Manager/SDKManager.h"
#include "uikit/UISceneCheck.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include "BabyShow/Vote/VoteScreenshots.h"

namespace {
// The small views as the screens place them: search bar, tab strip, badges, label variants, a rounded corner,
// the failed-picture tile.
void addSmallViews(UIView* host)
{
    auto* bar = new SearchBarView(CGRect(10, 10, host->frame().width() - 20, 44));
    host->addSubview(bar);
    auto* strip = new BannerTabView(CGRect(20, 60, 240, 32));
    host->addSubview(strip);
    const QStringList tabs{QStringLiteral("亲友"), QStringLiteral("匿名"), QStringLiteral("萌宝")};
    for (int i = 0; i < tabs.size(); ++i) {
        auto* cell = new UIView(CGRect(i * 80, 0, 80, 32));
        strip->addSubview(cell);
        auto* b = new UIButton(CGRect(0, 0, 80, 32));
        b->setTitle(tabs[i], UIControlStateNormal);
        b->setTag(i + 1);
        cell->addSubview(b);
    }
    strip->awakeFromNib();
    strip->selectedWithIndex(1);
    auto* avatar = new UIImageView(CGRect(20, 110, 60, 60));
    avatar->setImage(UIImage::imageNamed(QStringLiteral("default_portrait")));
    applyCornerRadiusMaskForCorners(avatar, UIRectCornerTopLeft | UIRectCornerBottomRight, 16);
    host->addSubview(avatar);
    // Badges on portraits: a short and a capped count, both whole.
    const QStringList counts{QStringLiteral("3"), QStringLiteral("99+")};
    for (int i = 0; i < counts.size(); ++i) {
        auto* badged = new UIImageView(CGRect(250 + i * 60, 190, 44, 44));
        badged->setImage(UIImage::imageNamed(QStringLiteral("default_portrait")));
        host->addSubview(badged);
        setBadgeValue(badged, counts[i]);
    }
    auto* label = new UILabelEx(CGRect(100, 110, 190, 60));
    label->setBackgroundColor(OLPalette::background());
    label->setText(QStringLiteral("底部对齐的文字"));
    label->setVerticalAlignment(2);
    host->addSubview(label);
    auto* tile = new UIImageView(CGRect(20, 190, 100, 60));
    tile->setImage(createFailedImage(tile, UIImage::imageNamed(QStringLiteral("failedImage"))));
    host->addSubview(tile);
}
} // namespace

int OLRenderScreenshots(const QString& folder)
{
    QDir().mkpath(folder);
    return OLRenderScenes([&folder](UIView* view, const QString& name) { return view->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"), "PNG"); });
}

int OLCheckScenes(const CGSize& size, QTextStream& out)
{
    if (!size.isEmpty())
        UIScreen::mainScreen()->setSize(size);
    return OLRenderScenes([&out](UIView* view, const QString& name) {
        for (const UISceneFault& f : UICheckScene(view))
            out << name << ": " << f.view << ": " << f.problem << "\n";
        out.flush();
        return true;
    });
}

int OLRenderScenes(const OLSceneVisitor& visit)
{
    // Each scene is handed over laid out, as it is drawn.
    const auto shown = [&visit](UIView* view, const QString& name) {
        view->layoutTreeIfNeeded();
        QCoreApplication::processEvents();
        view->layoutTreeIfNeeded();
        return visit(view, name);
    };
    OLRegisterStoryboards();
    OLTrustDevelopmentCertificate();
    UIView::setAnimationsCompleteImmediately(true);
    // The launch's appearance (bar colours and tint) first, as the application applies it before any screen.
    OrvaleFaceAppDelegate delegate;
    delegate.initAppUI();
    // Screens that are a window's root, a pop-up of their own or the full-screen call screens, without a navigation
    // bar.
    const QSet<QString> bare{QStringLiteral("LoginEntry"), QStringLiteral("Introduce"), QStringLiteral("DatingLogin"),
                             QStringLiteral("LoginPop"), QStringLiteral("TalkViewController"),
                             QStringLiteral("RandomCallViewController")};
    // The account's own pages are drawn once the demo user has signed in (below): they show its number, its lists
    // and its pictures; so are the call screen and the dial pad, which name the relatives a call is with.
    const QSet<QString> signedInBoards{QStringLiteral("Me"), QStringLiteral("Setting"), QStringLiteral("SettingTVM"),
                                       QStringLiteral("PictureWall"), QStringLiteral("Talk"), QStringLiteral("Dial")};
    // What the screen that opens a scene hands it first, as that screen would: the number a code went to, the
    // field an editor edits, the login pop-up's reason, the signed-in user a code page shows, the pictures a
    // wall viewer pages through.
    QTemporaryDir wallPictures;
    const auto setUp = [&wallPictures](const QString& name) -> QVariantMap {
        const OLAccountManager* accounts = OLFactory::GetInstance()->accountManager();
        const OLAccountPtr account = accounts ? accounts->account() : nullptr;
        const QString mobile = account ? account->mobile() : QStringLiteral("13957101234");
        if (name == QLatin1String("Login_RegVerify") || name == QLatin1String("Me_VerifyMobileVC"))
            return {{QStringLiteral("mobileNo"), mobile}};
        if (name == QLatin1String("Setting_SetEditBirth"))
            return {{QStringLiteral("cType"), QStringLiteral("CBirthday")}, {QStringLiteral("cValue"), QStringLiteral("1985-03-12")}};
        if (name == QLatin1String("Setting_SetEditMulti"))
            return {{QStringLiteral("cType"), QStringLiteral("CGender")}, {QStringLiteral("cValue"), QStringLiteral("未设置")}};
        if (name == QLatin1String("Login_LoginPop"))
            return {{QStringLiteral("loginTitle"), QStringLiteral("登录后就可以发起聊天进行对话啦")},
                    {QStringLiteral("loginIcon"), QStringLiteral("login_icon_share_anoynm")}};
        if (name == QLatin1String("SettingTVM_MyQRCode") && account)
            return {{QStringLiteral("name"), account->name()}, {QStringLiteral("userID"), account->userId()},
                    {QStringLiteral("portraitURL"), QUrl::fromLocalFile(account->portrait()).toString()}};
        if (name == QLatin1String("PictureWall_PicWallSBD"))
            return {{QStringLiteral("picWallList"), QVariant::fromValue(OLScreenshotPictureWall(wallPictures.path()))}};
        return {};
    };
    const auto drawBoards = [&](bool signedIn) {
        int drawn = 0;
        for (const QString& board : UIStoryboard::storyboardNames()) {
            if (signedInBoards.contains(board) != signedIn)
                continue;
            UIStoryboardPtr sb = UIStoryboard::storyboardWithName(board);
            for (const QString& scene : UIStoryboard::sceneIdentifiers(board)) {
                UIWindow window;
                UIViewController* vc = sb->instantiateViewControllerWithIdentifier(scene);
                const QVariantMap given = setUp(QStringLiteral("%1_%2").arg(board, scene));
                for (auto it = given.begin(); it != given.end(); ++it)
                    vc->setProperty(it.key().toUtf8().constData(), it.value());
                // A screen that shows what its opener hands it is shown by its feature, with that data.
                if (!OLShowChatScene(vc, window) && !OLShowVideoRecordScene(vc, window) && !OLShowDiscoverScene(vc, window)
                    && !OLShowWebScene(vc, window) && !OLShowTalkScene(vc, window) && !OLShowLoginScene(vc, window)) {
                    // Any other screen that is not a container is shown the way it is opened: on a navigation stack.
                    if (!bare.contains(scene) && !qobject_cast<UINavigationController*>(vc) && !qobject_cast<UITabBarController*>(vc))
                        vc = new UINavigationController(vc);
                    window.setRootViewController(vc);
                    window.makeKeyAndVisible();
                }
                drawn += shown(&window, QStringLiteral("%1_%2").arg(board, scene));
            }
        }
        return drawn;
    };
    int count = drawBoards(false);
    // Shell states: the home root with the waiting overlay, an alert and an action sheet.
    UIWindow window;
    delegate.setWindow(&window);
    window.setRootViewController(delegate.loginStory()->instantiateInitialViewController());
    window.makeKeyAndVisible();
    delegate.showMainStory();
    UIViewController* home = delegate.mainViewController();
    delegate.showWaiting(home, QStringLiteral("注销中..."));
    count += shown(&window, QStringLiteral("Shell_waiting"));
    delegate.hideWaiting(home);
    delegate.showAlert(home, QStringLiteral("网络无法连接，请稍后再试"));
    count += shown(&window, QStringLiteral("Shell_alert"));
    for (UIAlertView* a : UIAlertView::visibleAlerts())
        a->dismissWithClickedButtonIndex(0, false);
    auto* sheet = new UIActionSheet(QString(), nullptr, QStringLiteral("取消"), QString(),
                                    {QStringLiteral("分享到微信朋友圈"), QStringLiteral("分享给微信好友"), QStringLiteral("分享到我的群")});
    sheet->showInView(home->view());
    count += shown(&window, QStringLiteral("Shell_actionsheet"));
    sheet->dismissWithClickedButtonIndex(sheet->cancelButtonIndex(), false);
    // In the middle: at the bottom it would stand over the share page's publish buttons.
    makeToast(home->view(), QStringLiteral("您不属于该群成员"), 1.5, QStringLiteral("center"));
    count += shown(&window, QStringLiteral("Shell_toast"));
    for (UIToastView* toast : UIToastView::toastsIn(home->view())) {
        toast->removeFromSuperview();
        toast->deleteLater();
    }
    delegate.shareUrlToWeiXin(home, QStringLiteral("托维玛"), UIImage(), QStringLiteral("http://127.0.0.1/"));
    count += shown(&window, QStringLiteral("Shell_share_wechat"));
    for (UIActionSheet* s : UIActionSheet::visibleSheets())
        s->dismissWithClickedButtonIndex(s->cancelButtonIndex(), false);
    // The expandable button menu of the feed screens, closed and open.
    const CGSize hs = home->view()->bounds().size();
    auto* menu = new ButtonMenuView(home->view(), &window, CGPoint(hs.width() - 40, hs.height() - 40),
                                    UIImage::imageNamed(QStringLiteral("BabyShow_Publish")),
                                    {UIImage::imageNamed(QStringLiteral("share_new_cancel")), UIImage::imageNamed(QStringLiteral("share_new_picture")),
                                     UIImage::imageNamed(QStringLiteral("share_new_capture")), UIImage::imageNamed(QStringLiteral("share_new_video"))});
    count += shown(&window, QStringLiteral("Shell_buttonmenu_closed"));
    menu->expandMenu();
    count += shown(&window, QStringLiteral("Shell_buttonmenu_open"));
    menu->shrinkMenu();
    delete menu;
    UIView gallery(CGRect(0, 0, 375, 280));
    gallery.setBackgroundColor(OLPalette::groupedBackground());
    addSmallViews(&gallery);
    gallery.show();
    // The search bar at rest (not editing), as a screen first shows it.
    for (SearchBarView* bar : gallery.findChildren<SearchBarView*>())
        bar->viewReset();
    gallery.setFocusPolicy(Qt::StrongFocus);
    gallery.setFocus();
    count += shown(&gallery, QStringLiteral("Shell_small_views"));
    count += OLRenderLoginScreenshots(delegate, window, shown);
    // The home, tab, discover and web scenes: with a demo user at a service they come last, from its data.
    const bool fromService = OLServiceScreenshotsAsked();
    if (!fromService) {
        count += OLRenderMainScreenshots(delegate, window, shown);
        count += OLRenderWebScreenshots(delegate, window, shown);
        count += OLRenderDiscoverScreenshots(window, shown);
    }
    count += OLRenderConversationScreenshots(window, shown);
    count += OLRenderQRCodeScreenshots(window, shown);
    count += OLRenderChatScreenshots(window, shown);
    count += OLRenderRandomCallScreenshots(window, shown);
    count += OLRenderHistoryScreenshots(window, shown);
    count += OLRenderVideoRecordScreenshots(window, shown);
    // The account pages last: they need the registry's managers, brought up here with the demo user signed in
    // from recorded data; the scenes above are drawn without an account.
    QTemporaryDir pictures;
    OLSignInScreenshotUser(pictures.path());
    count += drawBoards(true);
    {
        // The picture-code scene again, now that a login manager can ask the service for a code to draw (it keeps
        // the plain scene above when no service answers).
        UIWindow codeWindow;
        UIViewController* figure = UIStoryboard::storyboardWithName(QStringLiteral("Login"))
                                       ->instantiateViewControllerWithIdentifier(QStringLiteral("FigureCode"));
        if (OLShowLoginScene(figure, codeWindow))
            shown(&codeWindow, QStringLiteral("Login_FigureCode"));
        else
            delete figure;
    }
    count += OLRenderSettingScreenshots(delegate, window, shown);
    count += OLRenderProfileScreenshots(window, shown);
    // The call screens and the dial pad know the demo user's relatives: a call with one shows the relative's name.
    count += OLRenderTalkScreenshots(window, shown);
    // The relation lists, the graph and list switch and the family panel of the demo user's family (the graph
    // itself with a service, below).
    count += OLRenderRelationshipScreenshots(window, shown);
    // The drift-bottle screens over the fixture's bottles.
    count += OLRenderDriftBottleScreenshots(window, shown);
    // The flowers history over the flower fixtures' people.
    count += OLRenderFlowerScreenshots(window, shown);
    // The member points history and the invite-code entry over the rewards fixture.
    count += OLRenderMemberPointsScreenshots(window, shown);
    // The gift catalogue, its send screen and my gifts over devserver's catalogue and the rewards fixture.
    count += OLRenderGiftScreenshots(window, shown);
    // The contest flowers: the send-flowers panel and an entry's and the user's flower lists.
    count += OLRenderSendFlowerScreenshots(window, shown);
    // The group tab, lists, details and members, and the quiz, over the group fixtures.
    count += OLRenderGroupScreenshots(window, shown);
    // The contact list of a fixed family (with a service, of the demo user's relatives, below).
    if (!fromService)
        count += OLRenderContactScreenshots(window, shown);
    // The greeting writer and the relatives screens that read the address book.
    count += OLRenderRelativesScreenshots(window, shown);
    // The feed rows' gallery, page after page at the screen's width (with a service, from its feeds, below).
    if (!fromService)
        count += OLRenderShareScreenshots(window, shown);
    // The family feed empty and full, the comment bar answering a comment, and a family share's own page.
    count += OLRenderFamilyShareScreenshots(window, shown);
    // The message board empty, full, and the invitation after a message to a relative without an account.
    count += OLRenderMessageBoardScreenshots(delegate, window, shown);
    // The header above the feed lists and the picture explorer, over the signed-in user's managers.
    count += OLRenderHeadADScreenshots(window, shown);
    // The contest grids, the children screen, the hot-mom tab and the filter panel over the contest fixture's entries.
    count += OLRenderContestScreenshots(window, shown);
    count += OLRenderPictureExplorerScreenshots(window, shown);
    // The share container's pages, the new-comments list and the filter panels.
    count += OLRenderShareContainerScreenshots(window, shown);
    // The anonymous feed's three pages, an anonymous share's own page with the alias strip, and the own list.
    count += OLRenderAnonymShareScreenshots(window, shown);
    // The share composer in its modes, the alias popup, the new-share panel and the album picker.
    count += OLRenderComposerScreenshots(window, shown);
    // The players over the family feed's posts, and the timeline's posting screen in both modes.
    count += OLRenderPlayersScreenshots(window, shown);
    count += OLRenderDynamicScreenshots(window, shown);
    // The older share list: empty, its rows under the header, and one share's detail with the comment bar.
    count += OLRenderOlderListScreenshots(window, shown);
    // The contest album and entry pages of both contests, and one user's shares by day.
    count += OLRenderAlbumScreenshots(delegate, window, shown);

    // Swipe voting over the demo family's hot-mom entries.
    count += OLRenderVoteScreenshots(window, shown);

    // The user's own contest entries in each review state, the activity and tactics pages and the invitation list.
    count += OLRenderMyBabyScreenshots(window, shown);
    if (fromService)
        count += OLRenderServiceScreenshots(delegate, window, shown);
    window.setRootViewController(nullptr);
    // Screens handed back go now, in a running event loop (deferred deletions wait for one): a web page must be gone
    // before the web profile is released at the end.
    for (int pass = 0; pass < 3; ++pass) {
        QEventLoop loop;
        QTimer::singleShot(100, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // The registry's engine and log writer stop before the process ends, as a normal exit does.
    if (SDKManager* sdk = OLFactory::GetInstance()->sdkManager())
        sdk->sdkDestroy();
    OLLogManager::GetInstance()->stop();
    return count;
}
