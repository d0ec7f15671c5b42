/*
 * Splits a table into a geometry model and a small set of live widgets. The data source gives
 * counts and cells, the delegate gives heights and hears of selection, and the measured result is
 * kept in m_sections, so a row has a position even without a widget. Cells report taps and swipes
 * to the table through private methods opened by mutual friendship. The section count comes from
 * the last model built, so a change in the data has to be followed by a reload, insert or delete
 * call.
 */
#pragma once
// UITableView: sections of rows with per-row heights, cells reused by identifier from a pool (only the rows on
// screen have widgets), header and footer views or titles (floating in the plain style), index titles, selection,
// swipe to delete, reloads and scrolling to a row. UITableViewCell: content view, labels, accessory, selection.
#include "UIButton.h"
#include "UIImageView.h"
#include "UILabel.h"
#include "UIReuseSupport.h"
#include "UIScrollView.h"

#include <QHash>
#include <vector>

class UITableView;
class UITableViewCell;

enum UITableViewStyle { UITableViewStylePlain, UITableViewStyleGrouped };
enum UITableViewScrollPosition {
    UITableViewScrollPositionNone,
    UITableViewScrollPositionTop,
    UITableViewScrollPositionMiddle,
    UITableViewScrollPositionBottom,
};
// Automatic is fixed at 100 while the others count up from Fade = 0, so None is 5 and a
// zero-initialised value means a fade, not the absence of animation.
enum UITableViewRowAnimation {
    UITableViewRowAnimationFade,
    UITableViewRowAnimationRight,
    UITableViewRowAnimationLeft,
    UITableViewRowAnimationTop,
    UITableViewRowAnimationBottom,
    UITableViewRowAnimationNone,
    UITableViewRowAnimationMiddle,
    UITableViewRowAnimationAutomatic = 100,
};
enum UITableViewCellEditingStyle {
    UITableViewCellEditingStyleNone,
    UITableViewCellEditingStyleDelete,
    UITableViewCellEditingStyleInsert,
};
enum UITableViewCellSeparatorStyle { UITableViewCellSeparatorStyleNone, UITableViewCellSeparatorStyleSingleLine };
enum UITableViewCellStyle {
    UITableViewCellStyleDefault,
    UITableViewCellStyleValue1,
    UITableViewCellStyleValue2,
    UITableViewCellStyleSubtitle,
};
// Zero is None, yet a new cell starts with Default (3), so a value-initialised style and an
// untouched cell differ.
enum UITableViewCellSelectionStyle {
    UITableViewCellSelectionStyleNone,
    UITableViewCellSelectionStyleBlue,
    UITableViewCellSelectionStyleGray,
    UITableViewCellSelectionStyleDefault,
};
enum UITableViewCellAccessoryType {
    UITableViewCellAccessoryNone,
    UITableViewCellAccessoryDisclosureIndicator,
    UITableViewCellAccessoryDetailDisclosureButton,
    UITableViewCellAccessoryCheckmark,
};

// A marker, not a length: it has to be compared and replaced before heights are added up. It is
// negative because 0 is a real answer, the one a hidden static row gives.
inline constexpr CGFloat UITableViewAutomaticDimension = -1;

// Only the row count and the cell lack a default. Editing takes two overrides together:
// tableViewCanEditRowAtIndexPath to allow it, and tableViewCommitEditingStyle to change the data,
// since its default does nothing.
class UITableViewDataSource {
public:
    virtual ~UITableViewDataSource() = default;
    virtual NSInteger numberOfSectionsInTableView(UITableView*) { return 1; }
    virtual NSInteger tableViewNumberOfRowsInSection(UITableView* tableView, NSInteger section) = 0;
    virtual UITableViewCell* tableViewCellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) = 0;
    virtual QString tableViewTitleForHeaderInSection(UITableView*, NSInteger) { return {}; }
    virtual QString tableViewTitleForFooterInSection(UITableView*, NSInteger) { return {}; }
    virtual QStringList sectionIndexTitlesForTableView(UITableView*) { return {}; }
    // The default takes the title's position as the section number. Where titles skip sections
    // this needs an override: with titles for sections 0, 2 and 5, the third title would give
    // section 2 instead of 5.
    virtual NSInteger tableViewSectionForSectionIndexTitle(UITableView*, const QString&, NSInteger index) { return index; }
    virtual bool tableViewCanEditRowAtIndexPath(UITableView*, const NSIndexPath&) { return false; }
    virtual void tableViewCommitEditingStyle(UITableView*, UITableViewCellEditingStyle, const NSIndexPath&) {}
};

// Extends the scroll delegate so that one object can hear both row and scroll events; the table
// passes it on through scrollDelegate().
class UITableViewDelegate : public UIScrollViewDelegate {
public:
    // UITableViewAutomaticDimension: the table's rowHeight (or section header/footer default).
    virtual CGFloat tableViewHeightForRowAtIndexPath(UITableView*, const NSIndexPath&) { return UITableViewAutomaticDimension; }
    virtual CGFloat tableViewHeightForHeaderInSection(UITableView*, NSInteger) { return UITableViewAutomaticDimension; }
    virtual CGFloat tableViewHeightForFooterInSection(UITableView*, NSInteger) { return UITableViewAutomaticDimension; }
    virtual UIView* tableViewViewForHeaderInSection(UITableView*, NSInteger) { return nullptr; }
    virtual UIView* tableViewViewForFooterInSection(UITableView*, NSInteger) { return nullptr; }
    virtual void tableViewWillDisplayCell(UITableView*, UITableViewCell*, const NSIndexPath&) {}
    // Answer an invalid index path to refuse the selection.
    virtual NSIndexPath tableViewWillSelectRowAtIndexPath(UITableView*, const NSIndexPath& indexPath) { return indexPath; }
    virtual void tableViewDidSelectRowAtIndexPath(UITableView*, const NSIndexPath&) {}
    virtual void tableViewDidDeselectRowAtIndexPath(UITableView*, const NSIndexPath&) {}
    virtual void tableViewAccessoryButtonTappedForRowWithIndexPath(UITableView*, const NSIndexPath&) {}
    // Delete is the default style, but it has an effect only on rows the data source lets edit,
    // and that answer is false unless overridden.
    virtual UITableViewCellEditingStyle tableViewEditingStyleForRowAtIndexPath(UITableView*, const NSIndexPath&)
    {
        return UITableViewCellEditingStyleDelete;
    }
    virtual QString tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath(UITableView*, const NSIndexPath&)
    {
        return QStringLiteral("删除");
    }
};

// A pooled cell stands for different rows over time, so state that belongs to a row must live in
// the data or the table, not here.
class UITableViewCell : public UIView {
    Q_OBJECT
public:
    // The identifier has no setter: it names the pool the cell returns to, so it stays the same
    // for the cell's life.
    UITableViewCell(UITableViewCellStyle style, const QString& reuseIdentifier);
    ~UITableViewCell() override;

    QString reuseIdentifier() const { return m_reuseIdentifier; }
    UITableViewCellStyle style() const { return m_style; }
    UIView* contentView() const { return m_contentView; }
    // Created on first use, as in UIKit.
    UILabel* textLabel();
    // Not const, because asking may create the label; calling it just to see whether there is one
    // adds it.
    UILabel* detailTextLabel();
    UIImageView* imageView();

    UITableViewCellAccessoryType accessoryType() const { return m_accessoryType; }
    void setAccessoryType(UITableViewCellAccessoryType t);
    UIView* accessoryView() const { return m_accessoryView; }
    void setAccessoryView(UIView* v);
    UITableViewCellSelectionStyle selectionStyle() const { return m_selectionStyle; }
    void setSelectionStyle(UITableViewCellSelectionStyle s) { m_selectionStyle = s; }
    UIView* selectedBackgroundView() const { return m_selectedBackground; }
    void setSelectedBackgroundView(UIView* v);
    UIView* backgroundView() const { return m_background; }
    void setBackgroundView(UIView* v);
    UIEdgeInsets separatorInset() const { return m_separatorInset; }
    void setSeparatorInset(const UIEdgeInsets& i) { m_separatorInset = i; update(); }

    bool isSelected() const { return m_selected; }
    // The form to override: the one-argument overload forwards here with animation off. An
    // override hides that overload by name, so a subclass needs a using declaration to keep
    // setSelected(bool) callable on its own type. The same holds for setHighlighted.
    virtual void setSelected(bool selected, bool animated);
    void setSelected(bool selected) { setSelected(selected, false); }
    bool isHighlighted() const { return m_highlighted; }
    virtual void setHighlighted(bool highlighted, bool animated);
    void setHighlighted(bool highlighted) { setHighlighted(highlighted, false); }
    // Both tests are needed: the button is null until the first swipe, and afterwards it can exist
    // while hidden.
    bool isShowingDeleteConfirmation() const { return m_deleteButton && !m_deleteButton->isHidden(); }
    // The delete button a swipe shows (null before the first swipe).
    UIButton* deleteConfirmationButton() const { return m_deleteButton; }

    // The place for a subclass to drop what the former row left in the cell, such as an image,
    // before it shows another row.
    virtual void prepareForReuse();
    void layoutSubviews() override;
    void drawRect(const CGRect& rect) override;

    // Table bookkeeping: whether the table deletes this cell when it leaves the screen without a pool to go to.
    bool isOwnedByTable() const { return m_ownedByTable; }
    // Static tables pass false: their controller hands out the same cell for a row each time, so a
    // cell deleted on scrolling away could not come back.
    void setOwnedByTable(bool owned) { m_ownedByTable = owned; }

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    // Lets the table call the private delete confirmation methods; the table in turn befriends the
    // cell, which opens cellTapped and cellSwiped to it.
    friend class UITableView;
    UITableView* table() const;
    void showDeleteConfirmation(const QString& title);
    void hideDeleteConfirmation();
    void updateSelectionLook();

    UITableViewCellStyle m_style;
    QString m_reuseIdentifier;
    // Has no initialiser, so the constructor must set it: contentView() hands it out unchecked.
    UIView* m_contentView;
    UILabel* m_textLabel = nullptr;
    UILabel* m_detailLabel = nullptr;
    UIImageView* m_imageView = nullptr;
    UIView* m_accessoryView = nullptr;
    UIView* m_selectedBackground = nullptr;
    UIView* m_background = nullptr;
    UIButton* m_deleteButton = nullptr;
    UITableViewCellAccessoryType m_accessoryType = UITableViewCellAccessoryNone;
    UITableViewCellSelectionStyle m_selectionStyle = UITableViewCellSelectionStyleDefault;
    // The order is top, left, bottom, right: on a cell 320 wide this inset leaves a separator from
    // x = 15 to x = 320.
    UIEdgeInsets m_separatorInset = UIEdgeInsetsMake(0, 15, 0, 0);
    bool m_selected = false;
    bool m_highlighted = false;
    bool m_ownedByTable = true;
    UICellPress m_press;
    bool m_swiped = false;
};

// The style is fixed at construction, as it has no setter. The setters written inline here only
// store their value and neither measure nor redraw, so heights and colours are best set before the
// table loads, or followed by a reload.
class UITableView : public UIScrollView {
    Q_OBJECT
public:
    explicit UITableView(const CGRect& frame = CGRectZero, UITableViewStyle style = UITableViewStylePlain);
    ~UITableView() override;

    UITableViewStyle style() const { return m_style; }
    UITableViewDataSource* dataSource() const { return m_dataSource.get(); }
    void setDataSource(UITableViewDataSource* d) { m_dataSource.set(d); }
    UITableViewDelegate* delegate() const { return m_tableDelegate.get(); }
    void setDelegate(UITableViewDelegate* d);

    CGFloat rowHeight() const { return m_rowHeight; }
    void setRowHeight(CGFloat h) { m_rowHeight = h; }
    CGFloat sectionHeaderHeight() const { return m_sectionHeaderHeight; }
    void setSectionHeaderHeight(CGFloat h) { m_sectionHeaderHeight = h; }
    CGFloat sectionFooterHeight() const { return m_sectionFooterHeight; }
    void setSectionFooterHeight(CGFloat h) { m_sectionFooterHeight = h; }
    UITableViewCellSeparatorStyle separatorStyle() const { return m_separatorStyle; }
    void setSeparatorStyle(UITableViewCellSeparatorStyle s) { m_separatorStyle = s; }
    UIColor separatorColor() const { return m_separatorColor; }
    void setSeparatorColor(const UIColor& c) { m_separatorColor = c; }
    bool allowsSelection() const { return m_allowsSelection; }
    void setAllowsSelection(bool a) { m_allowsSelection = a; }
    UIView* tableHeaderView() const { return m_headerView; }
    void setTableHeaderView(UIView* v);
    UIView* tableFooterView() const { return m_footerView; }
    void setTableFooterView(UIView* v);
    UIColor sectionIndexColor() const { return m_indexColor; }
    void setSectionIndexColor(const UIColor& c) { m_indexColor = c; }

    void reloadData();
    void reloadRowsAtIndexPaths(const QList<NSIndexPath>& paths, UITableViewRowAnimation animation);
    void reloadSections(const QList<NSInteger>& sections, UITableViewRowAnimation animation);
    void insertRowsAtIndexPaths(const QList<NSIndexPath>& paths, UITableViewRowAnimation animation);
    void deleteRowsAtIndexPaths(const QList<NSIndexPath>& paths, UITableViewRowAnimation animation);
    // Each call needs its endUpdates. The depth is a counter rather than a flag so that pairs can
    // nest: begin, begin, end still leaves one open.
    void beginUpdates();
    void endUpdates();

    // The identifier must match the one the cell was constructed with. When no cell comes back,
    // the data source builds a new one with that identifier, so that it can be pooled later.
    UITableViewCell* dequeueReusableCellWithIdentifier(const QString& identifier);
    // Gives null for a row off the screen, since only visible rows have cells; a lasting change
    // belongs in the data.
    UITableViewCell* cellForRowAtIndexPath(const NSIndexPath& indexPath) const;
    NSIndexPath indexPathForCell(const UITableViewCell* cell) const;
    NSIndexPath indexPathForRowAtPoint(const CGPoint& point) const;
    QList<NSIndexPath> indexPathsForVisibleRows() const;
    QList<UITableViewCell*> visibleCells() const;
    // Reads the model, not the data source, so the old count stands between a change in the data
    // and the update call that follows it.
    NSInteger numberOfSections() const { return NSInteger(m_sections.size()); }
    NSInteger numberOfRowsInSection(NSInteger section) const;
    CGRect rectForRowAtIndexPath(const NSIndexPath& indexPath) const;
    CGRect rectForSection(NSInteger section) const;

    // Editing mode: every row the data source lets edit with the delete style shows its delete button, which
    // commits the delete; rows are not selected by a tap meanwhile.
    bool isEditing() const { return m_editing; }
    void setEditing(bool editing, bool animated);

    // Test the result with isValid() before using it, because there may be no selected row.
    NSIndexPath indexPathForSelectedRow() const { return m_selected; }
    void selectRowAtIndexPath(const NSIndexPath& indexPath, bool animated, UITableViewScrollPosition position);
    void deselectRowAtIndexPath(const NSIndexPath& indexPath, bool animated);
    void scrollToRowAtIndexPath(const NSIndexPath& indexPath, UITableViewScrollPosition position, bool animated);

    // Cells held in the reuse pools (not on screen), for all identifiers.
    int reusePoolSize() const;

protected:
    void layoutSubviews() override;
    void contentOffsetChanged() override;
    void setFrame(const CGRect& frame) override;
    // Fetched anew on each call, so a changed delegate reaches the scroll view without a second
    // setter.
    UIScrollViewDelegate* scrollDelegate() const override { return m_tableDelegate.get(); }

private:
    friend class UITableViewCell;
    // Measured geometry of one section. For example, with top 100, a header of 20 and two rows of
    // 44, rowTop holds 120 and 164, and the rows end at 208.
    struct Section {
        CGFloat top = 0;
        CGFloat headerHeight = 0;
        CGFloat footerHeight = 0;
        std::vector<CGFloat> rowTop; // relative to the table content
        // Runs parallel to rowTop: index r in both is row r, so they must grow and shrink
        // together. A row of height 0 keeps its entry, or later rows would no longer match the
        // data source's numbers.
        std::vector<CGFloat> rowHeight;
        CGFloat bottom = 0;
        QString headerTitle, footerTitle;
    };
    void rebuildModel();
    void tile();
    void placeSectionViews(const CGRect& visible);
    // Ownership decides the end of a cell without a pool: the table deletes its own, while one
    // marked as not owned must outlive its time on screen.
    void recycle(UITableViewCell* cell);
    void cellTapped(UITableViewCell* cell);
    void cellSwiped(UITableViewCell* cell);
    // The delete button's title of the row at IP, or a null string when the row cannot be deleted.
    QString deleteTitleForRow(const NSIndexPath& ip);
    void showEditingDeletes();
    void deleteConfirmed(UITableViewCell* cell);
    void updateIndexBar();
    UIView* makeTitleView(const QString& title, bool header) const;
    UIFont titleFont() const;

    UITableViewStyle m_style;
    UIWeak<UITableViewDataSource> m_dataSource;
    UIWeak<UITableViewDelegate> m_tableDelegate;
    // Stands in for each automatic answer: rows answering -1, 60 and -1 take 44 + 60 + 44 = 148.
    CGFloat m_rowHeight = 44;
    // Neither section height has an initialiser, so the constructor must set both before anything
    // is measured.
    CGFloat m_sectionHeaderHeight;
    CGFloat m_sectionFooterHeight;
    UITableViewCellSeparatorStyle m_separatorStyle = UITableViewCellSeparatorStyleSingleLine;
    UIColor m_separatorColor = UIColor::colorWithWhite(0.8, 1);
    // The 255.0 forces floating-point division; 122 / 255 in integers would give 0 and lose the
    // green part.
    UIColor m_indexColor = UIColor::colorWithRed(0, 122 / 255.0, 1, 1);
    bool m_allowsSelection = true;
    bool m_editing = false;
    UIView* m_headerView = nullptr;
    UIView* m_footerView = nullptr;
    std::vector<Section> m_sections;
    int m_updateDepth = 0;
    UIReuseSupport<UITableViewCell> m_reuse;
    // Keyed by section number, so an entry is only meaningful while the sections keep their
    // numbering.
    QHash<NSInteger, UIView*> m_sectionHeaders;
    QHash<NSInteger, UIView*> m_sectionFooters;
    // Holds a path rather than a cell, so the selection outlasts the recycling of the row's
    // widget. There is one path, hence one selected row at a time.
    NSIndexPath m_selected;
    UIView* m_indexBar = nullptr;
    QStringList m_indexTitles;
    bool m_everLoaded = false;
};
