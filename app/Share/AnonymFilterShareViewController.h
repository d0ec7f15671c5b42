#pragma once
// AnonymFilterShareViewController (scene "anonymFilterShareList" of "Share"): the anonymous feed's three pages
// side by side in a horizontally paging container (newest, hot and the hourly list, each an
// AnonymShareViewController on its channel) under a segmented top bar that selects among them; swiping the
// container or tapping a segment switches pages. The hourly page reloads when it is reached (once per arrival,
// not on every scroll step there) and when its segment is tapped. The top bar slides out and back through
// hideTopView, one animation at a time per screen.
#include "uikit/UIKit.h"

#include <functional>

class AnonymShareViewController;

class AnonymFilterShareViewController : public UIViewController, public UIScrollViewDelegate {
    Q_OBJECT
public:
    AnonymFilterShareViewController();
    ~AnonymFilterShareViewController() override;

    // The channel of the page shown: 0 newest, 2 hot, 3 the hourly list.
    int channel() const { return m_channel; }
    void showSharePage(int channel);
    void hideTopView(bool hide, bool animate);
    // A pan to the right that starts on the first page is not the pages' (nothing lies to the left of the newest
    // page): HANDLER gets the finger's travel once it lifts. The share container opens the side bar with it.
    void setUnusedPanHandler(std::function<void(const CGPoint& travel)> handler) { m_unusedPanHandler = std::move(handler); }

    AnonymShareViewController* anonymNewController() const { return m_pages[0]; }
    AnonymShareViewController* anonymHotController() const { return m_pages[1]; }
    AnonymShareViewController* anonymRandomController() const { return m_pages[2]; }

    UIView* viewTop = nullptr;
    UIView* viewBackground = nullptr;
    UIView* viewContainer = nullptr;
    UIScrollView* scrollViewContainer = nullptr;
    UIButton* btnNew = nullptr;
    UIButton* btnHot = nullptr;
    UIButton* btnRandom = nullptr;
    UIView* viewLeft = nullptr;
    UIView* viewMiddle = nullptr;
    UIView* viewRight = nullptr;
    UIView* viewTopic = nullptr;
    // The filter of the page shown, at the bar's right end.
    UIButton* btnFilter = nullptr;

    // UIScrollViewDelegate
    void scrollViewDidScroll(UIScrollView* sv) override;

protected:
    void loadView() override;
    void viewDidLoad() override;

private:
    void initTopView(bool animate);
    void showPageAt(int index);
    void layoutPages();

    int m_channel = 0;
    // The page index the container last stood at; the hourly page reloads only when the index becomes 2.
    int m_pageIndex = 0;
    AnonymShareViewController* m_pages[3] = {nullptr, nullptr, nullptr};
    // The top bar is sliding (this screen's own; a gone screen's animation never holds another's).
    bool m_topAnimating = false;
    std::function<void(const CGPoint&)> m_unusedPanHandler;
};
