#pragma once
// The full-screen picture viewer ("PicWallSBD" of "PictureWall"): the pictures side by side in a paging scroll
// view, each in a zoom view (pinch, or Ctrl and the wheel, between 0.5 and 2); a long press saves the picture in
// view to the photo album, a tap closes the viewer, and the caller may offer a delete action.
#include "Common/BaseViewController.h"
#include "Manager/Model/OLPicWall.h"

#include <functional>

class PicWallZoomView : public UIScrollView, public UIScrollViewDelegate {
    Q_OBJECT
public:
    static constexpr CGFloat kMinZoom = 0.5;
    static constexpr CGFloat kMaxZoom = 2.0;
    explicit PicWallZoomView(const CGRect& frame);
    // An "http:"/"https:" address goes through the web image loader (the placeholder until it arrives); anything
    // else is read as a local file.
    void setUrl(const QString& url);
    UIImageView* imageView() const { return m_imageView; }
    UIImage placeHolderImage() const { return m_placeholder; }
    void setPlaceHolderImage(const UIImage& image) { m_placeholder = image; }

    UIView* viewForZoomingInScrollView(UIScrollView*) override { return m_imageView; }
    // Keeps a picture smaller than the view in its middle.
    void scrollViewDidZoom(UIScrollView*) override;

protected:
    bool event(QEvent* e) override;

private:
    UIImageView* m_imageView = nullptr;
    UIImage m_placeholder;
};

class PicWallViewController : public UIViewController, public UIScrollViewDelegate {
    Q_OBJECT
    Q_PROPERTY(QVariant picWallList READ picWallListVariant WRITE setPicWallListVariant)
    Q_PROPERTY(int curPageIndex READ curPageIndex WRITE setCurPageIndex)
    Q_PROPERTY(bool showPageIndex READ showPageIndex WRITE setShowPageIndex)
    Q_PROPERTY(bool showDelete READ showDelete WRITE setShowDelete)
    Q_PROPERTY(QVariant blockDelete READ blockDeleteVariant WRITE setBlockDeleteVariant)
public:
    // Called with the address of the picture to delete; the caller decides what follows.
    using DeleteBlock = std::function<void(const QString& url)>;

    // Entries: OLPicWall records or plain addresses.
    QVariantList picWallList() const { return m_list; }
    void setPicWallList(const QVariantList& list) { m_list = list; }
    QVariant picWallListVariant() const { return m_list; }
    void setPicWallListVariant(const QVariant& v);
    int curPageIndex() const { return m_curPageIndex; }
    void setCurPageIndex(int i) { m_curPageIndex = i; }
    bool showPageIndex() const { return m_showPageIndex; }
    void setShowPageIndex(bool s) { m_showPageIndex = s; }
    bool showDelete() const { return m_showDelete; }
    void setShowDelete(bool s) { m_showDelete = s; }
    void setBlockDelete(DeleteBlock b) { m_blockDelete = std::move(b); }
    QVariant blockDeleteVariant() const { return QVariant(); }
    // A DeleteBlock, or a plain block (OLBlock) that needs no address.
    void setBlockDeleteVariant(const QVariant& v);

    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;
    void scrollViewDidScroll(UIScrollView* sv) override;
    void longPressImage();
    // Saves the picture in view; the toast tells the outcome.
    void savePicture();
    void Saved(int code);
    void btnDeleteClicked();
    void showHideNavbar();
    void backBtnClicked();

    UIScrollView* scrollView() const { return m_scrollView; }
    UILabel* lbPage() const { return m_lbPage; }
    QList<PicWallZoomView*> pages() const { return m_pages; }
    // The page the scroll view shows, held within the pictures there are.
    int pageInView() const;
    static QString urlOf(const QVariant& entry);

private:
    QVariantList m_list;
    int m_curPageIndex = 0;
    bool m_showPageIndex = true;
    bool m_showDelete = false;
    DeleteBlock m_blockDelete;
    UIScrollView* m_scrollView = nullptr;
    UILabel* m_lbPage = nullptr;
    QList<PicWallZoomView*> m_pages;
};
