/*
 * Builds a paged grid of tappable tiles from one flat list of surprises and rebuilds it when the
 * list update event arrives. Loading flattens the manager's groups into that list; layout then
 * makes one tile per entry and tags it with the entry's index, which a tap uses to find the entry
 * again. The tiles hold the list weakly, so list and tiles have to be rebuilt together, list
 * first, or a tag would point at another entry.
 */
#include "SurpriseViewController.h"

#include "Base/OLEventHandler.h"
#include "Base/OLFactory.h"
#include "Chat/ChatStyle.h"
#include "Common/OLStyle.h"
#include "Manager/OLSurpriseManager.h"
#include "SurpriseManager.h"
#include "uikit/UIFont.h"
#include "uikit/UIImage.h"

#include <cmath>

// --- SurpriseView

SurpriseView::SurpriseView(const QString& imagePath, const QString& description,
                           std::weak_ptr<const QList<OLSurprisePtr>> surprises)
    : UIView(CGRectMake(0, 0, kWidth, kHeight)), m_imagePath(imagePath), m_des(description),
      m_surpriseList(std::move(surprises))
{
    m_button = new UIButton(CGRectMake(0, 0, 55, 55));
    if (!imagePath.isEmpty())
        m_button->setBackgroundImage(UIImage::imageWithContentsOfFile(imagePath), UIControlStateNormal);
    m_button->addTarget(this, &SurpriseView::sendAndShowSurprise, UIControlEventTouchUpInside);
    addSubview(m_button);
    m_label = new UILabel(CGRectMake(0, 58, 55, 15));
    m_label->setFont(ChatStyle::surpriseNameFont());
    m_label->setTextAlignment(NSTextAlignmentCenter);
    m_label->setText(description);
    addSubview(m_label);
}

// Sends first and plays second: a refused send ends here, so nothing plays that the delegate did
// not report as sent. Without a delegate the tap does nothing.
void SurpriseView::sendAndShowSurprise()
{
    if (!m_delegate)
        return;
    const auto list = m_surpriseList.lock();
    // The list expires with its controller, and the tag is an index into it, so both are checked
    // before the lookup.
    if (!list || tag() < 0 || tag() >= list->size())
        return;
    const OLSurprisePtr surprise = list->at(int(tag()));
    if (!surprise || !m_delegate->onSendSurprise(surprise->surpriseCode))
        return;
    SurpriseManager::getInstance()->startSurprise(surprise->surprisePath, m_container.lock());
}

// --- SurpriseViewController

SurpriseViewController::SurpriseViewController() = default;

// The update event was attached with this object as its target, so it is detached before the
// object is gone.
SurpriseViewController::~SurpriseViewController() { unreginsterEvent(); }

void SurpriseViewController::loadView()
{
    auto* root = new UIView(CGRectMake(0, 0, 320, 216));
    m_scrollView = new UIScrollView(CGRectMake(0, 0, 320, kContentHeight));
    m_scrollView->setPagingEnabled(true);
    m_scrollView->setShowsHorizontalScrollIndicator(false);
    m_scrollView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    m_scrollView->setDelegate(this);
    root->addSubview(m_scrollView);
    m_pageControl = new UIPageControl(CGRectMake(0, kContentHeight, 320, 20));
    m_pageControl->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    m_pageControl->setHidesForSinglePage(true);
    root->addSubview(m_pageControl);
    setView(root);
}

void SurpriseViewController::viewDidLoad()
{
    UIViewController::viewDidLoad();
    // Shown over the input bar's more panel: its own ground hides the panel's buttons.
    view()->setBackgroundColor(OLPalette::groupedBackground());
    loadSurpriseItems();
    createAndLayoutSurpriseItems();
    OLEventHandler(QLatin1String(OLEventSurpriseListUpdate)).attachEvent(this, &SurpriseViewController::onSurpriseUpdate);
}

void SurpriseViewController::unreginsterEvent()
{
    OLEventHandler(QLatin1String(OLEventSurpriseListUpdate)).detachEvent(this);
}

OLSurpriseManagerDelegate* SurpriseViewController::surpriseManager() const
{
    return m_manager ? m_manager : OLFactory::GetInstance()->surpriseManager();
}

void SurpriseViewController::loadSurpriseItems()
{
    // Emptied in place instead of replaced by a new list, because the tiles' weak pointers refer
    // to this very object. Without a manager it stays empty.
    m_surprises->clear();
    OLSurpriseManagerDelegate* manager = surpriseManager();
    if (!manager)
        return;
    for (const OLSurpriseGroupPtr& group : manager->surpriseList())
        if (group)
            for (const OLSurprisePtr& s : group->surpriseList)
                if (s)
                    m_surprises->append(s);
}

// Pages lie side by side and fill row by row. Index 13 at width 320 is page 1, slot 5, so row 1,
// column 1; with quarters of 80 its x is 12.5 + 320 + 80 = 412.5 and its y is 9.5 + 92 = 101.5.
CGRect SurpriseViewController::tileFrame(int index, CGFloat width)
{
    const int page = index / kPerPage, slot = index % kPerPage;
    const int row = slot / kPerRow, column = slot % kPerRow;
    const CGFloat quarter = width / kPerRow;
    return CGRectMake((quarter - SurpriseView::kWidth) / 2 + page * width + column * quarter, kTop + row * kRowHeight,
                      SurpriseView::kWidth, SurpriseView::kHeight);
}

void SurpriseViewController::createAndLayoutSurpriseItems()
{
    const CGFloat w = m_scrollView->frame().width();
    // Rounds up so that a partly filled last page counts: 17 surprises give 3 pages, an empty list
    // gives 0.
    const int pages = int(std::ceil(double(m_surprises->size()) / kPerPage));
    m_pageControl->setNumberOfPages(pages);
    m_pageControl->setCurrentPage(0);
    m_scrollView->setContentSize(CGSizeMake(pages * w, kContentHeight));
    for (int i = 0; i < m_surprises->size(); ++i) {
        const OLSurprisePtr& s = m_surprises->at(i);
        auto* tile = new SurpriseView(SurpriseManager::findLogoFile(s->surprisePath), s->surpriseName,
                                      std::const_pointer_cast<const QList<OLSurprisePtr>>(m_surprises));
        tile->setTag(i);
        tile->setSurpriseContainer(m_container);
        tile->setDelegate(m_delegate);
        tile->setFrame(tileFrame(i, w));
        m_scrollView->addSubview(tile);
    }
}

QList<SurpriseView*> SurpriseViewController::tiles() const
{
    QList<SurpriseView*> out;
    if (m_scrollView)
        for (UIView* v : m_scrollView->subviews())
            if (auto* t = qobject_cast<SurpriseView*>(v))
                out.append(t);
    return out;
}

// Works on the copy that tiles() returns, so removing subviews does not disturb the loop. Old
// tiles leave the scroll view at once, which keeps them out of later tiles() calls, while
// deleteLater puts off their destruction to the event loop.
void SurpriseViewController::onSurpriseUpdate(const OLNotification&)
{
    for (SurpriseView* tile : tiles()) {
        tile->removeFromSuperview();
        tile->deleteLater();
    }
    loadSurpriseItems();
    createAndLayoutSurpriseItems();
}

void SurpriseViewController::setSurpriseContainer(std::weak_ptr<SurpriseLayer> container)
{
    // Kept here for tiles made by a later rebuild, then handed to the present ones; before the
    // view loads there are none.
    m_container = container;
    for (SurpriseView* tile : tiles())
        tile->setSurpriseContainer(container);
}

void SurpriseViewController::setDelegate(SurpriseDelegate* delegate)
{
    m_delegate = delegate;
    for (SurpriseView* tile : tiles())
        tile->setDelegate(delegate);
}

// The page is the whole part of offset over width: 500 at width 320 gives page 1. A zero width or
// a negative offset gives page 0, and the upper limit keeps the last page when scrolling past the
// end.
void SurpriseViewController::scrollViewDidScroll(UIScrollView* scrollView)
{
    const CGFloat w = scrollView->frame().width();
    const int page = w > 0 ? qMax(0, int(scrollView->contentOffset().x() / w)) : 0;
    m_pageControl->setCurrentPage(qMin<NSInteger>(page, qMax<NSInteger>(0, m_pageControl->numberOfPages() - 1)));
}
