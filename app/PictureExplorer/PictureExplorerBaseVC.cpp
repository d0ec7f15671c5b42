/*
 * Lays the pictures of all shares side by side in one paging strip, where a "page index" means a
 * share and a "pic index" a picture within it. Scrolling turns the offset back into that pair,
 * builds views for the current share and its neighbours, and drops the rest. The pages report to
 * this class, which passes taps and presses on to its own weakly held delegate. The share list is
 * only pointed to: its owner appends to it and then calls refreshDataAndScrollToNext.
 */
#include "PictureExplorer/PictureExplorerBaseVC.h"

#include "PictureExplorer/PictureExplorerStyle.h"

#include <cmath>

// The list is not copied, so it has to outlive this controller; it is read again on every scroll.
PictureExplorerBaseVC::PictureExplorerBaseVC(const QList<OLSharePtr>* shareList, const OLSharePtr& initShare,
                                             unsigned initPicIndex, const UIImage& placeholder)
    : m_shareList(shareList), m_initShare(initShare), m_initPicIndex(initPicIndex), m_placeholder(placeholder)
{
}

namespace {

// The pager's view: tells the pager when its size changes.
class PagerView : public UIView {
public:
    explicit PagerView(std::function<void()> resized) : m_resized(std::move(resized)) {}
    void layoutSubviews() override
    {
        UIView::layoutSubviews();
        // Runs on every layout pass, not only on a resize; relayout itself drops passes where the
        // size is unchanged.
        m_resized();
    }

private:
    std::function<void()> m_resized;
};

} // namespace

void PictureExplorerBaseVC::loadView()
{
    setView(new PagerView([this] { relayout(); }));
}

void PictureExplorerBaseVC::relayout()
{
    // A layout pass can come before viewDidLoad has made the strip, hence the null test.
    if (!scrollView || view()->bounds().size() == m_pageSize || view()->bounds().isEmpty())
        return;
    // The strip-wide picture number is taken before anything is resized. A scroll callback during
    // the resize would divide the old offset by the new width: picture 3 at width 320 sits at 960,
    // which at width 480 would read as picture 2. The last line puts it at 1440 instead.
    unsigned global = 0;
    for (unsigned i = 0; i < m_currentPageIndex && i < unsigned(m_shareList->size()); ++i)
        global += unsigned(m_shareList->at(int(i))->pictures().size());
    global += m_currentPicIndex;
    m_pageSize = view()->bounds().size();
    static_cast<UIView*>(scrollView)->setFrame(CGRect(CGPointZero, m_pageSize));
    refreshScrollViewContentSize();
    for (auto it = m_controlsDic.begin(); it != m_controlsDic.end(); ++it) {
        const CGFloat x = shareX(int(it.key()));
        for (int j = 0; j < it.value().size(); ++j)
            it.value().at(j)->setPageFrame(CGRectMake(x + j * m_pageSize.width(), 0, m_pageSize.width(), m_pageSize.height()));
    }
    scrollView->setContentOffset(CGPoint(global * m_pageSize.width(), 0));
}

// Left edge of a share, cut to a whole number after each share: three pictures at width 320.5 make
// 961.5, kept as 961. Passing the list's size gives the width of the whole strip.
CGFloat PictureExplorerBaseVC::shareX(int share) const
{
    CGFloat x = 0;
    for (int i = 0; i < share && i < m_shareList->size(); ++i)
        x = std::trunc(x + m_shareList->at(i)->pictures().size() * m_pageSize.width());
    return x;
}

void PictureExplorerBaseVC::viewDidLoad()
{
    view()->setBackgroundColor(PictureExplorerStyle::pageBackground());
    m_pageSize = view()->bounds().size();
    scrollView = new UIScrollView(CGRect(CGPointZero, m_pageSize));
    view()->addSubview(scrollView);
    scrollView->setBounces(true);
    scrollView->setPagingEnabled(true);
    scrollView->setShowsHorizontalScrollIndicator(false);
    scrollView->setShowsVerticalScrollIndicator(false);
    scrollView->setDelegate(this);
    m_shareListCountBeforeRefresh = int(m_shareList->size());
    refreshScrollViewContentSize();
    // Set before the lookup, which puts it back to 0 when the initial share is not in the list.
    m_currentPicIndex = m_initPicIndex;
    checkCurrentPageIndexForShare(m_initShare);
    if (m_currentPageIndex < unsigned(m_shareList->size()))
        m_currentPicTotal = unsigned(m_shareList->at(int(m_currentPageIndex))->pictures().size());
    // Builds shares 0 and 1 only; the views around the initial share follow from
    // scrollViewDidScroll as the strip moves there.
    createControlsForPageIndex(0);
    scrollToShare(m_initShare, m_currentPicIndex);
}

void PictureExplorerBaseVC::refreshScrollViewContentSize()
{
    scrollView->setContentSize(CGSize(shareX(int(m_shareList->size())), 0));
}

void PictureExplorerBaseVC::checkCurrentPageIndexForShare(const OLSharePtr& share)
{
    const qsizetype index = m_shareList->indexOf(share);
    if (index < 0) {
        m_currentPageIndex = 0;
        m_currentPicIndex = 0;
        return;
    }
    m_currentPageIndex = unsigned(index);
}

// Counts the pictures before the share: with shares of 3, 2 and 4 pictures, picture 1 of the third
// is number 3 + 2 + 1 = 6, at offset 1920 for width 320. A share that is not in the list scrolls
// to the very first picture.
void PictureExplorerBaseVC::scrollToShare(const OLSharePtr& share, unsigned picIndex)
{
    const qsizetype index = m_shareList->indexOf(share);
    unsigned global = 0;
    if (index >= 0) {
        for (qsizetype i = 0; i < index; ++i)
            global += unsigned(m_shareList->at(i)->pictures().size());
        global += picIndex;
    }
    scrollView->setContentOffset(CGPoint(global * m_pageSize.width(), 0), true);
}

void PictureExplorerBaseVC::createControlsForPageIndex(unsigned page)
{
    // With an empty list, the unsigned size - 1 below would wrap to a huge number.
    if (m_shareList->isEmpty())
        return;
    // The window is the share and one neighbour on each side, clamped to the list: of 5 shares,
    // page 4 keeps 3 and 4. Shares already built are left alone, so calling this on every scroll
    // step is cheap and keeps loaded pictures.
    const unsigned first = page == 0 ? 0 : page - 1;
    const unsigned last = qMin(page + 1, unsigned(m_shareList->size()) - 1);
    removeAllViewExcludeFromPageIndex(first, last);
    for (unsigned i = first; i <= last; ++i) {
        if (m_controlsDic.contains(i))
            continue;
        const OLSharePtr& share = m_shareList->at(int(i));
        const CGFloat x = shareX(int(i));
        QList<PictureDetailView*> pages;
        for (int j = 0; j < share->pictures().size(); ++j) {
            auto* p = new PictureDetailView(share->pictures().at(j), m_placeholder,
                                            CGRectMake(x + j * m_pageSize.width(), 0, m_pageSize.width(), m_pageSize.height()));
            p->setPicDelegate(this);
            p->pageIndex = i;
            p->pageTotal = unsigned(m_shareList->size());
            p->picIndex = unsigned(j);
            p->picTotal = unsigned(share->pictures().size());
            scrollView->addSubview(p);
            pages << p;
        }
        m_controlsDic.insert(i, pages);
    }
}

void PictureExplorerBaseVC::removeAllViewExcludeFromPageIndex(unsigned first, unsigned last)
{
    for (auto it = m_controlsDic.begin(); it != m_controlsDic.end();) {
        if (it.key() >= first && it.key() <= last) {
            ++it;
            continue;
        }
        for (PictureDetailView* p : it.value()) {
            // The page leaves the strip at once, but is deleted only from the event loop, as this
            // can run inside a scroll callback.
            p->removeFromSuperview();
            p->deleteLater();
        }
        it = m_controlsDic.erase(it);
    }
}

PictureDetailView* PictureExplorerBaseVC::pageView(unsigned page, unsigned pic) const
{
    const QList<PictureDetailView*> pages = m_controlsDic.value(page);
    return pic < unsigned(pages.size()) ? pages.at(int(pic)) : nullptr;
}

UIImage PictureExplorerBaseVC::getCurrentImage() const
{
    const PictureDetailView* p = pageView(m_currentPageIndex, m_currentPicIndex);
    return p ? p->getCurrentImage() : UIImage();
}

void PictureExplorerBaseVC::scrollViewDidScroll(UIScrollView* strip)
{
    if (m_pageSize.width() <= 0)
        return;
    const CGFloat x = strip->contentOffset().x();
    // The division rounds down, so a picture becomes current when its left edge reaches the
    // strip's: at width 320, offset 639 is still picture 1 and 640 is picture 2. Negative offsets
    // from a bounce count as 0, since converting them to unsigned is undefined.
    const unsigned g = x < 0 ? 0 : unsigned(x / m_pageSize.width());
    bool changed = false;
    unsigned start = 0;
    for (int i = 0; i < m_shareList->size(); ++i) {
        const unsigned n = unsigned(m_shareList->at(i)->pictures().size());
        // An offset past the last picture matches no share and leaves the current pair as it was;
        // a share without pictures never matches.
        if (g >= start && g < start + n) {
            changed = unsigned(i) != m_currentPageIndex || g - start != m_currentPicIndex;
            m_currentPageIndex = unsigned(i);
            m_currentPicIndex = g - start;
            m_currentPicTotal = n;
            break;
        }
        start += n;
    }
    createControlsForPageIndex(m_currentPageIndex);
    if (changed)
        if (PictureExplorerDelegate* d = m_delegate.get())
            d->onScrollToPictureWithPageIndex(m_currentPageIndex, getTotalPageCount(), m_currentPicIndex, m_currentPicTotal);
}

void PictureExplorerBaseVC::scrollViewDidEndDragging(UIScrollView* strip, bool willDecelerate)
{
    // The user let go: how far past the last picture the finger took the strip.
    m_maxContentOffsetX = qMax(m_maxContentOffsetX, strip->contentOffset().x());
    // If the strip still glides on, the stop is not reported here, as the final picture is not
    // known yet.
    if (!willDecelerate)
        onScrollStopped();
}

void PictureExplorerBaseVC::onScrollStopped()
{
    for (UIView* v : scrollView->subviews())
        if (auto* p = qobject_cast<PictureDetailView*>(v))
            p->resumeToDefaultPosAndSize();
    PictureExplorerDelegate* d = m_delegate.get();
    if (d)
        d->onSwitchToPictureWithPageIndex(m_currentPageIndex, getTotalPageCount(), m_currentPicIndex, m_currentPicTotal);
    // With 6 pictures at width 320 the last rests at 1600, so a drag released at 1650 counts and
    // one at 1600 does not. The width is read after the switch callback: shares appended there
    // widen the strip and can cancel the end report.
    const bool pastTheEnd = m_maxContentOffsetX > scrollView->contentSize().width() - m_pageSize.width();
    m_maxContentOffsetX = 0;
    // The weak delegate is fetched again, because the switch callback may have destroyed it.
    if (pastTheEnd && (d = m_delegate.get()))
        d->onScrollToEnd();
}

// Expects new shares at the end of the list: growing from 10 to 15 makes index 10 the first new
// one. Without growth nothing happens. The strip is widened before scrolling so that the target
// offset lies inside it; without SCROLLTONEXT the new views wait for the next scroll step.
void PictureExplorerBaseVC::refreshDataAndScrollToNext(bool scrollToNext)
{
    const int count = int(m_shareList->size());
    if (count <= m_shareListCountBeforeRefresh)
        return;
    const int firstNew = m_shareListCountBeforeRefresh;
    m_shareListCountBeforeRefresh = count;
    refreshScrollViewContentSize();
    if (scrollToNext) {
        createControlsForPageIndex(unsigned(firstNew));
        scrollToShare(m_shareList->at(firstNew), 0);
    }
}

void PictureExplorerBaseVC::onTapPictureWithPageIndex(unsigned pageIndex, unsigned pageTotal, unsigned picIndex, unsigned picTotal)
{
    if (PictureExplorerDelegate* d = m_delegate.get())
        d->onTapPictureWithPageIndex(pageIndex, pageTotal, picIndex, picTotal);
}

void PictureExplorerBaseVC::onLongPressWithPageIndex(unsigned pageIndex, unsigned pageTotal, unsigned picIndex, unsigned picTotal,
                                                     const UIImage& image)
{
    if (PictureExplorerDelegate* d = m_delegate.get())
        d->onLongPressWithPageIndex(pageIndex, pageTotal, picIndex, picTotal, image);
}
