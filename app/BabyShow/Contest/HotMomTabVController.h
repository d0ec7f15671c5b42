#pragma once
// HotMomTabVController ("HotMomTab" of "HotMomShow"): the user's own corner of the hot-mom contest: three pages
// under a tab strip, the own hot-mom entries ("MyBabyVC" on the own hot-mom channel), the favourites (a grid of
// the hot-mom favourites channel) and the flowers sent ("SendFlowersVC"). The pager does not scroll by itself:
// only the strip changes the page.
#include "BabyShow/Contest/PhotoListVC.h"
#include "Common/ui/BannerTabView.h"

class HotMomTabVController : public UIViewController, public SelectIndexChangedDelegate, public UIScrollViewDelegate {
    Q_OBJECT
public:
    HotMomTabVController();

    const QList<UIViewController*>& vccontrols() const { return m_pages; }
    PhotoListVC* favorList() const { return m_favorList; }
    UIViewController* vcSendFlowers() const { return m_sendFlowers; }
    BannerTabView* tabView() const { return m_tabView; }
    UIScrollView* scrollView() const { return m_scrollView; }
    int selectTabIndex() const { return m_selectTabIndex; }

    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;
    void appendToScrollview(const QList<UIViewController*>& controllers);
    void onSelectIndexChanged(NSInteger index) override;
    void scrollViewDidScroll(UIScrollView* scrollView) override;
    void scrollViewDidEndDecelerating(UIScrollView* scrollView) override;

private:
    QList<UIViewController*> m_pages;
    PhotoListVC* m_favorList = nullptr;
    UIViewController* m_sendFlowers = nullptr;
    BannerTabView* m_tabView = nullptr;
    UIScrollView* m_scrollView = nullptr;
    int m_selectTabIndex = 0;
};
