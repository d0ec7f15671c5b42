#pragma once
// UserShareListCell: one day of the user share list, a diary row: the day written on the left ("lblDay") and, beside
// it, an inner table with one row of kRowHeight per share of the day: the share's first picture (a video's cover)
// with the play mark over a video, and its text. Selecting a row or tapping its picture opens the share through the
// navigation interface; only the selection is counted as "E1220".
#include "Share/DayShareList.h"
#include "uikit/UIKit.h"

class UserShareListCell : public UITableViewCell, public UITableViewDataSource, public UITableViewDelegate {
    Q_OBJECT
public:
    static constexpr CGFloat kRowHeight = 85;
    // The inner rows' views, found by tag as well: the picture, the button over it and the text.
    static constexpr NSInteger kPictureTag = 101;
    static constexpr NSInteger kPlayTag = 102;
    static constexpr NSInteger kTextTag = 103;

    explicit UserShareListCell(const QString& reuseIdentifier = QStringLiteral("shareCell"));

    const DayShareList& dayShareList() const { return m_day; }
    // Shows DAY: the inner table takes the cell's height and the width right of its left edge, reloaded at once and
    // again a tenth of a second later (the cell has its final width by then).
    void setDayShareList(const DayShareList& day);
    // The whole row of a day of COUNT shares.
    static CGFloat heightOf(int count) { return kRowHeight * count; }

    UILabel* lblDay = nullptr;
    UITableView* tableView = nullptr;

    NSInteger tableViewNumberOfRowsInSection(UITableView*, NSInteger) override { return NSInteger(m_day.shareList.size()); }
    UITableViewCell* tableViewCellForRowAtIndexPath(UITableView* table, const NSIndexPath& index) override;
    CGFloat tableViewHeightForRowAtIndexPath(UITableView*, const NSIndexPath&) override { return kRowHeight; }
    void tableViewDidSelectRowAtIndexPath(UITableView* table, const NSIndexPath& index) override;

    void btnImagePlayClicked(UIButton* sender);

protected:
    void layoutSubviews() override;

private:
    void placeTable();
    void openShare(const OLSharePtr& share);

    DayShareList m_day;
};
