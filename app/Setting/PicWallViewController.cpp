/*
 * Lays pictures out as the pages of one paging scroll view and offers a page number, saving and an
 * optional delete for the page in view. The list, the first page and the options have to be set
 * before the view loads, because viewDidLoad reads them once to build everything. Scrolling then
 * updates the current index, which the delete action uses, while saving works the page out anew
 * from the scroll offset. Each page is a zoom view that acts as its own scroll delegate and loads
 * its picture from the web or from a file.
 */
#include "PicWallViewController.h"

#include "Common/UIImageView+Indicator.h"

#include <QNativeGestureEvent>

namespace {
// The colon is part of the test, so a local file named "http.png" is not taken for an address.
bool isWebAddress(const QString& url)
{
    return url.startsWith(QLatin1String("http:")) || url.startsWith(QLatin1String("https:"));
}
} // namespace

// --- one page

PicWallZoomView::PicWallZoomView(const CGRect& frame) : UIScrollView(frame)
{
    // The page is its own delegate: it names the view to zoom and centres the picture after each
    // change of scale.
    setDelegate(this);
    setMaximumZoomScale(kMaxZoom);
    setMinimumZoomScale(kMinZoom);
    setShowsHorizontalScrollIndicator(false);
    setShowsVerticalScrollIndicator(false);
}

// Call it once for a page, since each call adds a new image view, and after setPlaceHolderImage,
// whose picture is read here.
void PicWallZoomView::setUrl(const QString& url)
{
    const CGFloat w = UIScreen::mainScreen()->bounds().width();
    // The picture is never wider than the screen: a page of 400 on a screen of 320 gets 320. If
    // the screen reports no width, the page's own width counts.
    m_imageView = new UIImageView(CGRect(0, 0, w > 0 ? qMin(w, frame().width()) : frame().width(), frame().height()));
    m_imageView->setContentMode(UIViewContentModeScaleAspectFit);
    m_imageView->setUserInteractionEnabled(true);
    const UIImage placeholder = m_placeholder.isNull() ? UIImage::imageNamed(QStringLiteral("DefaultPortrait")) : m_placeholder;
    if (isWebAddress(url))
        setImageWithURL(m_imageView, QUrl(url), placeholder, UIActivityIndicatorViewStyleGray);
    else
        m_imageView->setImage(UIImage::imageWithContentsOfFile(url));
    addSubview(m_imageView);
}

void PicWallZoomView::scrollViewDidZoom(UIScrollView*) { centerZoomingView(m_imageView); }

bool PicWallZoomView::event(QEvent* e)
{
    // A pinch on a touch pad arrives as a native zoom gesture: its value is the change of scale.
    if (e->type() == QEvent::NativeGesture) {
        auto* g = static_cast<QNativeGestureEvent*>(e);
        if (g->gestureType() == Qt::ZoomNativeGesture) {
            // The changes multiply: at a scale of 1.5 a value of 0.1 asks for 1.65.
            setZoomScale(zoomScale() * (1 + g->value()));
            // The gesture is used up here, so the base class does not handle it a second time.
            e->accept();
            return true;
        }
    }
    return UIScrollView::event(e);
}

// --- the viewer

QString PicWallViewController::urlOf(const QVariant& entry)
{
    // A variant can hold a null record, so the pointer is tested before use; such an entry falls
    // through to its string form.
    if (entry.canConvert<OLPicWallPtr>())
        if (const OLPicWallPtr p = entry.value<OLPicWallPtr>())
            return p->url();
    return entry.toString();
}

void PicWallViewController::setPicWallListVariant(const QVariant& v)
{
    m_list.clear();
    // The exact type is compared too, because canConvert also holds for types that merely convert.
    // Each record is then wrapped singly, so m_list has one variant for each picture whatever form
    // the caller used.
    if (v.canConvert<OLPicWallList>() && v.metaType() == QMetaType::fromType<OLPicWallList>()) {
        for (const OLPicWallPtr& p : v.value<OLPicWallList>())
            m_list.append(QVariant::fromValue(p));
        return;
    }
    // A value that cannot be converted to a list gives an empty one, and the viewer then has no
    // pages.
    m_list = v.toList();
}

void PicWallViewController::setBlockDeleteVariant(const QVariant& v)
{
    // The two kinds of block are told apart by their exact type; any other value clears the
    // action.
    if (v.metaType() == QMetaType::fromType<DeleteBlock>())
        m_blockDelete = v.value<DeleteBlock>();
    else if (v.metaType() == QMetaType::fromType<OLBlock>())
        m_blockDelete = [block = v.value<OLBlock>()](const QString&) {
            // An empty OLBlock is wrapped as well and makes m_blockDelete look set, so the test
            // has to happen at the call.
            if (block)
                block();
        };
    else
        m_blockDelete = nullptr;
}

void PicWallViewController::viewDidLoad()
{
    UIViewController::viewDidLoad();
    UIView* root = view();
    root->setBackgroundColor(UIColor::blackColor());
    const CGRect b = root->bounds().isEmpty() ? CGRect(0, 0, 320, 480) : root->bounds();
    m_scrollView = new UIScrollView(b);
    m_scrollView->setPagingEnabled(true);
    m_scrollView->setShowsHorizontalScrollIndicator(false);
    m_scrollView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    m_scrollView->setDelegate(this);
    root->addSubview(m_scrollView);
    m_lbPage = new UILabel(CGRect(0, b.height() - 40, b.width(), 30));
    m_lbPage->setTextAlignment(NSTextAlignmentCenter);
    m_lbPage->setTextColor(UIColor::whiteColor());
    m_lbPage->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
    m_lbPage->setHidden(!m_showPageIndex);
    root->addSubview(m_lbPage);
    if (m_showDelete)
        navigationItem()->setRightBarButtonItem(
            new UIBarButtonItem(QStringLiteral("删除"), UIBarButtonItemStylePlain, this, [this](UIBarButtonItem*) { btnDeleteClicked(); }));
    const CGFloat w = b.width(), h = m_scrollView->frame().height();
    for (int i = 0; i < m_list.size(); ++i) {
        // Pages stand side by side: at a width of 320 the third one starts at x 640.
        auto* page = new PicWallZoomView(CGRect(i * w, 0, w, h));
        const QVariant& entry = m_list.at(i);
        // The placeholder must be in place before setUrl passes it to the loader. Plain addresses
        // keep the default portrait.
        if (entry.canConvert<OLPicWallPtr>() && entry.value<OLPicWallPtr>())
            page->setPlaceHolderImage(UIImage::imageNamed(entry.value<OLPicWallPtr>()->defaultImage()));
        page->setUrl(urlOf(entry));
        m_scrollView->addSubview(page);
        m_pages.append(page);
    }
    // The content is lower than the scroll view, so the pages move sideways only.
    m_scrollView->setContentSize(CGSize(w * m_list.size(), h - 200));
    // Opens at the wanted page: index 2 at a width of 320 gives an offset of 640. The label
    // already exists here, which scrollViewDidScroll needs if the new offset is reported.
    m_scrollView->setContentOffset(CGPoint(w * m_curPageIndex, 0));
    // The index counts from 0 and the label from 1, so index 2 of six pictures reads "3/6".
    m_lbPage->setText(QStringLiteral("%1/%2").arg(m_curPageIndex + 1).arg(m_list.size()));
    root->addGestureRecognizer(new UITapGestureRecognizer(this, [this](UIGestureRecognizer*) { showHideNavbar(); }));
    // A long press reports several states; acting on the first alone opens one sheet for each
    // press.
    root->addGestureRecognizer(new UILongPressGestureRecognizer(this, [this](UIGestureRecognizer* g) {
        if (g->state() == UIGestureRecognizerStateBegan)
            longPressImage();
    }));
    // With the delete action the bar stays, because it carries the button.
    if (navigationController() && !m_showDelete)
        navigationController()->setNavigationBarHidden(true, false);
    setTitle(QString(QLatin1String("")));
}

// Brings the bar back for the screen that follows, since the navigation controller is shared with
// it.
void PicWallViewController::viewWillDisappear(bool animated)
{
    UIViewController::viewWillDisappear(animated);
    if (navigationController())
        navigationController()->setNavigationBarHidden(false, false);
}

int PicWallViewController::pageInView() const
{
    const CGFloat w = m_scrollView->frame().width();
    // The fraction is cut off, so a page counts only once it reaches the left edge: at a width of
    // 320 an offset of 639 is still index 1, and 640 is index 2.
    const int page = w > 0 ? int(m_scrollView->contentOffset().x() / w) : 0;
    // Held within the pictures there are, so that saving and deleting past the eleventh act on the page in view.
    return qBound(0, page, qMax(0, int(m_list.size()) - 1));
}

void PicWallViewController::scrollViewDidScroll(UIScrollView* sv)
{
    // Only the paging view decides the current page; reports from another scroll view are ignored.
    if (sv != m_scrollView)
        return;
    m_curPageIndex = pageInView();
    m_lbPage->setText(QStringLiteral("%1/%2").arg(m_curPageIndex + 1).arg(m_list.size()));
}

void PicWallViewController::longPressImage()
{
    auto* sheet = new UIActionSheet(QString(), nullptr, QStringLiteral("取消"), QStringLiteral("保存图片到相册"));
    // Turns null if the viewer is destroyed while the sheet is still open.
    QPointer<PicWallViewController> self(this);
    connect(sheet, &UIButtonSheetBase::clickedButtonAtIndex, this, [self](NSInteger index) {
        if (self && index == 0)
            self->savePicture();
    });
    sheet->showInView(view());
}

void PicWallViewController::savePicture()
{
    const int page = pageInView();
    // With no pages the index is 0 and fails the size test, so an empty image goes to the album
    // call and its code decides the toast.
    const UIImage image = page < m_pages.size() && m_pages.at(page)->imageView() ? m_pages.at(page)->imageView()->image() : UIImage();
    Saved(UIImageWriteToSavedPhotosAlbum(image));
}

void PicWallViewController::Saved(int code)
{
    // The window is preferred, so the toast does not depend on the viewer's own view staying on
    // the screen.
    UIView* window = view()->window() ? static_cast<UIView*>(view()->window()) : view();
    makeToast(window, code == 0 ? QStringLiteral("已保存到相册") : QStringLiteral("保存图片失败 %1").arg(code), 1.0,
              QStringLiteral("bottom"));
}

void PicWallViewController::btnDeleteClicked()
{
    // The index may come straight from the caller, unchecked until the first scroll, so both ends
    // are tested here.
    if (m_curPageIndex < 0 || !m_blockDelete || m_curPageIndex >= m_list.size())
        return;
    // The viewer's own list and pages stay as they are; removing the picture and closing the
    // viewer are up to the block.
    m_blockDelete(urlOf(m_list.at(m_curPageIndex)));
}

void PicWallViewController::showHideNavbar() { backBtnClicked(); }

void PicWallViewController::backBtnClicked()
{
    // Without a navigation controller there is nothing to pop, and the viewer stays.
    if (navigationController())
        navigationController()->popViewControllerAnimated(true);
}
