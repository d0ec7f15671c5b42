#pragma once
// A strip of up to five tab buttons (tags 1 to 5) in an orange-bordered box: the selected tab is white on orange,
// the others orange on white; a tap selects and tells the delegate the index, also for the selected tab.
#include "uikit/UIKit.h"

class SelectIndexChangedDelegate {
public:
    virtual ~SelectIndexChangedDelegate() = default;
    virtual void onSelectIndexChanged(NSInteger index) = 0;
};

class BannerTabView : public UIView {
    Q_OBJECT
public:
    using UIView::UIView;
    // What the storyboard's loading does once the buttons are in place.
    void awakeFromNib();
    void selectedWithIndex(NSInteger index);
    void btnItemPressed(UIButton* button);

    SelectIndexChangedDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(SelectIndexChangedDelegate* d) { m_delegate.set(d); }
    NSInteger Count() const { return m_Count; }
    QList<UIButton*> buttonList() const { return m_buttonList; }
    UIView* viewBackground() const { return m_viewBackground; }

    static UIColor tabOrange();

private:
    UIWeak<SelectIndexChangedDelegate> m_delegate;
    NSInteger m_Count = 0;
    QList<UIButton*> m_buttonList;
    UIView* m_viewBackground = nullptr;
};
