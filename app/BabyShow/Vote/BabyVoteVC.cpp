/*
 * Runs a stack of photo cards that the user sends right to vote or left to pass, by dragging or by
 * button. Entries wait in m_shareList, m_currentIndex tracks how far cards have been made from it,
 * and m_viewContainer holds the cards with the front one last. An accepted drag or button press
 * adds a card at the back and animates the top one out; afterMoveOut then removes it and moves the
 * rest forward. m_validGesStart marks an accepted drag, and m_doingAnimation holds off gestures
 * during a throw. layoutScreen must set m_stackFrame before cards are laid out.
 */
#include "BabyVoteVC.h"

#include "BabyShow/Vote/VoteMaskVC.h"
#include "BabyShow/Vote/VoteStyle.h"
#include "BabyShow/Vote/VoteView.h"
#include "BabyShow/Vote/ui/VoteStackGeometry.h"
#include "Base/OLAsyncCallback.h"
#include "Base/OLFactory.h"
#include "Common/BaseViewController.h"
#include "Manager/Model/OLAccount.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLBabyShareManger.h"
#include "OrvaleFaceAppDelegate.h"
#include "Utils/OLUserDefaults.h"
#include "uikit/UIToastView.h"

#include <algorithm>

using namespace VoteStyle;
namespace geo = VoteStackGeometry;

namespace {

// Three views at rest, plus the one added at the back while the top card is on its way out.
constexpr int kMaxStackViews = 4;
const QString kLoginTitle = QStringLiteral("登录后就可以给辣妈投票了~");
const QString kLoginIcon = QStringLiteral("login_icon_share");

OrvaleUIDelegate* navigation() { return OrvaleFaceAppDelegate::shared(); }
OLBabyShareManger* baby() { return OLFactory::GetInstance()->babyShareManger(); }

// Empty when there is no manager or no account; checkFirst takes that as nobody being logged in.
QString ownUserId()
{
    OLAccountManager* accounts = OLFactory::GetInstance()->accountManager();
    const OLAccountPtr account = accounts ? accounts->account() : nullptr;
    return account ? account->userId() : QString();
}

// The button starts at the origin with only its size set; layoutScreen gives it its place.
UIButton* screenButton(const QString& image, CGFloat side, UIView* parent)
{
    UIButton* b = UIButton::buttonWithType(UIButtonTypeCustom);
    b->setImage(UIImage::imageNamed(image, CGSize(side, side)), UIControlStateNormal);
    b->setFrame(CGRect(0, 0, side, side));
    parent->addSubview(b);
    return b;
}

// The screen's view: it lays the screen out again whenever its size changes.
class VoteRootView : public UIView {
public:
    using UIView::UIView;
    std::function<void()> onLayout;
    void layoutSubviews() override
    {
        if (onLayout)
            onLayout();
    }
};

} // namespace

// ---- start

void BabyVoteVC::loadView()
{
    // The view starts at screen size, and later layout passes of it run layoutScreen, which does
    // nothing until viewDidLoad has made the container.
    auto* root = new VoteRootView(UIScreen::mainScreen()->bounds());
    root->onLayout = [this] { layoutScreen(); };
    setView(root);
}

void BabyVoteVC::viewDidLoad()
{
    UIViewController::viewDidLoad();
    initBackButton(this);
    view()->setBackgroundColor(screenBackground());
    setTitle(QStringLiteral("辣妈投票"));
    m_decorateBottomImages = {UIImage::imageNamed(QStringLiteral("Decorate_bottom")),
                              UIImage::imageNamed(QStringLiteral("Decorate_bottom1")),
                              UIImage::imageNamed(QStringLiteral("Decorate_bottom2"))};

    m_imgViewDecorateBottom = new UIImageView(m_decorateBottomImages.first());
    m_imgViewDecorateBottom->setContentMode(UIViewContentModeScaleAspectFit);
    view()->addSubview(m_imgViewDecorateBottom);
    // Made after the decoration and before the buttons, so that cards pass over the picture but
    // stay under the buttons.
    m_viewContainer = new UIView;
    view()->addSubview(m_viewContainer);
    m_btnIgnore = screenButton(QStringLiteral("vote_btn_ignore"), kButton, view());
    m_btnDetail = screenButton(QStringLiteral("vote_btn_detail"), kDetailScreenButton, view());
    m_btnVote = screenButton(QStringLiteral("vote_btn_vote"), kButton, view());
    m_btnIgnore->addTarget(this, &BabyVoteVC::btnIgnorePressed, UIControlEventTouchUpInside);
    m_btnDetail->addTarget(this, &BabyVoteVC::btnDetailPressed, UIControlEventTouchUpInside);
    m_btnVote->addTarget(this, &BabyVoteVC::btnVotePressed, UIControlEventTouchUpInside);
    // This sets m_stackFrame, which the first cards below take their size and position from.
    layoutScreen();

    // Both indexes step forward before use, so -1 makes the first card take entry 0 and scheme 0.
    m_schemeIndex = -1;
    m_currentIndex = -1;
    m_alreadyCreateTipView = m_doingAnimation = m_validGesStart = false;
    // Needed before the requests and loadShareList, which all select their entries by it.
    m_para = OLChannelPara::initWith(m_showRole, m_channel);
    if (OLBabyShareManger* b = baby()) {
        b->asyncGetShareListChannelRefresh(kRefreshCount, m_para, OLAsyncCallback(this, &BabyVoteVC::asyncGetShareListCallback));
        if (m_currentShare)
            b->asyncGetShareInfo(m_currentShare, OLAsyncCallback(this, &BabyVoteVC::asyncGetShareDetailCallback));
    }
    // The entries the manager already holds are shown without waiting for the refresh; its answer
    // only appends to them.
    loadShareList();
    createAndLayoutVoteView();
    // The overlay goes over the window, which the screen is in once it appears.
    m_maskPending = checkFirstUse();
    showVoteMask();
    initRightBarButtons();
}

void BabyVoteVC::viewDidAppear(bool animated)
{
    UIViewController::viewDidAppear(animated);
    showVoteMask();
}

void BabyVoteVC::layoutScreen()
{
    // A layout pass can come before viewDidLoad has made the views.
    if (!m_viewContainer)
        return;
    const CGFloat w = view()->bounds().width(), h = view()->bounds().height();
    const UIWindow* win = view()->window();
    // The window's height decides, not the view's own, which bars may shorten; the main screen
    // stands in until the view is in a window.
    const CGFloat screenH = win ? win->bounds().height() : UIScreen::mainScreen()->bounds().height();
    const bool small = screenH < kSmallScreenHeight;
    const CGFloat bottomGap = small ? kButtonsBottomSmall : kButtonsBottom;
    const CGFloat decoration = small ? 0 : kDecorateBottomHeight;
    const CGFloat room = std::max<CGFloat>(0, h - kStackTop - kStackDepthRoom - kButton - bottomGap - decoration);
    CGFloat cw = std::max<CGFloat>(0, w - 2 * kStackSide), ch = cw * kCardAspect;
    // The card fills the width unless it would then be too tall; in that case the height rules and
    // the width follows. With an aspect of 1.2, a width of 300 wants 360; if the room is 300, the
    // card becomes 250 by 300.
    if (ch > room) {
        ch = room;
        cw = ch / kCardAspect;
    }
    m_viewContainer->setFrame(view()->bounds());
    m_stackFrame = CGRect((w - cw) / 2, kStackTop, cw, ch);
    m_imgViewDecorateBottom->setFrame(CGRect(0, kStackTop + ch + kStackDepthRoom, w, kDecorateBottomHeight));
    // Shown again on each pass, because an earlier pass with another screen height may have hidden
    // it.
    m_imgViewDecorateBottom->setHidden(false);
    if (small)
        layoutForIphone4S();
    const CGFloat buttonsY = h - bottomGap - kButton;
    // Ignore and vote mirror each other about the middle, each kStackSide away from the detail
    // button. That one has its own size and is centred on the same horizontal line.
    m_btnIgnore->setFrame(CGRect(w / 2 - kDetailScreenButton / 2 - kStackSide - kButton, buttonsY, kButton, kButton));
    m_btnVote->setFrame(CGRect(w / 2 + kDetailScreenButton / 2 + kStackSide, buttonsY, kButton, kButton));
    m_btnDetail->setFrame(CGRect((w - kDetailScreenButton) / 2, buttonsY + (kButton - kDetailScreenButton) / 2,
                                 kDetailScreenButton, kDetailScreenButton));
    // A new stack size lays the stack out again (never in the middle of a drag or a throw).
    if (m_stackFrame.size() != m_laidOutSize && !m_validGesStart && !m_doingAnimation) {
        m_laidOutSize = m_stackFrame.size();
        const QList<UIView*> views = m_viewContainer->subviews();
        // The front card is the last subview but has depth 0, so the order is reversed: of three
        // views, j = 0 gets depth 2 and j = 2 gets depth 0.
        for (int j = 0; j < views.size(); ++j)
            layoutSubView(views[j], int(views.size()) - 1 - j);
    }
}

void BabyVoteVC::layoutForIphone4S() { m_imgViewDecorateBottom->setHidden(true); }

void BabyVoteVC::initRightBarButtons()
{
    auto* rank = new UIBarButtonItem(QStringLiteral("排行榜"), UIBarButtonItemStylePlain, this,
                                     [this](UIBarButtonItem*) { btnRankClicked(); });
    auto* mine = new UIBarButtonItem(QStringLiteral("我的"), UIBarButtonItemStylePlain, this,
                                     [this](UIBarButtonItem*) { btnMineClicked(); });
    // UIKit puts the first item of this list at the outer right edge, so "排行榜" stands to the left
    // of "我的".
    navigationItem()->setRightBarButtonItems({mine, rank});
}

// ---- the list

void BabyVoteVC::loadShareList()
{
    OLBabyShareManger* b = baby();
    // Without a current entry the list stays in the manager's order. With one, that entry must end
    // up at index 0 to be the first card: it is moved there if listed, and put in front otherwise.
    m_shareList = b ? b->getShareListVoting(m_para) : QList<OLSharePtr>();
    if (!m_currentShare)
        return;
    qsizetype found = -1;
    for (qsizetype i = 0; i < m_shareList.size(); ++i)
        if (m_shareList[i]->shareId() == m_currentShare->shareId())
            found = i; // the last match wins
    if (found >= 0)
        m_shareList.move(found, 0);
    else
        m_shareList.prepend(m_currentShare);
}

// Returns the entries of FRESH whose ids HELD lacks, in FRESH's order. Held ids a, b and fresh ids
// b, c, c give just one c.
QList<OLSharePtr> BabyVoteVC::entriesNotHeld(const QList<OLSharePtr>& held, const QList<OLSharePtr>& fresh)
{
    QSet<QString> ids;
    for (const OLSharePtr& s : held)
        ids.insert(s->shareId());
    QList<OLSharePtr> added;
    for (const OLSharePtr& s : fresh)
        if (!ids.contains(s->shareId())) {
            // Remembering the id here also drops a repeat within FRESH itself.
            ids.insert(s->shareId());
            added.append(s);
        }
    return added;
}

void BabyVoteVC::asyncGetShareListCallback(const OLAsyncResult& result)
{
    OLBabyShareManger* b = baby();
    if (!result.successed() || !b)
        return;
    const QList<OLSharePtr> added = entriesNotHeld(m_shareList, b->getShareListVoting(m_para));
    if (added.isEmpty())
        return;
    // New entries go only at the end: m_currentIndex is a position in this list, and inserting or
    // sorting would make it point at another entry.
    m_shareList.append(added);
    // The stack is rebuilt only if the tip is showing. It has to leave first, since new cards go
    // in at the back and would otherwise lie behind it.
    if (m_tipView) {
        m_tipView->removeFromSuperview();
        m_tipView->deleteLater();
        m_tipView = nullptr;
        m_alreadyCreateTipView = false;
        createAndLayoutVoteView();
    }
}

void BabyVoteVC::asyncGetShareDetailCallback(const OLAsyncResult& result)
{
    const OLSharePtr fresh = result.result().value<OLSharePtr>();
    VoteView* top = topCard();
    // The user may have moved on while the request ran, so the fresh details are used only if the
    // same entry is still on top.
    if (result.successed() && fresh && top && top->share() && top->share()->shareId() == fresh->shareId())
        top->setShare(fresh);
}

// ---- the stack

VoteView* BabyVoteVC::topCard() const
{
    const QList<UIView*> views = m_viewContainer ? m_viewContainer->subviews() : QList<UIView*>();
    return views.isEmpty() ? nullptr : qobject_cast<VoteView*>(views.last());
}

// Makes up to three cards, and puts the tip behind them when the list has fewer than three
// entries. Two entries give two cards with the tip at depth 2; an empty list gives the tip alone
// at depth 0. For longer lists the tip comes from createNextView, once it runs past the end.
void BabyVoteVC::createAndLayoutVoteView()
{
    const int count = int(std::min<qsizetype>(m_shareList.size(), 3));
    for (int i = 0; i < count; ++i)
        createNextView();
    if (count <= 2 && !m_tipView)
        createNoPhotoTipView(int(m_viewContainer->subviews().size()));
}

// DEPTH is the number of views already in the container, as the tip goes in behind all of them.
void BabyVoteVC::createNoPhotoTipView(int depth)
{
    m_tipView = new NoPhotoTipView;
    m_alreadyCreateTipView = true;
    m_viewContainer->insertSubviewAtIndex(m_tipView, 0);
    layoutSubView(m_tipView, depth);
}

void BabyVoteVC::createNextView()
{
    // Checked before the index moves, so a refused call uses up no entry. After a drag that sprang
    // back, the extra card is still there, and the next drag adds no second one to a full stack.
    if (m_viewContainer->subviews().size() >= kMaxStackViews)
        return;
    ++m_currentIndex;
    if (m_currentIndex < m_shareList.size()) {
        auto* card = new VoteView;
        // The schemes run 0, 1, 2, 0 and so on, independent of the entry.
        m_schemeIndex = (m_schemeIndex + 1) % 3;
        card->setSchemeIndex(NSUInteger(m_schemeIndex));
        card->setShare(m_shareList[m_currentIndex]);
        m_viewContainer->insertSubviewAtIndex(card, 0);
        layoutSubView(card, int(m_viewContainer->subviews().size()) - 1);
        auto* glide = new GlideGestureRecognizer(this, &BabyVoteVC::handleGlideView, view());
        // As delegate, the screen gets asked in gestureRecognizerShouldReceiveTouch before a touch
        // counts towards a drag.
        glide->setDelegate(this);
        card->addGestureRecognizer(glide);
    } else if (!m_tipView) {
        createNoPhotoTipView(int(m_viewContainer->subviews().size()));
    }
    updateDecorateBottomPicture();
}

void BabyVoteVC::popVoteView()
{
    const QList<UIView*> views = m_viewContainer->subviews();
    if (views.isEmpty())
        return;
    UIView* top = views.last();
    // The pointer has to be cleared with the view; createNextView and createAndLayoutVoteView read
    // it to decide whether a tip exists.
    if (top == m_tipView)
        m_tipView = nullptr;
    // deleteLater frees the view only later, so it must leave the container now or it would still
    // count as a subview.
    top->removeFromSuperview();
    top->deleteLater();
}

void BabyVoteVC::layoutSubView(UIView* view, int index)
{
    const CGSize size = m_stackFrame.size();
    // Bounds and centre are set instead of the frame, which UIKit leaves undefined for a view with
    // a rotation like the one followFinger applies. The geometry works from the stack's own
    // corner, so its top left is added.
    view->setBounds(geo::boundsForIndex(size, index));
    view->setCenter(m_stackFrame.topLeft() + geo::centerForIndex(size, index));
    if (auto* card = qobject_cast<VoteView*>(view))
        card->updateSubViewLayout();
}

// Grows the cards behind the top one towards the next place forward: 0 is their rest position, 1
// the end of a throw. The top card is left out because the finger or the animation moves it. With
// four views, j = 1 has depth 2 and j = 2 has depth 1.
void BabyVoteVC::updateBottomViewsSizeForRatio(CGFloat ratio)
{
    const QList<UIView*> views = m_viewContainer->subviews();
    const int n = int(views.size());
    const CGSize size = m_stackFrame.size();
    for (int j = 0; j < n - 1; ++j) {
        if (n == kMaxStackViews && j == 0)
            continue; // the card just added at the back keeps its place
        const CGFloat p = geo::percentForDepth(n - 1 - j, ratio);
        views[j]->setBounds(geo::boundsForPercent(size, p));
        views[j]->setCenter(m_stackFrame.topLeft() + geo::centerForPercent(size, p));
        if (auto* card = qobject_cast<VoteView*>(views[j]))
            card->updateSubViewLayout();
    }
}

void BabyVoteVC::updateDecorateBottomPicture()
{
    const VoteView* top = topCard();
    // The picture goes with the scheme of the card in front; with no card there, the first picture
    // is used.
    const int index = top ? int(top->schemeIndex() % 3) : 0;
    m_imgViewDecorateBottom->setImage(m_decorateBottomImages.value(index));
}

// ---- the drag

bool BabyVoteVC::gestureRecognizerShouldReceiveTouch(UIGestureRecognizer* recognizer, const CGPoint& at)
{
    UIView* v = recognizer->view();
    // Climbs from the innermost widget under the finger up to the card. A button anywhere on that
    // path keeps the touch, so pressing it starts no drag.
    for (QWidget* w = v ? v->childAt(at.toPoint()) : nullptr; w && w != v; w = w->parentWidget())
        if (qobject_cast<UIButton*>(w))
            return false;
    return true;
}

// Decides whether a drag may start. The checks sit in a block because tryLogin may run it after a
// login, by which time the screen or the recognizer can be gone. Each early return leaves
// m_validGesStart false, so later movements of that finger do not move the card.
void BabyVoteVC::onMoveBegin(GlideGestureRecognizer* recognizer)
{
    QPointer<BabyVoteVC> self(this);
    QPointer<GlideGestureRecognizer> glide(recognizer);
    const OLBlock begin = [self, glide] {
        if (!self || !glide || !glide->view())
            return;
        // An account that logged in only now sees the overlay first.
        if (self->checkFirstUse()) {
            self->m_maskPending = true;
            self->showVoteMask();
            return;
        }
        // The direction is tested first because checkFirstMoveRight marks its question as asked;
        // the other way round, a left drag would use up the right one.
        if (glide->moveDir() == 1 && self->checkFirstMoveRight()) {
            self->showAlertViewWithMsg(QStringLiteral("向右滑动屏幕，表示给辣妈图片点赞。你确认该操作么"), kTagFirstRight);
            return;
        }
        if (glide->moveDir() == 0 && self->checkFirstMoveLeft()) {
            self->showAlertViewWithMsg(QStringLiteral("向左滑动屏幕，表示不给辣妈图片投票。你确认该操作么"), kTagFirstLeft);
            return;
        }
        // A login that ended after the finger left starts no drag.
        if (glide->state() != UIGestureRecognizerStateBegan && glide->state() != UIGestureRecognizerStateChanged)
            return;
        self->m_validGesStart = true;
        // Start point and card centre are taken together, as followFinger adds the finger's whole
        // path to this centre.
        self->m_ptBegin = glide->locationInView(self->view());
        self->m_currentViewCenter = glide->view()->center();
        self->createNextView();
    };
    if (OrvaleUIDelegate* nav = navigation())
        nav->tryLogin(this, kLoginTitle, kLoginIcon, begin);
    else
        begin();
}

void BabyVoteVC::handleGlideView(GlideGestureRecognizer* recognizer)
{
    // While a card is flying out, gesture events are dropped so that a second card cannot start
    // moving.
    if (m_doingAnimation)
        return;
    auto* card = qobject_cast<VoteView*>(recognizer->view());
    if (!card)
        return;
    switch (recognizer->state()) {
    case UIGestureRecognizerStateBegan:
        onMoveBegin(recognizer);
        break;
    case UIGestureRecognizerStateChanged: {
        if (!m_validGesStart)
            break;
        m_ptCurrent = recognizer->locationInView(view());
        followFinger(card, m_ptCurrent - m_ptBegin);
        break;
    }
    case UIGestureRecognizerStateEnded:
        if (recognizer->tapped()) {
            // A drag that came back and ended as a tap leaves the card where it was.
            if (m_validGesStart)
                startMoveBackAnimationForView(card);
            m_validGesStart = false;
            showPhoto(true);
        } else if (m_validGesStart) {
            m_validGesStart = false;
            const OLSharePtr share = card->share();
            // The sign of the horizontal distance picks the action: a line from x = 200 to x = 140
            // gives -60 and passes, while zero or more votes.
            if (recognizer->ptLineEnd().x() - recognizer->ptLineBegin().x() < 0)
                ignoreShare(share);
            else
                praiseShare(share);
            startMoveOutAnimationForView(card, recognizer->ptLineBegin(), recognizer->ptLineEnd(), recognizer->moveDir());
        }
        break;
    case UIGestureRecognizerStateCancelled:
        // An interrupted drag counts as neither a vote nor a pass; the card just goes back.
        if (m_validGesStart)
            startMoveBackAnimationForView(card);
        m_validGesStart = false;
        break;
    default:
        break;
    }
}

// MOVED is the whole distance since the drag began, not the last step, so rounding cannot add up.
// From (100, 200) to (160, 190) it is (60, -10), and the positive x shows the vote badge.
void BabyVoteVC::followFinger(VoteView* card, const CGPoint& moved)
{
    const CGFloat containerW = m_stackFrame.width();
    card->setCenter(m_currentViewCenter + moved);
    card->setTransform(CGAffineTransformMakeRotation(CGFloat(geo::turnForDrag(moved.x(), view()->bounds().width()))));
    updateBottomViewsSizeForRatio(geo::growthForDrag(moved.x(), containerW));
    card->updateStatusForPraise(moved.x() > 0, geo::badgeForDrag(moved.x(), containerW));
}

void BabyVoteVC::showShareList(const QList<OLSharePtr>& entries)
{
    for (UIView* v : m_viewContainer->subviews()) {
        // Taken out at once, since createNextView counts subviews against its limit and
        // deleteLater alone would leave the old ones in.
        v->removeFromSuperview();
        v->deleteLater();
    }
    m_tipView = nullptr;
    m_alreadyCreateTipView = false;
    // Starts again at entry 0 and scheme 0; this has to come before createAndLayoutVoteView.
    m_currentIndex = m_schemeIndex = -1;
    m_shareList = entries;
    createAndLayoutVoteView();
    updateDecorateBottomPicture();
    m_currentViewCenter = m_stackFrame.topLeft() + geo::centerForIndex(m_stackFrame.size(), 0);
}

// ---- animations

void BabyVoteVC::startMoveBackAnimationForView(UIView* view)
{
    QPointer<UIView> v(view);
    QPointer<BabyVoteVC> self(this);
    // Copied, so the animation block does not depend on the member, which the next accepted drag
    // overwrites.
    const CGPoint back = m_currentViewCenter;
    UIView::animateWithDuration(kBackSeconds, [v, self, back] {
        if (!v || !self)
            return;
        v->setCenter(back);
        v->setTransform(CGAffineTransformIdentity);
        if (auto* card = qobject_cast<VoteView*>(v.data()))
            card->resumeStatus();
        // Ratio 0 returns the cards behind to their rest sizes, undoing the growth from the drag.
        self->updateBottomViewsSizeForRatio(0);
    });
}

// Flies the card on along the finger's line to the end point worked out by throwEnd, while the
// cards behind grow fully into their next places. The flag stays set until afterMoveOut clears it.
void BabyVoteVC::startMoveOutAnimationForView(UIView* view, const CGPoint& from, const CGPoint& to, int moveDir)
{
    const CGPoint end = geo::throwEnd(from, to, view->center(), view->bounds().size(), this->view()->bounds().size(), moveDir);
    m_doingAnimation = true;
    const bool praise = to.x() > m_ptBegin.x();
    QPointer<UIView> v(view);
    QPointer<BabyVoteVC> self(this);
    UIView::animateWithDuration(kThrowSeconds, [v, self, end, praise] {
        if (!v || !self)
            return;
        v->setCenter(end);
        self->updateBottomViewsSizeForRatio(1);
        if (auto* card = qobject_cast<VoteView*>(v.data()))
            card->updateStatusForPraise(praise, 1);
    }, [self](bool) {
        if (self)
            self->afterMoveOut();
    });
}

// The throw without a finger, for the buttons and the confirmed first swipes. Left turns by the
// negative angle, right by the positive one, matching the way the card leaves.
void BabyVoteVC::startMoveHorizontalAnimationForView(UIView* view, bool moveLeft)
{
    const CGPoint end = geo::sidewaysEnd(moveLeft, view->center(), view->bounds().size(), this->view()->bounds().width());
    const CGFloat turn = CGFloat(moveLeft ? -kTurnPerTwoThirds : kTurnPerTwoThirds);
    m_doingAnimation = true;
    QPointer<UIView> v(view);
    QPointer<BabyVoteVC> self(this);
    UIView::animateWithDuration(kSidewaysSeconds, [v, self, end, turn, moveLeft] {
        if (!v || !self)
            return;
        v->setCenter(end);
        v->setTransform(CGAffineTransformMakeRotation(turn));
        self->updateBottomViewsSizeForRatio(1);
        if (auto* card = qobject_cast<VoteView*>(v.data()))
            card->updateStatusForPraise(!moveLeft, 1);
    }, [self](bool) {
        if (self)
            self->afterMoveOut();
    });
}

void BabyVoteVC::startIgnoreAnimation()
{
    if (m_doingAnimation)
        return;
    // The new card goes in at the back, so the last subview is still the one to throw. Adding it
    // first lets it fill the rear place as the others move up.
    createNextView();
    const QList<UIView*> views = m_viewContainer->subviews();
    if (!views.isEmpty())
        startMoveHorizontalAnimationForView(views.last(), true);
}

void BabyVoteVC::startVoteAnimation()
{
    VoteView* top = topCard();
    // With the tip in front or a throw running nothing happens, and so a fast second press casts
    // no second vote.
    if (!top || m_doingAnimation)
        return;
    const OLSharePtr share = top->share();
    createNextView();
    startMoveHorizontalAnimationForView(top, false);
    praiseShare(share);
}

void BabyVoteVC::afterMoveOut()
{
    // The thrown card must be gone before the depths are counted: four views become three, and the
    // former second one gets depth 0. The layout reads the current m_stackFrame, so a size change
    // that layoutScreen held back during the throw takes effect here.
    popVoteView();
    m_doingAnimation = false;
    // The cards left take their places one depth further forward.
    const QList<UIView*> views = m_viewContainer->subviews();
    for (int j = 0; j < views.size(); ++j)
        layoutSubView(views[j], int(views.size()) - 1 - j);
    updateDecorateBottomPicture();
}

// ---- votes, passes and the buttons

void BabyVoteVC::ignoreShare(const OLSharePtr& share)
{
    if (OLBabyShareManger* b = baby(); b && share)
        b->ignoreAdd(share->objectId(), m_para);
}

void BabyVoteVC::praiseShare(const OLSharePtr& share)
{
    OLBabyShareManger* b = baby();
    if (!b || !share)
        return;
    // The manager takes the entry off the voting list once the vote counted (or can never count today); any
    // other refusal leaves it there, and its text shows.
    QPointer<BabyVoteVC> self(this);
    b->asyncPraiseShare(share->userId(), share->objectId(), share->role(), OLAsyncCallback::initWithCallback([self](const OLAsyncResult& r) {
        if (!self || r.successed())
            return;
        const QString text = r.error().getDescription();
        if (!text.isEmpty())
            makeToast(self->view(), text, kToastSeconds, QStringLiteral("center"));
    }));
}

void BabyVoteVC::btnIgnorePressed()
{
    // The press acts on whichever card is on top when the block runs, which may be after a login.
    // Unlike a first swipe, the button asks no question.
    QPointer<BabyVoteVC> self(this);
    const OLBlock pass = [self] {
        if (!self)
            return;
        VoteView* top = self->topCard();
        if (!top)
            return;
        const OLSharePtr share = top->share();
        self->startIgnoreAnimation();
        self->ignoreShare(share);
    };
    if (OrvaleUIDelegate* nav = navigation())
        nav->tryLogin(this, kLoginTitle, kLoginIcon, pass);
    else
        pass();
}

void BabyVoteVC::btnVotePressed()
{
    QPointer<BabyVoteVC> self(this);
    const OLBlock vote = [self] {
        if (self)
            self->startVoteAnimation();
    };
    if (OrvaleUIDelegate* nav = navigation())
        nav->tryLogin(this, kLoginTitle, kLoginIcon, vote);
    else
        vote();
}

void BabyVoteVC::btnDetailPressed() { showPhoto(false); }

void BabyVoteVC::showPhoto(bool tapped)
{
    VoteView* top = topCard();
    OrvaleUIDelegate* nav = navigation();
    if (!top || !top->share() || !nav)
        return;
    const OLSharePtr share = top->share();
    // A tap hands over the entry alone; the detail button also names its user and role, through
    // the other overload.
    if (tapped)
        nav->showShowViewControler(this, share);
    else
        nav->showShowViewControler(this, share->userId(), share->role(), share);
}

void BabyVoteVC::btnRankClicked()
{
    UIViewController* list = UIStoryboard::storyboardWithName(QStringLiteral("ChildrenPresentation"))
                                 ->instantiateViewControllerWithIdentifier(QStringLiteral("PhotoListVC"));
    if (!list || !navigationController())
        return;
    // Properties are set by name to avoid needing the list's class. Qt reports no error for an
    // undeclared name but stores it as a dynamic property, so these names must match the list's
    // own.
    list->setProperty("channelPara", QVariant::fromValue(OLChannelPara::initWith(20, 2)));
    list->setTitle(QStringLiteral("排行榜"));
    list->setProperty("showRank", true);
    list->setProperty("moreToRefresh", true);
    list->setProperty("enableSendFlower", false);
    list->setProperty("enablePraise", false);
    navigationController()->pushViewController(list, true);
}

void BabyVoteVC::btnMineClicked()
{
    QPointer<BabyVoteVC> self(this);
    const OLBlock open = [self] {
        if (!self || !self->navigationController())
            return;
        if (UIViewController* mine = UIStoryboard::storyboardWithName(QStringLiteral("HotMomShow"))
                                         ->instantiateViewControllerWithIdentifier(QStringLiteral("HotMomTab")))
            self->navigationController()->pushViewController(mine, true);
    };
    if (OrvaleUIDelegate* nav = navigation())
        nav->tryLogin(this, QStringLiteral("登录后就可以查看自己的辣妈秀列表啦~"), kLoginIcon, open);
    else
        open();
}

// ---- first use

bool BabyVoteVC::checkFirst(const QString& format)
{
    const QString userId = ownUserId();
    if (userId.isEmpty())
        return false; // asked again once somebody logged in
    const QString key = format.arg(userId);
    OLUserDefaults defaults = OLUserDefaults::standardUserDefaults();
    if (defaults.objectForKey(key).isValid())
        return false;
    defaults.setObject(true, key);
    defaults.synchronize();
    return true;
}

bool BabyVoteVC::checkFirstUse() { return checkFirst(QStringLiteral("BabyVote_FirstUse_%1")); }
bool BabyVoteVC::checkFirstMoveLeft() { return checkFirst(QStringLiteral("BabyVote_MoveLeft_%1")); }
bool BabyVoteVC::checkFirstMoveRight() { return checkFirst(QStringLiteral("BabyVote_MoveRight_%1")); }

// Shows the overlay if one is due and the view is in a window. viewDidLoad may be too early for
// that, so the flag waits and viewDidAppear tries again.
void BabyVoteVC::showVoteMask()
{
    UIWindow* window = view()->window();
    if (!m_maskPending || !window)
        return;
    m_maskPending = false;
    if (!m_voteMaskVC) {
        m_voteMaskVC = qobject_cast<VoteMaskVC*>(UIStoryboard::storyboardWithName(QStringLiteral("ChildrenPresentation"))
                                                     ->instantiateViewControllerWithIdentifier(QStringLiteral("VoteMaskVC")));
        if (!m_voteMaskVC)
            return;
        // As its Qt parent, the screen deletes the overlay's controller along with itself; until
        // then the controller is reused.
        m_voteMaskVC->setParent(this);
    }
    // Put on the window instead of this view, so it covers the navigation bar as well.
    window->addSubview(m_voteMaskVC->view());
    window->bringSubviewToFront(m_voteMaskVC->view());
    m_voteMaskVC->view()->setFrame(window->bounds());
}

void BabyVoteVC::showAlertViewWithMsg(const QString& message, NSInteger tag)
{
    auto* alert = new UIAlertView(QString(), message, this, QStringLiteral("取消"), {QStringLiteral("确定")});
    // The tag tells alertViewClickedButtonAtIndex which swipe was asked about.
    alert->setTag(tag);
    alert->show();
}

void BabyVoteVC::alertViewClickedButtonAtIndex(UIAlertView* alert, NSInteger index)
{
    if (index != 1)
        return; // "取消": the card stays, and the question is not asked again
    if (alert->tag() == kTagFirstLeft) {
        VoteView* top = topCard();
        const OLSharePtr share = top ? top->share() : nullptr;
        // The questioned swipe never became a drag, so the sideways throw stands in for it. This
        // path records the pass itself, whereas startVoteAnimation casts its vote on its own.
        startIgnoreAnimation();
        ignoreShare(share);
    } else if (alert->tag() == kTagFirstRight) {
        startVoteAnimation();
    }
}
