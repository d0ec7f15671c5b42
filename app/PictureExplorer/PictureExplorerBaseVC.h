#pragma once
// PictureExplorerBaseVC: the pager of the picture explorer. Every picture of every share of a list lies side by
// side in one paging strip (picture j of share i at X(i) + j page widths, X(i) the pictures of the shares before
// it; a share without pictures takes no room). Pages exist only for the current share and its two neighbours:
// moving on removes the others. It reports taps, long presses, moves, rests and the end of the list to its
// delegate (the explorer screen), which owns the list and may append to it, then calls refreshDataAndScrollToNext.
#include "PictureExplorer/PictureExplorerDelegate.h"
#include "PictureExplorer/PictureDetailView.h"

#include "Manager/Model/OLShare.h"

#include <QList>
#include <QMap>

class PictureExplorerBaseVC : public UIViewController, public UIScrollViewDelegate, public PictureExplorerDelegate {
    Q_OBJECT
public:
    // SHARELIST is the host's own list (which it may append to) and outlives the pager.
    PictureExplorerBaseVC(const QList<OLSharePtr>* shareList, const OLSharePtr& initShare, unsigned initPicIndex,
                          const UIImage& placeholder);

    void setDelegate(PictureExplorerDelegate* d) { m_delegate.set(d); }
    // After the host appended shares: the strip widens; with SCROLLTONEXT it moves to the first new share.
    void refreshDataAndScrollToNext(bool scrollToNext);
    // The picture shown, or null when it has not loaded.
    UIImage getCurrentImage() const;
    unsigned getTotalPageCount() const { return unsigned(m_shareList->size()); }

    unsigned currentPageIndex() const { return m_currentPageIndex; }
    unsigned currentPicIndex() const { return m_currentPicIndex; }
    // The shares that have pages, in order.
    QList<unsigned> sharesWithPages() const { return m_controlsDic.keys(); }
    // The page of picture PIC of share PAGE, or null when it does not exist.
    PictureDetailView* pageView(unsigned page, unsigned pic) const;

    UIScrollView* scrollView = nullptr;

    void loadView() override;
    void viewDidLoad() override;

    void scrollViewDidScroll(UIScrollView*) override;
    void scrollViewDidEndDragging(UIScrollView*, bool willDecelerate) override;
    void scrollViewDidEndDecelerating(UIScrollView*) override { onScrollStopped(); }
    void scrollViewDidEndScrollingAnimation(UIScrollView*) override { onScrollStopped(); }

    // The pages' reports, passed on.
    void onTapPictureWithPageIndex(unsigned pageIndex, unsigned pageTotal, unsigned picIndex, unsigned picTotal) override;
    void onLongPressWithPageIndex(unsigned pageIndex, unsigned pageTotal, unsigned picIndex, unsigned picTotal,
                                  const UIImage& image) override;

private:
    CGFloat shareX(int share) const;
    void refreshScrollViewContentSize();
    void checkCurrentPageIndexForShare(const OLSharePtr& share);
    void scrollToShare(const OLSharePtr& share, unsigned picIndex);
    void createControlsForPageIndex(unsigned page);
    void removeAllViewExcludeFromPageIndex(unsigned first, unsigned last);
    void onScrollStopped();
    // The view took a new size: the pages take it, the strip stays on the picture shown.
    void relayout();

    const QList<OLSharePtr>* m_shareList;
    OLSharePtr m_initShare;
    unsigned m_initPicIndex;
    UIImage m_placeholder;
    CGSize m_pageSize;
    unsigned m_currentPageIndex = 0, m_currentPicIndex = 0, m_currentPicTotal = 0;
    int m_shareListCountBeforeRefresh = 0;
    CGFloat m_maxContentOffsetX = 0;
    QMap<unsigned, QList<PictureDetailView*>> m_controlsDic;
    UIWeak<PictureExplorerDelegate> m_delegate;
};
