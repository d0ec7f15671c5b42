#include "VoteScreenshots.h"

#include "BabyVoteVC.h"
#include "VoteMaskVC.h"
#include "VoteView.h"

#include "Manager/Model/OLShare.h"

namespace {

// Hot-mom entries of the demo family's friends, with the project's own pictures as their photos.
const struct {
    const char* alias;
    const char* picture;
    int votes;
    int flowers;
} kEntries[] = {
    {"王秀英", "TalkVideoFamily", 128, 6}, {"张静", "FA_Page_Second_Left", 96, 2},
    {"赵丽", "introduce1ip4", 57, 0},      {"周敏", "FA_Page_Thrid", 31, 1},
};

QList<OLSharePtr> entries()
{
    QList<OLSharePtr> list;
    int id = 8000001;
    for (const auto& e : kEntries) {
        auto s = std::make_shared<OLShare>();
        s->setShareId(QString::number(id));
        s->setObjectId(QString::number(id + 900000000LL));
        s->setUserId(QString::number(id - 7000000));
        s->setRole(20);
        s->setAlias(QString::fromUtf8(e.alias));
        const CGSize size = UIImage::imageNamed(QString::fromLatin1(e.picture)).size();
        s->setHorizontalPixel(int(size.width()));
        s->setVerticalPixel(int(size.height()));
        auto praise = std::make_shared<OLPraise>();
        praise->setTotal(e.votes);
        s->setPraise(praise);
        s->setFlowerCount(e.flowers);
        list.append(s);
        ++id;
    }
    return list;
}

// The cards show the entries' pictures (the screenshots load nothing from a network).
void showPictures(BabyVoteVC* screen)
{
    for (UIView* v : screen->viewContainer()->subviews())
        if (auto* card = qobject_cast<VoteView*>(v))
            for (const auto& e : kEntries)
                if (card->share()->alias() == QString::fromUtf8(e.alias))
                    card->imgViewPhoto()->setImage(UIImage::imageNamed(QString::fromLatin1(e.picture)));
}

} // namespace

int OLRenderVoteScreenshots(UIWindow& window, const std::function<bool(UIView*, const QString& name)>& save)
{
    auto* root = new UIViewController;
    auto* nav = new UINavigationController(root);
    window.setRootViewController(nav);
    window.makeKeyAndVisible();
    auto* screen = qobject_cast<BabyVoteVC*>(UIStoryboard::storyboardWithName(QStringLiteral("ChildrenPresentation"))
                                                 ->instantiateViewControllerWithIdentifier(QStringLiteral("BabyVoteVC")));
    if (!screen)
        return 0;
    nav->pushViewController(screen, false);
    window.layoutTreeIfNeeded();
    if (screen->voteMask())
        screen->voteMask()->view()->removeFromSuperview();

    const QList<OLSharePtr> list = entries();
    screen->showShareList(list);
    showPictures(screen);
    window.layoutTreeIfNeeded();
    int count = save(&window, QStringLiteral("ChildrenPresentation_BabyVoteVC_stack"));

    // Mid-drag: the top card a little way to the right, turned, its vote badge showing and the cards behind
    // growing; then to the left with the pass badge. (A real drag also adds a fourth card at the back, and drags
    // the card on out of the window; the pictures keep every control inside it.)
    const CGFloat nudge = screen->stackFrame().width() / 14;
    if (VoteView* top = screen->topCard())
        screen->followFinger(top, CGPoint(nudge, 6));
    window.layoutTreeIfNeeded();
    count += save(&window, QStringLiteral("ChildrenPresentation_BabyVoteVC_dragRight"));
    if (VoteView* top = screen->topCard())
        screen->followFinger(top, CGPoint(-nudge, 4));
    window.layoutTreeIfNeeded();
    count += save(&window, QStringLiteral("ChildrenPresentation_BabyVoteVC_dragLeft"));

    // The three decoration sets on the top card (down the stack they follow 0, 1, 2, 0...).
    for (int scheme = 0; scheme < 3; ++scheme) {
        screen->showShareList(list.mid(scheme));
        showPictures(screen);
        if (VoteView* top = screen->topCard())
            top->setSchemeIndex(NSUInteger(scheme));
        window.layoutTreeIfNeeded();
        count += save(&window, QStringLiteral("ChildrenPresentation_BabyVoteVC_decoration%1").arg(scheme));
    }

    // One entry left: its card over the tip; then nothing left: the tip alone.
    screen->showShareList(list.mid(3));
    showPictures(screen);
    window.layoutTreeIfNeeded();
    count += save(&window, QStringLiteral("ChildrenPresentation_BabyVoteVC_lastCard"));
    screen->showShareList({});
    window.layoutTreeIfNeeded();
    count += save(&window, QStringLiteral("ChildrenPresentation_BabyVoteVC_exhausted"));

    // The first-use overlay over the window.
    auto* mask = qobject_cast<VoteMaskVC*>(UIStoryboard::storyboardWithName(QStringLiteral("ChildrenPresentation"))
                                               ->instantiateViewControllerWithIdentifier(QStringLiteral("VoteMaskVC")));
    if (mask) {
        mask->setParent(screen);
        screen->showShareList(list);
        showPictures(screen);
        window.addSubview(mask->view());
        mask->view()->setFrame(window.bounds());
        window.layoutTreeIfNeeded();
        count += save(&window, QStringLiteral("ChildrenPresentation_VoteMaskVC"));
        mask->view()->removeFromSuperview();
    }
    window.setRootViewController(nullptr);
    delete nav;
    return count;
}
