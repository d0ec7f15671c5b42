/*
 * Renders the older share list in three states and hands each to the save callback: without posts,
 * with the fixture's posts, and with one post in detail. For each state showList builds a new
 * controller, makes it the window's root and fills it; dress then puts pictures straight into the
 * cells once pending events have run. The posts name picture files in a temporary folder, and two
 * of the lists hold a pointer to an owner on the stack, so both must outlast the rendering.
 */
#include "Share/OlderListScreenshots.h"

#include "Share/CommentListCell.h"
#include "Share/NewShareListViewController.h"
#include "Share/PlayersScreenshots.h"
#include "Share/ShareListViewController.h"

#include <QCoreApplication>
#include <QTemporaryDir>

namespace {

// The owner of the list in the pictures: three new comments.
class FixtureOwner : public ShareListViewControllerDelegate {
public:
    int getRealtimeCommentCount() override { return 3; }
};

// The fixture's posts of every kind, newest first; the newest one answered and praised by the other authors.
QList<OLSharePtr> fixtureShares(const QString& folder)
{
    QList<OLSharePtr> shares;
    // Loading type by type leaves the posts grouped by type; the sort below is what makes the
    // first one the newest.
    for (int type : {1, 2, 3})
        shares << OLFixtureFamilyShares(type, folder);
    shares = ShareListViewController::sortShareListByTime(shares);
    // Comments and praise are signed by the authors of the other posts, so a lone post stays
    // unanswered.
    if (shares.size() < 2)
        return shares;
    const OLSharePtr first = shares.first();
    const QStringList words{QStringLiteral("孩子长高了"), QStringLiteral("周末我们也去"), QStringLiteral("照片拍得真好")};
    auto praise = std::make_shared<OLPraise>();
    // Stops when either posts or words run out: with three posts, i takes 1 and 2, and those
    // posts' authors get the first two texts.
    for (int i = 1; i < shares.size() && i <= words.size(); ++i) {
        auto c = std::make_shared<OLComment>();
        c->setShare(first);
        c->setCommentId(first->shareId() + QLatin1Char('-') + QString::number(i));
        c->setUserId(shares.at(i)->userId());
        c->setName(shares.at(i)->name());
        c->setContent(words.at(i - 1));
        c->setCreateAt(first->createAt() + i * 60000);
        first->commentList().append(c);
        auto u = std::make_shared<OLPraisePusher>();
        u->setUserId(shares.at(i)->userId());
        u->setName(shares.at(i)->name());
        praise->pusherList().append(u);
    }
    // The totals are taken from the lists just filled, so the numbers shown agree with the
    // entries.
    praise->setTotal(int(praise->pusherList().size()));
    first->setPraise(praise);
    first->setCommentCount(int(first->commentList().size()));
    return shares;
}

// Once the loads have run: the posts' picture files and the default portrait in the cells.
void dress(UIView* page)
{
    QCoreApplication::processEvents();
    const UIImage portrait = UIImage::imageNamed(QStringLiteral("DefaultPortrait"));
    for (ShareListCell* c : page->findChildren<ShareListCell*>()) {
        if (!c->share())
            continue;
        c->imgPortrait->setImage(portrait);
        const QStringList& files = c->share()->pictures();
        // The single image view is filled only while the container for several pictures is hidden;
        // otherwise the loop below fills the container's image views in order, and views beyond
        // the last file keep what they have.
        if (!files.isEmpty() && c->viewPicturesContainer->isHidden())
            c->imgViewImage->setImage(UIImage::imageWithContentsOfFile(files.first()));
        int i = 0;
        for (UIView* v : c->viewPicturesContainer->subviews())
            if (auto* picture = qobject_cast<UIImageView*>(v); picture && i < files.size())
                picture->setImage(UIImage::imageWithContentsOfFile(files.at(i++)));
    }
    for (CommentListCell* c : page->findChildren<CommentListCell*>())
        c->imgPortrait->setImage(portrait);
}

// Answers the shown list, or null if the storyboard yields another class. The delegate and the
// setup flags are set before the list enters the window, while the posts are handed over after the
// first layout. Dressing comes after settling, because an image load still pending could replace
// the pictures set by hand.
ShareListViewController* showList(UIWindow& window, ShareListViewControllerDelegate* owner, const QList<OLSharePtr>& shares,
                                  const std::function<void(ShareListViewController*)>& setup = {})
{
    UIViewController* made = UIStoryboard::storyboardWithName(QStringLiteral("Share"))->instantiateViewControllerWithIdentifier(QStringLiteral("shareListOld"));
    auto* list = qobject_cast<ShareListViewController*>(made);
    if (!list) {
        delete made;
        return nullptr;
    }
    list->setDelegate(owner);
    if (setup)
        setup(list);
    list->setTitle(QStringLiteral("亲友动态"));
    window.setRootViewController(new UINavigationController(list));
    window.makeKeyAndVisible();
    window.layoutTreeIfNeeded();
    list->setShareList(shares);
    OLSettleScreenshot(window);
    dress(list->view());
    window.layoutTreeIfNeeded();
    return list;
}

} // namespace

int OLRenderOlderListScreenshots(UIWindow& window, const std::function<bool(UIView*, const QString& name)>& save)
{
    // Removed with its files when this function returns, so the posts' picture paths are good only
    // until then.
    QTemporaryDir folder;
    FixtureOwner owner;
    int count = 0;
    if (showList(window, nullptr, {}))
        count += save(&window, QStringLiteral("Share_shareListOld_empty"));

    const QList<OLSharePtr> shares = fixtureShares(folder.path());
    if (showList(window, &owner, shares, [](ShareListViewController* l) {
            l->setBShowHeaderBanner(true);
            l->setStrHeaderBannerImage(QStringLiteral("share_family_empty"));
        }))
        count += save(&window, QStringLiteral("Share_shareListOld_rows"));

    // One post's detail layout: all its comments, the comment bar below.
    if (!shares.isEmpty()) {
        const OLSharePtr detail = shares.first();
        if (showList(window, &owner, {detail}, [&](ShareListViewController* l) {
                l->setShowShareDetail(true);
                l->setShare(detail);
            }))
            count += save(&window, QStringLiteral("Share_shareListOld_detail"));
    }
    // Takes the last list out of the window before the owner it points to goes out of scope.
    window.setRootViewController(nullptr);
    return count;
}
