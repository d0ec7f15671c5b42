#pragma once
// HeadADView: the header above the share list of a feed (family 0, anonymous 7, baby show 4). Two rows, each
// shown or not on its own: the banner row (the widget manager's banners of the feed, paged sideways, 115 high, shown
// once the first picture has loaded and while the configuration's switch of the feed is not 0) and the unread bar
// under it ("%d条新消息", 48 high, while the feed has unread new comments). Its height is the sum of the two rows;
// after every change it tells its size delegate, which is whichever list holds it as its table header.
// A banner's tap runs its command (Share/OLFeedCommand: a web address or one of the fixed navigation names) from
// the home screen; the unread bar opens the feed's new-comment list.
#include "uikit/UIKit.h"
#include "uikit/UIWeak.h"

#include "Manager/Model/OLHeadAD.h"

#include <QHash>
#include <QList>

class OLNotification;

class SizeChangedDelegate {
public:
    virtual ~SizeChangedDelegate() = default;
    // HEADER's height changed (or was laid out again) to RECT's.
    virtual void OnSizeChanged(UIView* header, const CGRect& rect) = 0;
};

class HeadADView : public UIView, public UIScrollViewDelegate {
    Q_OBJECT
public:
    // A header of the screen's width, or of PICWIDTH (the baby-show list gives the screen's width less 20).
    static HeadADView* createAdView(int role);
    static HeadADView* createAdView(int role, int picWidth);
    ~HeadADView() override;

    int role() const { return m_role; }
    int picWidth() const { return m_picWidth; }
    const QList<OLHeadADPtr>& headADInfos() const { return m_headADInfos; }
    // The height of a row: "headpic" (the banners) or "unread" (the unread bar).
    int rowHeight(const QString& key) const { return m_dicHeight.value(key); }
    void setSizeChangedelegate(SizeChangedDelegate* d) { m_sizeDelegate.set(d); }

    void refreshData();
    void checkHeadPic();
    void checkUnAbleCount();
    void TriggerEvent();
    // Runs a banner's command text from the home screen.
    void runCommand(const QString& command);
    // The home screen, which every page the header opens is opened from (null when there is none).
    UIViewController* viewController() const;

    void scrollViewDidScroll(UIScrollView* scrollView) override;

    UIScrollView* scrollView = nullptr;
    UIPageControl* pageControl = nullptr;
    UIView* viewUnRead = nullptr;
    UILabel* lbNum = nullptr;
    UIButton* btnUnRead = nullptr;

private:
    explicit HeadADView(int picWidth);
    void setRole(int role);
    void imageTapGesture(UIGestureRecognizer* tap);
    void btnUnreadClick();
    void onLoginStatusChanged(const OLNotification& notification);
    void headADInfoChanged(const OLNotification& notification);
    void unShareReadCountChanged(const OLNotification& notification);
    // Whether the configuration switches this feed's banners off.
    bool bannersSwitchedOff() const;

    int m_role = -1;
    int m_picWidth = 0;
    QList<OLHeadADPtr> m_headADInfos;
    QHash<QString, int> m_dicHeight;
    UIWeak<SizeChangedDelegate> m_sizeDelegate;
};
