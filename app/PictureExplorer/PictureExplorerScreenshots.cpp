/*
 * Builds three made-up anonymous shares, puts them into the anonymous channel and photographs the
 * explorer opened on the first and the last of them. The explorer takes its list from the
 * channel's feed, so the shares go in before it opens, and the channel's former list and the
 * status bar are put back at the end.
 */
#include "PictureExplorer/PictureExplorerScreenshots.h"

#include "Manager/Model/OLChannel.h"
#include "PictureExplorer/PictureExplorerVC.h"
#include "PictureCacheScreenshots.h"
#include "ServiceScreenshots.h"


namespace {

// An anonymous picture share of the given pictures.
OLSharePtr pictureShare(int id, const QString& text, const QStringList& pictures)
{
    // The counts derive from the id, so each run draws the same numbers: 8101 gets 8101 % 5 + 2 =
    // 3 comments and 8101 % 7 + 3 = 5 praises, and being odd is not praised. Role 7 and type 2 are
    // what the explorer needs to find the share in the anonymous feed and keep it.
    auto s = std::make_shared<OLShare>();
    s->setShareId(QString::number(id));
    s->setObjectId(QString::number(id + 1000));
    s->setRole(7);
    s->setCategory(7);
    s->setType(2);
    s->setContent(text);
    s->setPictures(pictures);
    s->setCommentCount(id % 5 + 2);
    auto praise = std::make_shared<OLPraise>();
    praise->setTotal(id % 7 + 3);
    praise->setPraised(id % 2 == 0);
    s->setPraise(praise);
    return s;
}

// The explorer over the channel, opened at SHARE, once its picture loaded or failed.
PictureExplorerVC* open(UIWindow& window, const OLSharePtr& share)
{
    auto* feed = new UIViewController;
    auto* nav = new UINavigationController(feed);
    window.setRootViewController(nav);
    window.makeKeyAndVisible();
    auto* explorer = new PictureExplorerVC;
    // Share and channel are set before the push, because viewDidLoad reads them to build the list
    // and the pager.
    explorer->setShare(share);
    explorer->setChannelParam(std::make_shared<OLChannelPara>(OLChannelPara::initWithAnony(0, -1)));
    nav->pushViewController(explorer, false);
    window.layoutTreeIfNeeded();
    // A page that does not exist yet counts as still waiting; a failed one ends the wait just as a
    // loaded one does.
    OLScreenshotSpinUntil([explorer] {
        PictureDetailView* page = explorer->baseVC->pageView(explorer->baseVC->currentPageIndex(), explorer->baseVC->currentPicIndex());
        return page && (page->failed() || !page->getCurrentImage().isNull());
    }, 5000);
    window.layoutTreeIfNeeded();
    return explorer;
}

} // namespace

int OLRenderPictureExplorerScreenshots(UIWindow& window, const std::function<bool(UIView*, const QString& name)>& save)
{
    const QString garden = OLServedScreenshotPicture(QStringLiteral("chat_photo_garden"), CGSize(640, 640));
    const QString kite = OLServedScreenshotPicture(QStringLiteral("chat_photo_kite"), CGSize(640, 640));
    const QString missing = QStringLiteral("http://127.0.0.1:9/pictures/gone.png"); // nothing answers there
    const QList<OLSharePtr> shares = {
        pictureShare(8101, QStringLiteral("周末带孩子去植物园，月季开得正好"), {garden, kite}),
        pictureShare(8102, QStringLiteral("第一次放风筝，跑得满头大汗"), {kite}),
        pictureShare(8103, QStringLiteral("这张没拍好"), {missing}),
    };
    const OLChannelPtr channel = OLChannelBag::getInstance()->getChannel(OLChannelPara::initWithAnony(0, -1));
    const QList<OLSharePtr> before = channel->shareList();
    channel->addShareList(shares, true);

    int count = 0;
    PictureExplorerVC* explorer = open(window, shares.first());
    count += save(&window, QStringLiteral("PictureExplorer_bars"));
    explorer->onTapPictureWithPageIndex(0, 3, 0, 2); // a tap on the picture hides the bars
    window.layoutTreeIfNeeded();
    count += save(&window, QStringLiteral("PictureExplorer_barsHidden"));
    open(window, shares.last());
    count += save(&window, QStringLiteral("PictureExplorer_failed"));
    window.setRootViewController(nullptr);
    // The tap hid the status bar for the whole application, not just for the explorer's window.
    UIApplication::sharedApplication()->setStatusBarHidden(false);
    channel->addShareList(before, true);
    return count;
}
