/*
 * Holds three feed pages in a paging scroller, keeps the segmented bar in step with it and passes
 * on rightward drags that the first page cannot use. A tap goes through showSharePage and
 * showPageAt, which move the scroller; a swipe comes in through scrollViewDidScroll. Both write
 * m_channel and m_pageIndex together and end in initTopView, which paints the bar from m_channel.
 * loadView builds the frame and viewDidLoad the pages; until then layoutPages does nothing.
 */
#include "Share/AnonymFilterShareViewController.h"

#include "Share/AnonymShare.h"
#include "Share/ShareStyle.h"

#include <QGesture>
#include <QGestureRecognizer>
#include <QMouseEvent>
#include <QPointer>
#include <algorithm>
#include <cmath>

namespace {

// Channel of each page, by index. The two numbers differ after the first page: index 1 is channel
// 2 and index 2 is channel 3, so they must not be mixed.
constexpr int kChannels[3] = {0, 2, 3};

// Answers -1 for a channel that has no page, such as 1; callers test for it before they index the
// arrays.
int indexOfChannel(int channel)
{
    for (int i = 0; i < 3; ++i)
        if (kChannels[i] == channel)
            return i;
    return -1;
}

// The screen's root view: each layout lays the three pages and the segments out for the current width. It
// watches the finger over everything in it (unusedPan) for the pans the pages do not use.
class FilterRootView : public UIView {
public:
    FilterRootView(const CGRect& frame, std::function<void()> layout) : UIView(frame), m_layout(std::move(layout)) {}
    void layoutSubviews() override { m_layout(); }
    // At a press: whether a pan starting now would be the pages' (false on the first page).
    std::function<bool()> pagesTakePans;
    // At the lift of a pan the pages did not take: the finger's travel.
    std::function<void(const CGPoint&)> unusedPan;

private:
    std::function<void()> m_layout;
};

// The finger over a FilterRootView, seen before the paging container's scroller takes the drag (the scroller
// keeps the moves of a drag it took from every view under it). It never claims the events: the views go on
// getting them as before.
class FingerWatch : public QGesture {
public:
    QPointer<QObject> root; // the view watched (the gesture itself belongs to Qt's gesture manager)
    QPointF start;
    // True from a press that the pages would not take until the left button is lifted.
    bool tracking = false;
};

// Works by callbacks alone: recognize returns Ignore on every path, so no gesture ever starts. The
// state of a drag lies in the FingerWatch, which lets one recognizer serve several root views.
class FingerWatchRecognizer : public QGestureRecognizer {
public:
    // Qt may pass a null target, as it does when it registers the recognizer; recognize ignores a
    // watch that has no root.
    QGesture* create(QObject* target) override
    {
        auto* watch = new FingerWatch;
        watch->root = target;
        return watch;
    }
    Result recognize(QGesture* gesture, QObject*, QEvent* event) override
    {
        auto* watch = static_cast<FingerWatch*>(gesture);
        // The root comes from the watch, because the object passed in may be a child under the
        // finger. It is null once the view is destroyed.
        auto* root = dynamic_cast<FilterRootView*>(watch->root.data());
        const auto type = event->type();
        if (!root || (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease))
            return Ignore;
        const auto* me = static_cast<const QMouseEvent*>(event);
        if (me->button() != Qt::LeftButton)
            return Ignore;
        if (type == QEvent::MouseButtonPress) {
            watch->start = me->globalPosition();
            // Decided at the press, so a page change during the drag does not alter it. Without a
            // pagesTakePans callback the pan counts as unused.
            watch->tracking = !(root->pagesTakePans && root->pagesTakePans());
        } else if (type == QEvent::MouseButtonRelease && watch->tracking) {
            watch->tracking = false;
            // Global positions keep the travel right whichever child view gets the event. A travel
            // of (80, 30) is reported; (30, 80) is too steep and (-80, 10) goes left, so both are
            // dropped.
            const QPointF travel = me->globalPosition() - watch->start;
            // Sideways to the right, the way the first page cannot scroll: the pages do not use it.
            if (travel.x() > 0 && std::abs(travel.x()) > std::abs(travel.y()) && root->unusedPan)
                root->unusedPan(CGPoint(travel.x(), travel.y()));
        }
        return Ignore;
    }
};

Qt::GestureType fingerWatchType()
{
    // Registered once for the process, on first use; each later screen grabs the same type. Qt
    // takes ownership of the recognizer.
    static const Qt::GestureType type = QGestureRecognizer::registerRecognizer(new FingerWatchRecognizer);
    return type;
}

} // namespace

AnonymFilterShareViewController::AnonymFilterShareViewController() = default;

AnonymFilterShareViewController::~AnonymFilterShareViewController() = default;

void AnonymFilterShareViewController::loadView()
{
    auto* root = new FilterRootView(UIScreen::mainScreen()->bounds(), [this] { layoutPages(); });
    root->pagesTakePans = [this] { return m_pageIndex != 0; };
    // The member is looked up when the pan ends, so the handler may be set or replaced after the
    // view has loaded.
    root->unusedPan = [this](const CGPoint& travel) {
        if (m_unusedPanHandler)
            m_unusedPanHandler(travel);
    };
    root->grabGesture(fingerWatchType());
    root->setBackgroundColor(ShareStyle::rowBackground());
    const CGRect b = root->bounds();
    const CGFloat barH = ShareStyle::kSegmentBarHeight;

    viewContainer = new UIView(b);
    viewContainer->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    scrollViewContainer = new UIScrollView(viewContainer->bounds());
    scrollViewContainer->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    scrollViewContainer->setPagingEnabled(true);
    scrollViewContainer->setDelegate(this);
    viewContainer->addSubview(scrollViewContainer);
    root->addSubview(viewContainer);

    viewTop = new UIView(CGRectMake(0, 0, b.width(), barH));
    viewTop->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    viewTop->setBackgroundColor(ShareStyle::segmentPlain());
    const CGFloat inset = ShareStyle::kSegmentInset;
    // The inset is left free on both sides, and btnFilter takes the right one. With a width of 320
    // and an inset of 50, the segments span 50 to 270 and the filter button 270 to 320.
    viewBackground = new UIView(CGRectMake(inset, ShareStyle::kSegmentTop, b.width() - 2 * inset, ShareStyle::kSegmentHeight));
    viewBackground->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    viewBackground->layer()->setBorderWidth(ShareStyle::kSegmentBorder);
    viewBackground->layer()->setBorderColor(ShareStyle::segmentAccent());
    viewBackground->layer()->setCornerRadius(ShareStyle::kSegmentCorner);
    viewBackground->setClipsToBounds(true);
    const CGFloat w = viewBackground->bounds().width() / 3;
    const QString titles[3] = {QStringLiteral("最新"), QStringLiteral("最热"), QStringLiteral("随机")};
    // Addresses of the member pointers, so that one loop can create the views and store them in
    // their fields.
    UIView** backs[3] = {&viewLeft, &viewMiddle, &viewRight};
    UIButton** buttons[3] = {&btnNew, &btnHot, &btnRandom};
    for (int i = 0; i < 3; ++i) {
        *backs[i] = new UIView(CGRectMake(i * w, 0, w, ShareStyle::kSegmentHeight));
        // The coloured back goes in before its button, which then lies above it and gets the tap.
        viewBackground->addSubview(*backs[i]);
        *buttons[i] = new UIButton(CGRectMake(i * w, 0, w, ShareStyle::kSegmentHeight));
        (*buttons[i])->setTitle(titles[i], UIControlStateNormal);
        (*buttons[i])->titleLabel()->setFont(ShareStyle::segmentFont());
        // A copy for the lambda, which runs long after the loop variable is gone.
        const int channel = kChannels[i];
        (*buttons[i])->addTarget(this, [this, channel](UIControl*) { showSharePage(channel); }, UIControlEventTouchUpInside);
        viewBackground->addSubview(*buttons[i]);
    }
    viewTop->addSubview(viewBackground);
    btnFilter = new UIButton(CGRectMake(b.width() - inset, 0, inset, barH));
    btnFilter->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
    btnFilter->setTitle(QStringLiteral("筛选"), UIControlStateNormal);
    btnFilter->setTitleColor(ShareStyle::segmentAccent(), UIControlStateNormal);
    btnFilter->titleLabel()->setFont(ShareStyle::segmentFont());
    btnFilter->addTarget(this, [this](UIControl*) {
        // Looked up at the tap, so the filter reaches the page shown at that moment.
        const int index = indexOfChannel(m_channel);
        if (index >= 0 && m_pages[index])
            m_pages[index]->btnFilterPressed();
    }, UIControlEventTouchUpInside);
    viewTop->addSubview(btnFilter);
    viewTopic = new UIView(CGRectMake(0, barH - ShareStyle::kSegmentMarkerHeight, b.width() / 3, ShareStyle::kSegmentMarkerHeight));
    viewTopic->setBackgroundColor(ShareStyle::segmentAccent());
    viewTop->addSubview(viewTopic);
    root->addSubview(viewTop);
    setView(root);
}

void AnonymFilterShareViewController::viewDidLoad()
{
    UIViewController::viewDidLoad();
    for (int i = 0; i < 3; ++i) {
        m_pages[i] = makeAnonymShare(kChannels[i]);
        addChildViewController(m_pages[i]);
        scrollViewContainer->addSubview(m_pages[i]->view());
    }
    // Layouts that ran before the pages existed returned early, so the pages get their frames
    // here, before the first one is selected.
    layoutPages();
    showSharePage(0);
}

// Fits everything to the current width and puts the scroller back on m_pageIndex, so a change of
// size does not change the page.
void AnonymFilterShareViewController::layoutPages()
{
    if (!m_pages[0])
        return;
    const CGRect area = viewContainer->bounds();
    const CGFloat barH = viewTop->bounds().height();
    const CGFloat third = viewBackground->bounds().width() / 3;
    UIView* segments[6] = {viewLeft, viewMiddle, viewRight, btnNew, btnHot, btnRandom};
    // The backs and buttons share three slots through i % 3: with a third of 80, viewMiddle (1)
    // and btnHot (4) both go to x 80.
    for (int i = 0; i < 6; ++i)
        segments[i]->setFrame(CGRectMake((i % 3) * third, 0, third, ShareStyle::kSegmentHeight));
    for (int i = 0; i < 3; ++i) {
        UIView* v = m_pages[i]->view();
        // A page already in place is skipped; otherwise each layout would reach the offset reset
        // below and throw the reader back to the top of the list.
        if (v->frame() == CGRectMake(i * area.width(), 0, area.width(), area.height()))
            continue;
        v->setFrame(CGRectMake(i * area.width(), 0, area.width(), area.height()));
        // The first row starts under the top bar.
        if (NewShareListViewController* list = m_pages[i]->shareListController()) {
            // The inset lets rows scroll under the bar, and the negative offset starts the list
            // with its first row just below it: a bar of 40 gives an offset of -40.
            list->tablView->setContentInset(UIEdgeInsetsMake(barH, 0, 0, 0));
            list->tablView->setContentOffset(CGPointMake(0, -barH));
        }
    }
    // The zero height leaves nothing to scroll vertically. The size is set before the offset,
    // which has to lie within it: at width 400, page 2 stands at 800 of 1200.
    scrollViewContainer->setContentSize(CGSizeMake(3 * area.width(), 0));
    if (scrollViewContainer->contentOffset().x() != m_pageIndex * area.width())
        scrollViewContainer->setContentOffset(CGPointMake(m_pageIndex * area.width(), 0));
    initTopView(false);
}

// Tapping the hourly segment requests its data even when that page is already shown. A channel
// without a page moves nothing; the bar is merely painted again for the current one.
void AnonymFilterShareViewController::showSharePage(int channel)
{
    const int index = indexOfChannel(channel);
    if (index == 2 && m_pages[2])
        m_pages[2]->requestShareListData();
    if (index >= 0)
        showPageAt(index);
    initTopView(true);
}

// INDEX must be 0 to 2, since it is not checked here.
void AnonymFilterShareViewController::showPageAt(int index)
{
    m_channel = kChannels[index];
    // The index is taken first, so that the scroll this move makes is no new arrival.
    m_pageIndex = index;
    scrollViewContainer->setContentOffset(CGPointMake(index * scrollViewContainer->bounds().width(), 0), false);
}

void AnonymFilterShareViewController::scrollViewDidScroll(UIScrollView* sv)
{
    const CGFloat width = sv->bounds().width();
    if (width <= 0)
        return;
    // The division truncates, so a page counts as reached only at its full offset: at width 400,
    // 399 is still page 0 and 400 is page 1. The clamp covers overscroll, where 1250 would give 3.
    const int index = std::clamp(int(sv->contentOffset().x() / width), 0, 2);
    m_channel = kChannels[index];
    // The hourly page reloads when the container arrives at it, not on every step while it stays there.
    const bool arrived = index == 2 && m_pageIndex != 2;
    // Written after arrived has compared the old index, and before the request, so the next scroll
    // steps on this page do not load it again.
    m_pageIndex = index;
    if (arrived && m_pages[2])
        m_pages[2]->requestShareListData();
    initTopView(true);
}

// Gives the selected segment the accent as its back and the plain colour as its title, the others
// the reverse, then moves the marker.
void AnonymFilterShareViewController::initTopView(bool animate)
{
    const int index = indexOfChannel(m_channel);
    if (index < 0)
        return;
    UIButton* buttons[3] = {btnNew, btnHot, btnRandom};
    UIView* backs[3] = {viewLeft, viewMiddle, viewRight};
    for (int i = 0; i < 3; ++i) {
        buttons[i]->setTitleColor(i == index ? ShareStyle::segmentPlain() : ShareStyle::segmentAccent(), UIControlStateNormal);
        backs[i]->setBackgroundColor(i == index ? ShareStyle::segmentAccent() : ShareStyle::segmentPlain());
    }
    // The marker spans the selected segment, which stands inside the inset frame of the segments.
    const CGRect segment = backs[index]->convertRectToView(backs[index]->bounds(), viewTop);
    // Starts from the present frame, so only the marker's x and width change.
    CGRect marker = viewTopic->frame();
    marker.setWidth(segment.width());
    marker.moveLeft(segment.left());
    if (animate)
        UIView::animateWithDuration(ShareStyle::kSegmentMarkerSeconds, [this, marker] { viewTopic->setFrame(marker); });
    else
        viewTopic->setFrame(marker);
}

// A call that asks for the present state, or comes while the bar slides, is dropped and not
// queued; a caller that needs the state must ask again.
void AnonymFilterShareViewController::hideTopView(bool hide, bool animate)
{
    if (viewTop->isHidden() == hide || m_topAnimating)
        return;
    m_topAnimating = true;
    // Shown before it slides in, while hiding waits for the end of the slide; otherwise the
    // movement could not be seen.
    if (!hide)
        viewTop->setHidden(false);
    CGRect f = viewTop->frame();
    // A bar 40 high goes to y -40 when hidden and back to 0 when shown.
    f.moveTop(hide ? -f.height() : 0);
    QPointer<AnonymFilterShareViewController> self(this);
    const auto done = [self, hide](bool) {
        if (!self)
            return;
        self->viewTop->setHidden(hide);
        self->m_topAnimating = false;
    };
    if (animate) {
        UIView::animateWithDuration(ShareStyle::kTopBarSeconds, [this, f] { viewTop->setFrame(f); }, done);
    } else {
        viewTop->setFrame(f);
        // Without an animation the end step is called by hand; if it were left out, m_topAnimating
        // would stay set and block every later call.
        done(true);
    }
}
