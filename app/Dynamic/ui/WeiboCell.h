#pragma once
// WeiboCell: the timeline's post cell. It stacks one content view per node of its post, top to bottom from the top
// of its content holder (5 in from every side of the cell), each view 2 points in from the holder's sides; the page
// (WeiboDelegate) sees each view as it is made and gets every view's actions. A row is as high as getHeight says:
// 10 plus each node's height at the cell's width less 10 (a node of an unknown kind has no view and takes no room).
#include "Dynamic/ui/WeiboContent.h"
#include "uikit/UIKit.h"

class WeiboCell : public UITableViewCell {
    Q_OBJECT
public:
    explicit WeiboCell(const QString& reuseIdentifier = QString());

    static int getHeight(const WeiboDataPtr& data, int cellWidth);
    void setData(const WeiboDataPtr& data);
    WeiboDataPtr getData() const { return m_data; }
    void setDelegate(WeiboDelegate* delegate) { m_delegate = delegate; }
    WeiboDelegate* delegate() const { return m_delegate; }
    // The sum of the heights of the views placed so far.
    int calculateContentViewTop() const;

    QList<WeiboContentView*> contentViews;
    UIImageView* viewContent = nullptr;

    static constexpr int kControlsGap = 5;
    static constexpr int kInnerMargin = 5;
    static constexpr int kViewInset = 2;

private:
    void createViewContent();
    void parseData(const WeiboDataPtr& data);

    WeiboDataPtr m_data;
    WeiboDelegate* m_delegate = nullptr;
};
