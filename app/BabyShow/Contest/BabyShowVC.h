#pragma once
// BabyShowVC ("BabyShowVC" of "ChildrenPresentation"): the baby-show contest as four grids side by side in a
// pager (newest, hot, random, ranking with places), a row of four tabs over them and a title bar with "我的" (own
// entries) and "发布" (a picture entry). The selected tab is white on the contest orange; the random and ranking
// pages reload when selected; a swipe marks its page when the pager comes to rest. The share container embeds it
// and asks it to refresh the banners each time its page shows.
// BabyShowFilterVC: the contest's two-choice filter panel over a screen; it closes by removing its own view and
// tells its block the choice (confirm) or -1 (cancel).
#include "BabyShow/Contest/PhotoListVC.h"

class ContestPublisher;

class BabyShowVC : public UIViewController, public UIScrollViewDelegate {
    Q_OBJECT
public:
    BabyShowVC();

    PhotoListVC* photoListVCNew() const { return m_pages.value(0); }
    PhotoListVC* photoListVCHot() const { return m_pages.value(1); }
    PhotoListVC* photoListVCRandom() const { return m_pages.value(2); }
    PhotoListVC* photoListVCCurrent() const { return m_pages.value(3); }
    const QList<UIButton*>& buttonList() const { return m_buttons; }
    int selectTabIndex() const { return m_selectTabIndex; }
    UIScrollView* scrollView() const { return m_scrollView; }
    UIView* viewTitleBar() const { return m_titleBar; }
    UIButton* btnMine() const { return m_btnMine; }
    UIButton* btnPublish() const { return m_btnPublish; }

    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;
    void updateUIWithSelectIndex(int index);
    void btnFilterTypePressed(UIButton* button);
    void btnMePressed();
    void btnPublishPressed();
    Q_INVOKABLE void refreshHeaderView(); // the share container calls it by name each time it shows the page
    void scrollViewDidScroll(UIScrollView* scrollView) override;
    void scrollViewDidEndDecelerating(UIScrollView* scrollView) override;

private:
    void loadPhotoList();
    void layoutPages();

    QList<PhotoListVC*> m_pages;
    QList<UIButton*> m_buttons;
    QList<UIView*> m_tabBackgrounds;
    int m_selectTabIndex = 0;
    UIScrollView* m_scrollView = nullptr;
    UIView* m_titleBar = nullptr;
    UIView* m_tabFrame = nullptr;
    UIButton* m_btnMine = nullptr;
    UIButton* m_btnPublish = nullptr;
    ContestPublisher* m_publisher = nullptr;
};

class BabyShowFilterVC : public UIViewController {
    Q_OBJECT
public:
    BabyShowFilterVC();
    int selectIndex() const { return m_selectIndex; }
    void setDefaultIndex(int i) { m_defaultIndex = i; }
    void setFilterBlock(std::function<void(int)> block) { m_filterBlock = std::move(block); }
    UIView* viewMask() const { return m_viewMask; }
    const QList<UIButton*>& choices() const { return m_choices; }

    void viewDidLoad() override;
    void btnFilterPressed(UIButton* button);
    void btnCancelPressed();
    void btnConfirmPressed();
    void updateLayoutNoAnimation();

private:
    void close(int result);
    int m_selectIndex = 0;
    int m_defaultIndex = 0;
    std::function<void(int)> m_filterBlock;
    UIView* m_viewFilter = nullptr;
    UIView* m_viewBackground = nullptr;
    UIView* m_viewMask = nullptr;
    QList<UIButton*> m_choices;
};
