// Share sheets and outside sharing: the contest, forward, group and invitation sheets, and web pages sent to
// WeChat (a friend, scene 0, or the timeline, scene 1). The WeChat client's answer to a share comes back through
// the opened-URL route to the WeChat wrapper, which tells the screens.
#include "Base/OLFactory.h"
#include "Base/OLLog.h"
#include "Common/BaseViewController.h"
#include "Common/OLOutsideThumbnail.h"
#include "Common/OLShareServices.h"
#include "Common/UIImageView+Indicator.h"
#include "Dynamic/DynamicTextViewController.h"
#include "Manager/OLConfigManager.h"
#include "OrvaleFaceAppDelegate.h"

namespace {

// These titles serve as button labels, and the click handlers below know a button only by its
// position in the list it was put in. Reordering a list therefore means renumbering the handler
// that goes with it.
const QString kTimeline = QStringLiteral("分享到微信朋友圈");
const QString kFriend = QStringLiteral("分享给微信好友");
const QString kMyGroup = QStringLiteral("分享到我的群");
const QString kFamilyFeed = QStringLiteral("分享到实名圈");
const QString kAnonymousFeed = QStringLiteral("分享到匿名圈");
const QString kCancel = QStringLiteral("取消");
const QString kBabyShowTitle = QStringLiteral("我参加了托维玛秀萌宝大赛，快来帮我投票，你也有机会获得钻戒大奖");
const QString kShareDone = QStringLiteral("分享成功");

UIImage appIcon() { return UIImage::imageNamed(QStringLiteral("velotaicon")); }

QString inviteUrl()
{
    // Asked for at each share instead of being kept. Without a configuration manager the link is
    // empty.
    OLConfigManager* config = OLFactory::GetInstance()->configManager();
    return config ? config->serverConfig().babyShareInviteUrl() : QString();
}

// The picture of ADDRESS when the web image cache holds it (memory or disk), else the application icon.
UIImage cachedOrIcon(const QStringList& pictures)
{
    // Only the first picture is looked up, in memory first and on disk only when memory has
    // nothing. Both lookups read the cache alone, so a share does not wait for a download.
    if (!pictures.isEmpty()) {
        OLInstallWebImageCache();
        UIWebImageManager* cache = UIWebImageManager::sharedManager();
        UIImage image = cache->imageFromMemoryCacheForKey(pictures.first());
        if (image.isNull())
            image = cache->imageFromDiskCacheForKey(pictures.first());
        if (!image.isNull())
            return image;
    }
    return appIcon();
}

// An action sheet whose clicks go to ON_CLICK (the clicked index); shown over HOST.
void showSheet(const QString& title, const QStringList& buttons, UIView* host, QObject* context,
               std::function<void(NSInteger)> onClick)
{
    // The cancel title goes in its own argument and not in BUTTONS, so index 0 is the first entry
    // of BUTTONS. Handlers ignore an index they have no action for.
    auto* sheet = new UIActionSheet(title, nullptr, kCancel, QString(), buttons);
    // CONTEXT bounds the connection: Qt drops it when that object is destroyed, which matters
    // because the handlers capture the delegate itself.
    QObject::connect(sheet, &UIButtonSheetBase::clickedButtonAtIndex, context, std::move(onClick));
    sheet->showInView(host);
}

} // namespace

void OrvaleFaceAppDelegate::doCanvass(UIViewController* caller, const OLSharePtr& share)
{
    // Role 4 and role 20 each have their own sheet; a share of another role opens nothing.
    const int role = OLShareServices::factsOf(share).role;
    if (role == 4)
        doBabyShowCanvass(caller, share);
    else if (role == 20)
        doHotMomCanvass(caller, share);
}

void OrvaleFaceAppDelegate::doBabyShowCanvass(UIViewController* caller, const OLSharePtr& share)
{
    if (!caller)
        return;
    // The click comes long after this method has returned, and the caller may be closed by then.
    // The guarded pointer turns null in that case, and the methods it is passed to return on a
    // null caller.
    QPointer<UIViewController> c(caller);
    showSheet(QString(), {kTimeline, kFriend, kMyGroup, kFamilyFeed}, caller->view(), this, [this, c, share](NSInteger i) {
        const QString url = OLShareServices::factsOf(share).babyShowUrl;
        switch (i) {
        case 0: doWeiXinLink(kBabyShowTitle, QString(), appIcon(), url, 1); break;
        case 1: doWeiXinLink(kBabyShowTitle, QString(), appIcon(), url, 0); break;
        case 2: showGroupShareList(c, share); break;
        // The last argument picks how success is announced: true gives the delayed, centred toast
        // in forwardToFamilyFeed.
        case 3: forwardToFamilyFeed(c, share, true); break;
        default: break;
        }
    });
}

void OrvaleFaceAppDelegate::doHotMomCanvass(UIViewController* caller, const OLSharePtr& share)
{
    if (!caller)
        return;
    const OLShareFacts facts = OLShareServices::factsOf(share);
    const QString own = OLShareServices::ownUserId();
    // An empty own id must not count as a match, or an entry without a user id would look like the
    // user's own.
    const bool ownShare = !own.isEmpty() && facts.userId == own;
    QStringList buttons{kTimeline, kFriend, kMyGroup, kFamilyFeed};
    // The extra button goes in front and moves the others by one. Timeline is index 1 on the
    // user's own entry and index 0 on someone else's; the handler adds 1 in the second case, so
    // both arrive as action 1.
    if (ownShare)
        buttons.prepend(kAnonymousFeed);
    QPointer<UIViewController> c(caller);
    showSheet(QString(), buttons, caller->view(), this, [this, c, share, ownShare](NSInteger index) {
        // Actions counted from the first button of the full list: A anonymous feed (own entry only), B timeline,
        // C friend, D my group, E family feed.
        const NSInteger action = ownShare ? index : index + 1;
        const OLShareFacts f = OLShareServices::factsOf(share);
        switch (action) {
        case 0:
            // tryLogin runs the block at once for a logged-in user and otherwise hands it to the
            // login pop-up, so the caller is tested again inside the block.
            tryLogin(c, QStringLiteral("登录后就可以分享到匿名圈了~"), QStringLiteral("login_icon_share"), [this, c, share] {
                if (c)
                    doHotmomCanvassToAnony(c, share);
            });
            break;
        case 1:
            doWeiXinLink(QStringLiteral("我参加了辣妈秀大赛，快来帮我投票，你也有机会获得大奖"), f.content, cachedOrIcon(f.pictures),
                         f.babyShowUrl, 1);
            break;
        case 2:
            doWeiXinLink(QStringLiteral("我参加了辣妈秀赛，快来帮我投票，你也有机会获得大奖"), f.content, cachedOrIcon(f.pictures),
                         f.babyShowUrl, 0);
            break;
        case 3: showGroupShareList(c, share); break;
        case 4: forwardToFamilyFeed(c, share, false); break;
        default: break;
        }
    });
}

void OrvaleFaceAppDelegate::forwardToFamilyFeed(UIViewController* caller, const OLSharePtr& share, bool babyShow)
{
    if (!caller)
        return;
    showWaiting(caller, QStringLiteral("正在分享到实名圈..."));
    QPointer<UIViewController> c(caller);
    // The overlay is taken down before the result and the caller are looked at, so it also goes
    // after a failure or when the caller has been closed meanwhile.
    const OLAsyncCallback done([this, c, babyShow](const OLAsyncResult& r) {
        hideWaiting(c);
        if (!r.successed() || !c)
            return;
        if (babyShow)
            performBlock(c, [c] { makeToast(c->view(), kShareDone, 1.5, QStringLiteral("center")); }, 1.0);
        else
            makeToast(c->view(), kShareDone);
    });
    // A forward that fails before sending never answers: the overlay must not stay.
    if (!OLShareServices::addBabyShareForward(share, done, nullptr))
        hideWaiting(caller);
}

void OrvaleFaceAppDelegate::doHotmomCanvassToAnony(UIViewController* caller, const OLSharePtr& share)
{
    if (!caller)
        return;
    QPointer<UIViewController> c(caller);
    // This block travels to the text screen as a property and does the sending once that screen
    // calls it with the text. It holds the share itself but only a guarded pointer to the caller.
    const ShareTextForwardBlock forward = [this, c, share](const ShareTextDataObject& data) {
        // An empty text sends nothing and shows no overlay.
        if (data.msgContent.isEmpty() || !c)
            return;
        showWaiting(c, QStringLiteral("正在分享到匿名圈..."));
        const QString failed = QStringLiteral("分享失败，每天只能分享到匿名圈1次!");
        const OLAsyncCallback done([this, c, failed](const OLAsyncResult& r) {
            hideWaiting(c);
            if (!c)
                return;
            if (r.successed())
                makeToast(c->view(), kShareDone, 1.5, QStringLiteral("center"));
            else
                makeToast(c->view(), failed);
        });
        // A forward can fail in two ways: false here, before anything was sent, or an unsuccessful
        // result in the callback. Both take the overlay down and show the same message.
        if (!OLShareServices::addAnonyShareForward(share, data.msgContent, data.useAlias, done, nullptr)) {
            hideWaiting(c);
            makeToast(c->view(), failed);
        }
    };
    pushScene(caller, shareStory(), QStringLiteral("ShareTextView"),
              {{"navTitle", kAnonymousFeed},
               {"forwardTitle", QStringLiteral("我参加了辣妈秀赢大奖活动，快来帮我投票")},
               {"share", QVariant::fromValue(share)},
               {"forwardBlock", QVariant::fromValue(forward)}});
}

// The invitation form of the sheet, used without an entry: its link is the configured invitation
// address and not the page of one share.
void OrvaleFaceAppDelegate::doCanvass(UIViewController* caller)
{
    if (!caller)
        return;
    showSheet(QString(), {kTimeline, kFriend}, caller->view(), this, [this](NSInteger i) {
        // Button order and scene numbers run opposite ways: index 0 is the timeline, scene 1, and
        // index 1 is a friend, scene 0.
        if (i == 0 || i == 1)
            doWeiXinLink(kBabyShowTitle, QString(), appIcon(), inviteUrl(), i == 0 ? 1 : 0);
    });
}

void OrvaleFaceAppDelegate::doTransmit(UIViewController* caller, const OLSharePtr& share, const UIImage& thumbnail)
{
    if (!caller)
        return;
    QStringList buttons{kTimeline, kFriend};
    // The group button is appended last, so the two WeChat buttons keep indexes 0 and 1 whether it
    // is there or not.
    if (OLShareServices::hasOpenGroup())
        buttons.append(kMyGroup);
    QPointer<UIViewController> c(caller);
    // The window is preferred as host, which lets the sheet lie over everything in it; the
    // caller's view serves when there is no window.
    UIView* host = m_window ? static_cast<UIView*>(m_window) : caller->view();
    // Whether the group button was offered is fixed when the sheet is built. Index 2 means the
    // group list only then, even if the user's groups change while the sheet is open.
    showSheet(QString(), buttons, host, this, [this, c, share, thumbnail, withGroups = buttons.size() == 3](NSInteger i) {
        if (i == 0)
            doWeiXinLink(share, thumbnail, 1);
        else if (i == 1)
            doWeiXinLink(share, thumbnail, 0);
        else if (i == 2 && withGroups)
            showGroupShareList(c, share);
    });
}

void OrvaleFaceAppDelegate::doGroupShare(UIViewController* caller, const OLSharePtr& share)
{
    if (!caller || !share)
        return;
    // With an open group the list comes up directly; otherwise a sheet with a single button leads
    // to the group page of the home screen.
    if (OLShareServices::hasOpenGroup()) {
        showGroupShareList(caller, share);
        return;
    }
    QPointer<UIViewController> c(caller);
    UIView* host = m_window ? static_cast<UIView*>(m_window) : caller->view();
    showSheet(QStringLiteral("你还没有创建或加入任何群，是否现在去创建或加入一个群？"), {QStringLiteral("去看看")}, host, this,
              [this, c](NSInteger i) {
                  if (i == 0)
                      showGroupMine(c);
              });
}

void OrvaleFaceAppDelegate::doWeixinInvtie(UIViewController* caller, const QString& inviteName, const QString& inviteCode)
{
    if (!caller || inviteCode.isEmpty())
        return;
    // The two-argument form of arg fills both places in one pass, so a name that itself contains
    // "%2" is not mistaken for the place of the code.
    doWeiXinLink(QStringLiteral("%1邀请你使用托维玛，邀请码：%2（只限1人使用）").arg(inviteName, inviteCode),
                 QStringLiteral("最近忙什么呢？咱们家都在托维玛上发照片呢，上来找我们吧。"), appIcon(), inviteUrl(), 0);
}

void OrvaleFaceAppDelegate::doWeiXinLink(const OLSharePtr& share, const UIImage& image, int scene)
{
    if (!share)
        return;
    const OLShareFacts f = OLShareServices::factsOf(share);
    // The share's text becomes the title and the description stays empty.
    doWeiXinLink(f.content, QString(), image, f.webShareUrl, scene);
}

// The WeChat shares of these sheets all end here, whatever their source, so a change to the
// request affects each of them.
void OrvaleFaceAppDelegate::doWeiXinLink(const QString& title, const QString& description, const UIImage& image, const QString& link, int scene)
{
    SendMessageToWXReq req;
    // The request carries a media message, a web page with title and thumbnail, and not a plain
    // text.
    req.bText = false;
    req.scene = scene;
    req.message.title = title;
    req.message.description = description;
    req.message.thumbData = OLOutsideThumbnail(image);
    req.message.mediaObject.webpageUrl = link;
    WXApi::sendReq(req);
}

void OrvaleFaceAppDelegate::shareUrlToWeiXin(UIViewController* caller, const QString& title, const UIImage& image, const QString& url)
{
    if (!caller)
        return;
    showSheet(QString(), {QStringLiteral("微信朋友圈"), QStringLiteral("微信好友")}, caller->view(), this,
              [this, title, image, url](NSInteger i) {
                  if (i == 0 || i == 1)
                      shareUrlToWeiXin(title, image, i == 0 ? 1 : 0, url);
              });
}

void OrvaleFaceAppDelegate::shareUrlToWeiXin(const QString& title, const UIImage& image, int scene, const QString& url)
{
    // The scene comes before the address in this method and after it in doWeiXinLink.
    doWeiXinLink(title, QString(), image, url, scene);
}

void OrvaleFaceAppDelegate::showDynamicText(UIViewController* caller, const QString& videoFileName, const OLSharePtr& share)
{
    UINavigationController* nav = caller ? caller->navigationController() : nullptr;
    // The screen needs a navigation controller to go on and something to write about: a recorded
    // video or an existing share, at least one of them.
    if (!nav || (videoFileName.isEmpty() && !share))
        return;
    UIStoryboardPtr board = dynamicStory();
    UIViewController* vc = board ? board->instantiateViewControllerWithIdentifier(QStringLiteral("DynamicTextView")) : nullptr;
    auto* screen = qobject_cast<DynamicTextViewController*>(vc);
    // A scene of another class is deleted here because no navigation controller has taken it yet;
    // deleting null is harmless when there was no scene at all.
    if (!OL_SOFT_ASSERT(screen)) {
        delete vc;
        return;
    }
    // Both values are set before the push, so the screen has them when it first appears.
    screen->setVideoFileName(videoFileName);
    screen->setShare(share);
    nav->pushViewController(screen, true);
}
