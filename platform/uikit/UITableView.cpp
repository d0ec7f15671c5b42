/*
 * Shows a scrolling list of rows grouped in sections, with cells just for the rows in view.
 * rebuildModel asks the data source and delegate for counts, titles and heights and turns them
 * into absolute positions in m_sections; tile then works out which rows are in view, lets m_reuse
 * place cells for them, and lays section titles and the index bar on top. Scrolling, a new frame
 * or new data all end in tile. Cells turn mouse input into taps and swipes and hand them to their
 * table, which finds the row and talks to the delegate and data source. After changing its data
 * the owner has to call a reload, since positions come from the last model built.
 */
#include "UITableView.h"

#include <QFontMetricsF>

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace {
// Taken off the content's width for a built-in mark. drawRect puts the mark between 28 and 14
// points from the right edge, so it stays clear of the content view.
constexpr CGFloat kAccessoryWidth = 33;
constexpr CGFloat kDeleteButtonWidth = 80;
// Serves twice in mouseMoveEvent: the least travel to the left, and the limit on vertical drift.
constexpr CGFloat kSwipeDistance = 30;
constexpr CGFloat kIndexBarWidth = 16;
} // namespace

// --------------------------------------------------------------------------------------------------------
// UITableViewCell

UITableViewCell::UITableViewCell(UITableViewCellStyle style, const QString& reuseIdentifier)
    : UIView(CGRect(0, 0, 320, 44)), m_style(style), m_reuseIdentifier(reuseIdentifier), m_contentView(new UIView(CGRect(0, 0, 320, 44)))
{
    setBackgroundColor(UIColor::whiteColor());
    addSubview(m_contentView);
}

UITableViewCell::~UITableViewCell() = default;

// Works only while the cell is a direct subview of the table. Elsewhere it gives null, which the
// callers check for.
UITableView* UITableViewCell::table() const { return qobject_cast<UITableView*>(superview()); }

UILabel* UITableViewCell::textLabel()
{
    // Made on first use, so a cell that never asks for a label has none; the layout and selection
    // code therefore test the pointer. The other two getters work the same way.
    if (!m_textLabel) {
        m_textLabel = new UILabel;
        m_textLabel->setFont(UIFont::systemFontOfSize(m_style == UITableViewCellStyleSubtitle ? 16 : 17));
        m_contentView->addSubview(m_textLabel);
        setNeedsLayout();
    }
    return m_textLabel;
}

UILabel* UITableViewCell::detailTextLabel()
{
    if (!m_detailLabel) {
        m_detailLabel = new UILabel;
        m_detailLabel->setFont(UIFont::systemFontOfSize(m_style == UITableViewCellStyleSubtitle ? 12 : 17));
        m_detailLabel->setTextColor(m_style == UITableViewCellStyleSubtitle ? UIColor::blackColor() : UIColor::colorWithWhite(0.56, 1));
        if (m_style == UITableViewCellStyleValue1)
            m_detailLabel->setTextAlignment(NSTextAlignmentRight);
        m_contentView->addSubview(m_detailLabel);
        setNeedsLayout();
    }
    return m_detailLabel;
}

UIImageView* UITableViewCell::imageView()
{
    if (!m_imageView) {
        m_imageView = new UIImageView;
        m_imageView->setContentMode(UIViewContentModeScaleAspectFit);
        m_contentView->addSubview(m_imageView);
        setNeedsLayout();
    }
    return m_imageView;
}

void UITableViewCell::setAccessoryType(UITableViewCellAccessoryType t)
{
    m_accessoryType = t;
    setNeedsLayout();
    update();
}

void UITableViewCell::setAccessoryView(UIView* v)
{
    // Without this check, setting the same view again would delete the view that is being kept.
    if (m_accessoryView == v)
        return;
    if (m_accessoryView) {
        m_accessoryView->removeFromSuperview();
        // The cell disposes of the view it replaces, so a caller must not go on using it.
        // deleteLater waits for the event loop, which matters if this runs inside one of that
        // view's own handlers.
        m_accessoryView->deleteLater();
    }
    m_accessoryView = v;
    if (v)
        addSubview(v);
    setNeedsLayout();
}

void UITableViewCell::setSelectedBackgroundView(UIView* v)
{
    if (m_selectedBackground) {
        m_selectedBackground->removeFromSuperview();
        m_selectedBackground->deleteLater();
    }
    m_selectedBackground = v;
    if (v) {
        // Keeps the order from back to front: background, selected background, content. With a
        // background at 0 this view goes to 1; without one it goes to the very back.
        insertSubviewAtIndex(v, m_background ? 1 : 0);
        v->setFrame(bounds());
        v->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    }
    updateSelectionLook();
}

void UITableViewCell::setBackgroundView(UIView* v)
{
    if (m_background) {
        m_background->removeFromSuperview();
        m_background->deleteLater();
    }
    m_background = v;
    if (v) {
        // Index 0 pushes a selected background already there up to 1, so the two setters can be
        // called in either order.
        insertSubviewAtIndex(v, 0);
        v->setFrame(bounds());
        v->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    }
}

void UITableViewCell::setSelected(bool selected, bool)
{
    m_selected = selected;
    updateSelectionLook();
}

void UITableViewCell::setHighlighted(bool highlighted, bool)
{
    m_highlighted = highlighted;
    updateSelectionLook();
}

void UITableViewCell::updateSelectionLook()
{
    // Selection and a finger held down look the same; style None suppresses both looks while the
    // flags themselves are still kept.
    const bool on = (m_selected || m_highlighted) && m_selectionStyle != UITableViewCellSelectionStyleNone;
    if (m_selectedBackground)
        m_selectedBackground->setHidden(!on);
    // A label without a valid highlighted colour is left in its normal state, so its text keeps
    // its usual colour on a selected row.
    for (UILabel* l : {m_textLabel, m_detailLabel})
        if (l)
            l->setHighlighted(on && l->highlightedTextColor().isValid());
    update();
}

// Clears the interaction state only. Texts, image and accessory stay as the former row left them,
// so whoever fills the cell has to set them again, also when they are empty.
void UITableViewCell::prepareForReuse()
{
    hideDeleteConfirmation();
    m_selected = m_highlighted = false;
    updateSelectionLook();
}

// Works from right to left for the width and left to right for the content: the accessory first
// limits contentW, then the image moves the start of the text. In a cell 320 wide with a built-in
// mark and no image, contentW is 287 and the text gets 287 - 15 - 15 = 257 points from x = 15.
void UITableViewCell::layoutSubviews()
{
    const CGFloat w = frame().width(), h = frame().height();
    CGFloat contentW = w;
    if (m_accessoryView) {
        const CGSize s = m_accessoryView->frame().size();
        // A 20 by 20 view in a 320 by 44 cell lands at (285, 12), and the content ends 5 points
        // before it, at 280.
        m_accessoryView->setFrame(CGRect(w - 15 - s.width(), (h - s.height()) / 2, s.width(), s.height()));
        contentW = w - 15 - s.width() - 5;
    } else if (m_accessoryType != UITableViewCellAccessoryNone) {
        contentW = w - kAccessoryWidth;
    }
    m_contentView->setFrame(CGRect(0, 0, qMax<CGFloat>(0, contentW), h));
    CGFloat x = 15;
    if (m_imageView && !m_imageView->image().isNull()) {
        const CGSize s = m_imageView->image().size();
        // Large images shrink to the cell's height with their proportions kept, small ones are not
        // enlarged. An image of 60 by 88 in a 44 point cell becomes 30 by 44, and the text starts
        // at 60.
        const CGFloat ih = qMin(s.height(), h);
        // The test keeps an image of zero height from dividing by zero.
        const CGFloat iw = s.height() > 0 ? s.width() * ih / s.height() : s.width();
        m_imageView->setFrame(CGRect(15, (h - ih) / 2, iw, ih));
        x = 15 + iw + 15;
    }
    const CGFloat textW = qMax<CGFloat>(0, contentW - x - 15);
    // An empty subtitle does not count: the title then falls through to the last branch and is
    // centred over the full height. With a subtitle in a 44 point cell the title takes 1 to 22 and
    // the subtitle 23 to 39.
    if (m_style == UITableViewCellStyleSubtitle && m_detailLabel && !m_detailLabel->text().isEmpty()) {
        if (m_textLabel)
            m_textLabel->setFrame(CGRect(x, h / 2 - 21, textW, 21));
        m_detailLabel->setFrame(CGRect(x, h / 2 + 1, textW, 16));
    } else if ((m_style == UITableViewCellStyleValue1 || m_style == UITableViewCellStyleValue2) && m_detailLabel) {
        // The detail gets its natural width but at most half the line. With textW 290 and a detail
        // wanting 200, dw is 145 and the title keeps 290 - 145 - 5 = 140.
        const CGFloat dw = qMin(textW / 2, m_detailLabel->sizeThatFits(CGSize(textW, h)).width());
        if (m_textLabel)
            m_textLabel->setFrame(CGRect(x, 0, textW - dw - 5, h));
        m_detailLabel->setFrame(CGRect(x + textW - dw, 0, dw, h));
    } else if (m_textLabel) {
        m_textLabel->setFrame(CGRect(x, 0, textW, h));
    }
    if (m_deleteButton)
        m_deleteButton->setFrame(CGRect(w - kDeleteButtonWidth, 0, kDeleteButtonWidth, h));
}

void UITableViewCell::drawRect(const CGRect&)
{
    QPainter* p = UIGraphicsGetCurrentContext();
    const CGFloat w = frame().width(), h = frame().height();
    if ((m_selected || m_highlighted) && m_selectionStyle != UITableViewCellSelectionStyleNone && !m_selectedBackground)
        p->fillRect(QRectF(0, 0, w, h), UIColor::colorWithWhite(0.85, 1));
    // An accessory view takes the place of the built-in mark. Types other than the checkmark are
    // all drawn as the same arrow.
    if (!m_accessoryView && m_accessoryType != UITableViewCellAccessoryNone) {
        QPen pen(UIColor::colorWithWhite(0.78, 1), 2);
        if (m_accessoryType == UITableViewCellAccessoryCheckmark)
            pen.setColor(UIColor::colorWithRed(0, 122 / 255.0, 1, 1));
        p->setPen(pen);
        const CGFloat cx = w - 20, cy = h / 2;
        if (m_accessoryType == UITableViewCellAccessoryCheckmark)
            p->drawPolyline(QPolygonF({QPointF(cx - 8, cy), QPointF(cx - 3, cy + 5), QPointF(cx + 6, cy - 6)}));
        else
            p->drawPolyline(QPolygonF({QPointF(cx - 3, cy - 6), QPointF(cx + 3, cy), QPointF(cx - 3, cy + 6)}));
    }
    // Each cell draws its own separator with the table's colour and style, so a cell outside a
    // table has none. A pen 0.5 wide centred on h - 0.25 fills exactly the last half point of the
    // cell and is not cut off.
    UITableView* t = table();
    if (t && t->separatorStyle() == UITableViewCellSeparatorStyleSingleLine) {
        p->setPen(QPen(t->separatorColor(), 0.5));
        p->drawLine(QPointF(m_separatorInset.left, h - 0.25), QPointF(w - m_separatorInset.right, h - 0.25));
    }
}

void UITableViewCell::showDeleteConfirmation(const QString& title)
{
    // The button is made once and afterwards just hidden and shown, so its handler is connected a
    // single time. The handler looks the table up at the click, not when the button is made.
    if (!m_deleteButton) {
        m_deleteButton = new UIButton;
        m_deleteButton->setBackgroundColor(UIColor::colorWithRed(1, 0.23, 0.19, 1));
        m_deleteButton->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
        m_deleteButton->addTarget(this, [this](UIControl*) {
            if (UITableView* t = table())
                t->deleteConfirmed(this);
        }, UIControlEventTouchUpInside);
        addSubview(m_deleteButton);
    }
    m_deleteButton->setTitle(title, UIControlStateNormal);
    // Set here as well as in layoutSubviews, because showing the button does not ask for a new
    // layout.
    m_deleteButton->setFrame(CGRect(frame().width() - kDeleteButtonWidth, 0, kDeleteButtonWidth, frame().height()));
    m_deleteButton->setHidden(false);
    // An accessory view added after the button would otherwise cover it.
    bringSubviewToFront(m_deleteButton);
}

void UITableViewCell::hideDeleteConfirmation()
{
    if (m_deleteButton)
        m_deleteButton->setHidden(true);
}

void UITableViewCell::mousePressEvent(QMouseEvent* e)
{
    if (!m_press.press(e))
        return;
    m_swiped = false;
    // Where selection is off, or outside a table, the press is still followed so that a swipe
    // works, but the row does not light up.
    setHighlighted(table() && table()->allowsSelection(), false);
    e->accept();
}

void UITableViewCell::mouseMoveEvent(QMouseEvent* e)
{
    if (!m_press.pressed())
        return;
    const QPointF d = m_press.offset(e);
    // With a move of (-31, 10) the swipe counts; with (-31, 40) the vertical drift is too large
    // and the move goes on to the scroll test below.
    if (!m_swiped && d.x() < -kSwipeDistance && qAbs(d.y()) < kSwipeDistance) {
        m_swiped = true;
        // Ends the press before the table is told, so that letting go of the button after a swipe
        // is not taken for a tap.
        m_press.reset();
        setHighlighted(false, false);
        if (UITableView* t = table())
            t->cellSwiped(this);
    } else if (!m_swiped && d.x() < 0 && -d.x() >= qAbs(d.y())) {
        // A finger (or a mouse) moving left in small steps is on its way to a swipe: no tap any more, and no
        // scroll either, so that the swipe is still seen when it has gone far enough.
        setHighlighted(false, false);
    } else if (m_press.scrolls(e)) {
        setHighlighted(false, false);
    }
}

void UITableViewCell::mouseReleaseEvent(QMouseEvent* e)
{
    // A press that moved past the slop (sideways, short of a swipe) is no tap.
    const bool moved = m_press.pressed() && m_press.offset(e).manhattanLength() > UICellPress::kScrollSlop;
    const bool tap = m_press.release(e) && !moved;
    // The highlight ends before cellTapped, which runs delegate code that may reload the table and
    // recycle this cell. Nothing here touches the cell after that call.
    setHighlighted(false, false);
    if (tap)
        if (UITableView* t = table())
            t->cellTapped(this);
}

// --------------------------------------------------------------------------------------------------------
// The index bar at the right edge.

namespace {
// A column of titles that reports the index under the pointer through onPick, on the press and
// again on each move, so dragging along it runs through the sections. It knows nothing of the
// table; updateIndexBar fills it.
class UITableIndexBar : public UIView {
public:
    std::function<void(int)> onPick;
    QStringList titles;
    UIColor color;
    void drawRect(const CGRect&) override
    {
        QPainter* p = UIGraphicsGetCurrentContext();
        if (titles.isEmpty())
            return;
        p->setPen(color);
        p->setFont(UIFont::boldSystemFontOfSize(11));
        // Titles are 16 points apart, or closer when they would not fit, and centred as a block.
        // pick repeats this sum, and the two must stay equal or a press would hit a different
        // title from the one drawn there.
        const CGFloat step = qMin<CGFloat>(16, frame().height() / titles.size());
        const CGFloat top = (frame().height() - step * titles.size()) / 2;
        for (int i = 0; i < titles.size(); ++i)
            p->drawText(QRectF(0, top + i * step, frame().width(), step), Qt::AlignCenter, titles[i]);
    }
    void mousePressEvent(QMouseEvent* e) override { pick(e->position().y()); }
    void mouseMoveEvent(QMouseEvent* e) override { pick(e->position().y()); }
    void pick(qreal y)
    {
        if (titles.isEmpty())
            return;
        const CGFloat step = qMin<CGFloat>(16, frame().height() / titles.size());
        const CGFloat top = (frame().height() - step * titles.size()) / 2;
        // With 10 titles in a height of 400 the block starts at 120, so y = 150 gives int(30 / 16)
        // = 1. Points above or below the block give the first or last title.
        const int i = qBound(0, int((y - top) / step), int(titles.size()) - 1);
        if (onPick)
            onPick(i);
    }
};
} // namespace

// --------------------------------------------------------------------------------------------------------
// UITableView

UITableView::UITableView(const CGRect& frame, UITableViewStyle style)
    : UIScrollView(frame), m_style(style), m_sectionHeaderHeight(style == UITableViewStylePlain ? 22 : 10),
      m_sectionFooterHeight(style == UITableViewStylePlain ? 22 : 10)
{
    setBackgroundColor(style == UITableViewStylePlain ? UIColor::whiteColor() : UIColor::colorWithRed(0.94, 0.94, 0.96, 1));
    setAlwaysBounceVertical(true);
    setNeedsLayout(); // the first layout loads the data, as in UIKit
}

void UITableView::layoutSubviews()
{
    // An explicit reloadData before the first layout sets m_everLoaded too, and then the data is
    // not loaded a second time here.
    if (!m_everLoaded)
        reloadData();
    else
        tile();
}

UITableView::~UITableView() = default;

void UITableView::setDelegate(UITableViewDelegate* d)
{
    // The delegate is kept twice: here for the row and section calls, and in the scroll view for
    // the scrolling ones. Both have to be set together.
    m_tableDelegate.set(d);
    UIScrollView::setDelegate(d);
}

void UITableView::setTableHeaderView(UIView* v)
{
    // The same view may be set again. It is not deleted then, but the model is rebuilt, which is
    // how a changed header height moves the rows below it.
    if (m_headerView && m_headerView != v) {
        m_headerView->removeFromSuperview();
        m_headerView->deleteLater();
    }
    m_headerView = v;
    if (v)
        addSubview(v);
    m_reuse.modelValid = false;
    tile();
}

void UITableView::setTableFooterView(UIView* v)
{
    if (m_footerView && m_footerView != v) {
        m_footerView->removeFromSuperview();
        m_footerView->deleteLater();
    }
    m_footerView = v;
    if (v)
        addSubview(v);
    // The footer adds to the content height and its place follows from the last section, so the
    // whole model is marked for rebuilding.
    m_reuse.modelValid = false;
    tile();
}

// Walks down the content once with y as the running position: table header, then for each section
// its header, rows and footer, then the table footer. Sections join without gaps, one's bottom
// being the next one's top, and rowTop never descends, which the binary searches in tile and
// indexPathForRowAtPoint rely on.
void UITableView::rebuildModel()
{
    // Set before the callbacks, so that a data source or delegate that calls
    // scrollToRowAtIndexPath from one of them does not start a second rebuild inside this one.
    m_reuse.modelValid = true;
    m_sections.clear();
    UITableViewDataSource* ds = dataSource();
    UITableViewDelegate* dg = delegate();
    CGFloat y = m_headerView ? m_headerView->frame().height() : 0;
    if (m_headerView)
        m_headerView->setFrame(CGRect(0, 0, frame().width(), m_headerView->frame().height()));
    // Without a data source, or with a negative count, the table is simply empty; its header and
    // footer views still get their places.
    const NSInteger n = ds ? qMax<NSInteger>(0, ds->numberOfSectionsInTableView(this)) : 0;
    m_sections.resize(size_t(n));
    for (NSInteger s = 0; s < n; ++s) {
        Section& sec = m_sections[size_t(s)];
        sec.top = y;
        sec.headerTitle = ds->tableViewTitleForHeaderInSection(this, s);
        sec.footerTitle = ds->tableViewTitleForFooterInSection(this, s);
        CGFloat hh = dg ? dg->tableViewHeightForHeaderInSection(this, s) : UITableViewAutomaticDimension;
        // A negative height means automatic, while 0 from the delegate is kept and hides the
        // header. With the constructor's heights a titled header gets 28 in both styles; an
        // untitled one gets 10 in a grouped table and 0 in a plain one.
        if (hh < 0)
            hh = (m_style == UITableViewStyleGrouped || !sec.headerTitle.isEmpty()) ? (sec.headerTitle.isEmpty() ? m_sectionHeaderHeight : qMax<CGFloat>(28, m_sectionHeaderHeight)) : 0;
        CGFloat fh = dg ? dg->tableViewHeightForFooterInSection(this, s) : UITableViewAutomaticDimension;
        if (fh < 0)
            fh = (m_style == UITableViewStyleGrouped || !sec.footerTitle.isEmpty()) ? m_sectionFooterHeight : 0;
        // A footer's title has the height of its text, whatever the footer height is.
        if (!sec.footerTitle.isEmpty())
            fh = qMax<CGFloat>(fh, QFontMetricsF(titleFont()).height() + 8);
        sec.headerHeight = hh;
        sec.footerHeight = fh;
        y += hh;
        const NSInteger rows = qMax<NSInteger>(0, ds->tableViewNumberOfRowsInSection(this, s));
        sec.rowTop.resize(size_t(rows));
        sec.rowHeight.resize(size_t(rows));
        for (NSInteger r = 0; r < rows; ++r) {
            CGFloat h = dg ? dg->tableViewHeightForRowAtIndexPath(this, NSIndexPath(s, r)) : UITableViewAutomaticDimension;
            // Only a negative height falls back to m_rowHeight. A height of 0 is stored as it is
            // and makes a hidden row that still counts in the index paths.
            if (h < 0)
                h = m_rowHeight;
            sec.rowTop[size_t(r)] = y;
            sec.rowHeight[size_t(r)] = h;
            y += h;
        }
        y += fh;
        sec.bottom = y;
    }
    if (m_footerView) {
        m_footerView->setFrame(CGRect(0, y, frame().width(), m_footerView->frame().height()));
        y += m_footerView->frame().height();
    }
    // Comes last, once y has passed everything, since the scroll range depends on it.
    setContentSize(CGSize(frame().width(), y));
}

void UITableView::recycle(UITableViewCell* cell)
{
    // A press in progress ends with nothing: the cell may show another row from now on, and a tap or swipe begun
    // on the row it showed before must not reach that one.
    cell->m_press.reset();
    cell->hideDeleteConfirmation();
    cell->setHighlighted(false, false);
    m_reuse.pooled(cell, cell->isOwnedByTable());
}

void UITableView::tile()
{
    // Between beginUpdates and endUpdates the data source may already differ from the model, so
    // nothing is placed until the reload in endUpdates.
    if (m_updateDepth > 0)
        return;
    const auto inSection = [](size_t s, const Section& sec, CGFloat top, CGFloat bottom, QList<NSIndexPath>& wanted) {
        // First row whose bottom is below the top edge.
        auto it = std::upper_bound(sec.rowTop.begin(), sec.rowTop.end(), top);
        // With rows at 0, 44 and 88 and top = 50, upper_bound stops at 88 and one step back gives
        // row 1, which covers 44 to 88. Above the first row the search starts at 0.
        size_t r = it == sec.rowTop.begin() ? 0 : size_t(it - sec.rowTop.begin() - 1);
        for (; r < sec.rowTop.size() && sec.rowTop[r] < bottom; ++r) {
            if (sec.rowHeight[r] <= 0 || sec.rowTop[r] + sec.rowHeight[r] <= top)
                continue; // hidden rows (height 0) get no cell
            wanted.append(NSIndexPath(NSInteger(s), NSInteger(r)));
        }
    };
    // m_reuse is given the parts special to a table: how to rebuild the model, which rows of a
    // section lie between two heights, and what to do with the resulting list.
    m_reuse.tile(this, m_sections, [this] { rebuildModel(); }, inSection, [this](const QList<NSIndexPath>& wanted) {
        UITableViewDataSource* ds = dataSource();
        // The cell callback uses ds unchecked, so the flag ds != nullptr passed before it has to
        // be respected.
        m_reuse.place(
            this, wanted, [this](UITableViewCell* c) { recycle(c); }, ds != nullptr,
            [this, ds](const NSIndexPath& ip) { return ds->tableViewCellForRowAtIndexPath(this, ip); },
            [] { return new UITableViewCell(UITableViewCellStyleDefault, QString()); },
            [this](const NSIndexPath& ip) {
                const Section& sec = m_sections[size_t(ip.section())];
                return CGRect(0, sec.rowTop[size_t(ip.row())], frame().width(), sec.rowHeight[size_t(ip.row())]);
            },
            [this](UITableViewCell* cell, const NSIndexPath& ip) {
                // Set both ways, because recycle leaves the selected flag alone and the cell may
                // come from a row that was selected. It also shows a selection made while the row
                // was out of view.
                cell->setSelected(ip == m_selected, false);
                // Done before the delegate is told, so that it finds the labels and other subviews
                // already in place.
                cell->layoutIfNeeded();
                if (UITableViewDelegate* dg = delegate())
                    dg->tableViewWillDisplayCell(this, cell, ip);
            });
        // recycle hides the delete button, so rows scrolled into view while editing need theirs
        // shown again.
        if (m_editing)
            showEditingDeletes();
        // The order gives the stacking: titles come to the front over the cells, and the index bar
        // after that over the titles.
        placeSectionViews(CGRect(0, contentOffset().y(), frame().width(), frame().height()));
        updateIndexBar();
    });
}

// Used both for drawing titles and for measuring the footer in rebuildModel; a different font in
// one place would cut the text.
UIFont UITableView::titleFont() const { return UIFont::systemFontOfSize(m_style == UITableViewStylePlain ? 15 : 13); }

UIView* UITableView::makeTitleView(const QString& title, bool header) const
{
    // The label keeps 15 points from either side as the table sets the view's frame.
    auto* v = new UIView(CGRect(0, 0, 320, 30));
    // Plain headers float over the rows and need a filled background. Grouped titles have a strip
    // of their own and let the table's colour through.
    v->setBackgroundColor(m_style == UITableViewStylePlain ? UIColor::colorWithWhite(0.97, 1) : UIColor::clearColor());
    auto* l = new UILabel(CGRect(15, 0, 290, 30));
    l->setText(m_style == UITableViewStyleGrouped && header ? title.toUpper() : title);
    l->setFont(titleFont());
    l->setTextColor(m_style == UITableViewStylePlain ? UIColor::blackColor() : UIColor::colorWithWhite(0.43, 1));
    l->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    v->addSubview(l);
    return v;
}

// Keeps one view per section and kind for as long as it is in view. Views still needed move from
// the old hash to keep, missing ones are made, and whatever is left in the old hash has scrolled
// out and is deleted.
void UITableView::placeSectionViews(const CGRect& visible)
{
    UITableViewDelegate* dg = delegate();
    auto place = [&](QHash<NSInteger, UIView*>& views, bool header) {
        QHash<NSInteger, UIView*> keep;
        for (size_t s = 0; s < m_sections.size(); ++s) {
            const Section& sec = m_sections[s];
            const CGFloat h = header ? sec.headerHeight : sec.footerHeight;
            const CGFloat y = header ? sec.top : sec.bottom - sec.footerHeight;
            const bool floating = header && m_style == UITableViewStylePlain;
            // A floating header is needed as long as any part of its section shows, not just its
            // own strip at the top.
            const CGFloat lo = floating ? sec.top : y;
            const CGFloat hi = floating ? sec.bottom : y + h;
            if (h <= 0 || hi <= visible.top() || lo >= visible.bottom())
                continue;
            UIView* v = views.take(NSInteger(s));
            if (!v) {
                v = dg ? (header ? dg->tableViewViewForHeaderInSection(this, NSInteger(s))
                                 : dg->tableViewViewForFooterInSection(this, NSInteger(s)))
                       : nullptr;
                const QString& title = header ? sec.headerTitle : sec.footerTitle;
                if (!v && !title.isEmpty())
                    v = makeTitleView(title, header);
                // Neither a view nor a title: the height stays reserved as an empty strip.
                if (!v)
                    continue;
                addSubview(v);
            }
            CGFloat vy = y;
            // The header sticks to the visible top but stays inside its section. For a section
            // from 100 to 500 without footer and a header of 28, a visible top of 50 gives 100,
            // 300 gives 300, and 490 gives 472, where the next section pushes it out. The inner
            // qMax keeps the upper limit from falling below the lower one.
            if (floating)
                vy = qBound(sec.top, visible.top(), qMax(sec.top, sec.bottom - sec.footerHeight - h));
            v->setFrame(CGRect(0, vy, frame().width(), h));
            bringSubviewToFront(v);
            keep.insert(NSInteger(s), v);
        }
        for (UIView* v : std::as_const(views)) {
            v->removeFromSuperview();
            v->deleteLater();
        }
        views = keep;
    };
    place(m_sectionHeaders, true);
    place(m_sectionFooters, false);
}

void UITableView::updateIndexBar()
{
    UITableViewDataSource* ds = dataSource();
    // Asked again each time the rows are placed, so the data source should answer quickly.
    const QStringList titles = ds ? ds->sectionIndexTitlesForTableView(this) : QStringList();
    if (titles.isEmpty()) {
        if (m_indexBar)
            m_indexBar->setHidden(true);
        return;
    }
    auto* bar = static_cast<UITableIndexBar*>(m_indexBar);
    if (!bar) {
        bar = new UITableIndexBar;
        // The data source is looked up at each pick, as it may have been changed or removed since
        // the bar was made.
        bar->onPick = [this](int i) {
            UITableViewDataSource* d = dataSource();
            if (!d || i >= m_indexTitles.size())
                return;
            const NSInteger s = d->tableViewSectionForSectionIndexTitle(this, m_indexTitles[i], i);
            // A section number out of range is ignored. Sections near the end cannot reach the
            // top: if the largest offset is 600, a section starting at 700 scrolls to 600.
            if (s >= 0 && s < numberOfSections())
                setContentOffset(CGPoint(0, qMin(m_sections[size_t(s)].top, maximumContentOffset().y())));
        };
        m_indexBar = bar;
        addSubview(bar);
    }
    m_indexTitles = titles;
    bar->titles = titles;
    bar->color = m_indexColor;
    bar->setHidden(false);
    // The bar is a subview and moves with the content, so it is put at the current offset each
    // time to seem fixed on screen.
    bar->setFrame(CGRect(frame().width() - kIndexBarWidth, contentOffset().y(), kIndexBarWidth, frame().height()));
    bringSubviewToFront(bar);
    bar->update();
}

void UITableView::contentOffsetChanged() { tile(); }

void UITableView::setFrame(const CGRect& f)
{
    // The old width is read before the base class changes the frame. Cells, titles and the content
    // size all take their width from the frame, so a new width affects more than a new height.
    m_reuse.reframe(frame().width(), f, [&] { UIScrollView::setFrame(f); }, [this] { tile(); });
}

void UITableView::reloadData()
{
    m_everLoaded = true;
    // During updates the reload is only noted; endUpdates calls this method again once the depth
    // is back to 0.
    if (m_updateDepth > 0) {
        m_reuse.modelValid = false;
        return;
    }
    // Cells go back before the model changes, because their index paths may mean other rows
    // afterwards.
    m_reuse.recycleAll([this](UITableViewCell* c) { recycle(c); });
    // Title views are dropped as well: placeSectionViews reuses a view by its section number and
    // would go on showing the old title.
    for (auto* views : {&m_sectionHeaders, &m_sectionFooters}) {
        for (UIView* v : std::as_const(*views)) {
            v->removeFromSuperview();
            v->deleteLater();
        }
        views->clear();
    }
    m_reuse.modelValid = false;
    // Built here instead of leaving it to tile, because the offset and selection checks below need
    // the new sizes and counts.
    rebuildModel();
    const CGPoint o = contentOffset();
    const CGPoint mx = maximumContentOffset();
    // If the content got shorter, the view would otherwise look past its end: with a largest
    // offset of now 300, an offset of 1200 becomes 300.
    if (o.y() > mx.y())
        setBounds(CGRect(CGPoint(o.x(), mx.y()), frame().size()));
    // The selection is kept by position, not by content, and dropped without telling the delegate
    // when its row no longer exists.
    if (m_selected.isValid() && (m_selected.section() >= numberOfSections() || m_selected.row() >= numberOfRowsInSection(m_selected.section())))
        m_selected = NSIndexPath();
    tile();
}

void UITableView::reloadRowsAtIndexPaths(const QList<NSIndexPath>& paths, UITableViewRowAnimation)
{
    // Rows without a cell in view need no work here. The model is rebuilt all the same, since a
    // reloaded row may have a new height and move those below it.
    for (const NSIndexPath& ip : paths)
        if (UITableViewCell* c = m_reuse.visible.take(ip))
            recycle(c);
    m_reuse.modelValid = false;
    tile();
}

void UITableView::reloadSections(const QList<NSInteger>&, UITableViewRowAnimation) { reloadData(); }
// Paths and animation are ignored and everything is read anew, so the data source must already
// hold the new rows when this is called, or by endUpdates inside an update block.
void UITableView::insertRowsAtIndexPaths(const QList<NSIndexPath>&, UITableViewRowAnimation) { reloadData(); }
void UITableView::deleteRowsAtIndexPaths(const QList<NSIndexPath>&, UITableViewRowAnimation) { reloadData(); }

void UITableView::beginUpdates() { ++m_updateDepth; }

void UITableView::endUpdates()
{
    // Only the outermost call reloads, so blocks may be nested. A call without a matching
    // beginUpdates does nothing.
    if (m_updateDepth > 0 && --m_updateDepth == 0)
        reloadData();
}

UITableViewCell* UITableView::dequeueReusableCellWithIdentifier(const QString& identifier)
{
    return m_reuse.takePooled(identifier);
}

int UITableView::reusePoolSize() const { return m_reuse.poolSize(); }

// Null for a row that is not in view, even if the row exists.
UITableViewCell* UITableView::cellForRowAtIndexPath(const NSIndexPath& indexPath) const { return m_reuse.visible.value(indexPath); }

NSIndexPath UITableView::indexPathForCell(const UITableViewCell* cell) const { return m_reuse.indexPathOf(cell); }

QList<NSIndexPath> UITableView::indexPathsForVisibleRows() const { return m_reuse.sortedPaths(); }

QList<UITableViewCell*> UITableView::visibleCells() const { return m_reuse.cellsInOrder(); }

// Answers from the last model built and does not ask the data source, so the count can lag behind
// changed data until a reload.
NSInteger UITableView::numberOfRowsInSection(NSInteger section) const
{
    if (section < 0 || section >= numberOfSections())
        return 0;
    return NSInteger(m_sections[size_t(section)].rowTop.size());
}

CGRect UITableView::rectForRowAtIndexPath(const NSIndexPath& ip) const
{
    // A section beyond the last needs no test of its own: numberOfRowsInSection gives 0 for it,
    // and then no row passes.
    if (ip.section() < 0 || ip.row() < 0 || ip.row() >= numberOfRowsInSection(ip.section()))
        return CGRectZero;
    const Section& sec = m_sections[size_t(ip.section())];
    return CGRect(0, sec.rowTop[size_t(ip.row())], frame().width(), sec.rowHeight[size_t(ip.row())]);
}

CGRect UITableView::rectForSection(NSInteger section) const
{
    if (section < 0 || section >= numberOfSections())
        return CGRectZero;
    const Section& sec = m_sections[size_t(section)];
    return CGRect(0, sec.top, frame().width(), sec.bottom - sec.top);
}

// Looks through the sections in turn, then does a binary search among the rows; only y matters.
// With rows of 44 at 28 and 72, y = 80 gives row 1, while y = 10 lies in the header and gives an
// invalid path.
NSIndexPath UITableView::indexPathForRowAtPoint(const CGPoint& p) const
{
    for (size_t s = 0; s < m_sections.size(); ++s) {
        const Section& sec = m_sections[s];
        // The bottom edge is excluded, so a point on the border of two sections belongs to the
        // lower one.
        if (p.y() < sec.top || p.y() >= sec.bottom)
            continue;
        auto it = std::upper_bound(sec.rowTop.begin(), sec.rowTop.end(), p.y());
        if (it == sec.rowTop.begin())
            return {};
        const size_t r = size_t(it - sec.rowTop.begin() - 1);
        // Fails for a point in the section's footer, which lies below its last row; the result is
        // then an invalid path.
        if (p.y() < sec.rowTop[r] + sec.rowHeight[r])
            return NSIndexPath(NSInteger(s), NSInteger(r));
    }
    return {};
}

// Changes the selection without calling the delegate; those calls are made by cellTapped alone.
// The old cell is cleared first, so selecting the same row again leaves it selected.
void UITableView::selectRowAtIndexPath(const NSIndexPath& ip, bool animated, UITableViewScrollPosition position)
{
    if (UITableViewCell* old = m_reuse.visible.value(m_selected))
        old->setSelected(false, animated);
    m_selected = ip;
    if (UITableViewCell* c = m_reuse.visible.value(ip))
        c->setSelected(true, animated);
    if (ip.isValid() && position != UITableViewScrollPositionNone)
        scrollToRowAtIndexPath(ip, position, animated);
}

void UITableView::deselectRowAtIndexPath(const NSIndexPath& ip, bool animated)
{
    if (m_selected == ip)
        m_selected = NSIndexPath();
    if (UITableViewCell* c = m_reuse.visible.value(ip))
        c->setSelected(false, animated);
}

void UITableView::scrollToRowAtIndexPath(const NSIndexPath& ip, UITableViewScrollPosition position, bool animated)
{
    // After a change the positions may be out of date, for instance inside an update block, where
    // tile does nothing.
    if (!m_reuse.modelValid)
        rebuildModel();
    const CGRect r = rectForRowAtIndexPath(ip);
    if (r.isNull() && !(ip.section() >= 0 && ip.section() < numberOfSections()))
        return;
    CGFloat y = contentOffset().y();
    const CGFloat h = frame().height();
    switch (position) {
    case UITableViewScrollPositionTop: y = r.top(); break;
    case UITableViewScrollPositionMiddle: y = r.center().y() - h / 2; break;
    case UITableViewScrollPositionBottom: y = r.bottom() - h; break;
    // Scrolls as little as possible. With 100 to 500 in view, a row from 480 to 524 gives y = 124,
    // a row from 60 to 104 gives 60, and a row wholly in view leaves the offset alone.
    case UITableViewScrollPositionNone:
        if (r.top() < y)
            y = r.top();
        else if (r.bottom() > y + h)
            y = r.bottom() - h;
        break;
    }
    // Rows near either end cannot be brought to the top or middle, so the wish is limited to the
    // range that can be scrolled.
    y = qBound(minimumContentOffset().y(), y, maximumContentOffset().y());
    setContentOffset(CGPoint(contentOffset().x(), y), animated);
}

void UITableView::cellTapped(UITableViewCell* cell)
{
    if (m_editing)
        return; // no selection while editing
    for (UITableViewCell* c : std::as_const(m_reuse.visible)) {
        if (c->isShowingDeleteConfirmation()) {
            c->hideDeleteConfirmation();
            return; // a tap while a delete button shows only closes it
        }
    }
    if (!m_allowsSelection)
        return;
    const NSIndexPath ip = indexPathForCell(cell);
    if (!ip.isValid())
        return;
    UITableViewDelegate* dg = delegate();
    // The delegate may send the selection to another row by returning its path, or refuse it with
    // an invalid one.
    const NSIndexPath chosen = dg ? dg->tableViewWillSelectRowAtIndexPath(this, ip) : ip;
    if (!chosen.isValid())
        return;
    // Tapping the row that is already selected skips this, but the delegate still hears of the
    // selection below.
    if (m_selected.isValid() && m_selected != chosen) {
        // The copy is needed: deselectRowAtIndexPath takes its path by reference and clears
        // m_selected, so passing m_selected itself would wipe the path before the cell is looked
        // up.
        const NSIndexPath old = m_selected;
        deselectRowAtIndexPath(old, false);
        if (dg)
            dg->tableViewDidDeselectRowAtIndexPath(this, old);
    }
    selectRowAtIndexPath(chosen, false, UITableViewScrollPositionNone);
    // Read again, as the delegate calls above may have replaced the delegate.
    if (UITableViewDelegate* d = delegate())
        d->tableViewDidSelectRowAtIndexPath(this, chosen);
}

// A null string means that the row cannot be deleted, and callers test for that with isNull. The
// data source has to allow editing; a delegate, if there is one, must also give the delete style
// and supplies the title.
QString UITableView::deleteTitleForRow(const NSIndexPath& ip)
{
    UITableViewDataSource* ds = dataSource();
    if (!ip.isValid() || !ds || !ds->tableViewCanEditRowAtIndexPath(this, ip))
        return QString();
    UITableViewDelegate* dg = delegate();
    if (dg && dg->tableViewEditingStyleForRowAtIndexPath(this, ip) != UITableViewCellEditingStyleDelete)
        return QString();
    return dg ? dg->tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath(this, ip) : QStringLiteral("删除");
}

void UITableView::cellSwiped(UITableViewCell* cell)
{
    if (m_editing)
        return; // the delete buttons already show
    const QString title = deleteTitleForRow(indexPathForCell(cell));
    if (title.isNull())
        return;
    // Closes the other rows' buttons, so outside editing a swipe leaves one button open at most.
    for (UITableViewCell* c : std::as_const(m_reuse.visible))
        if (c != cell)
            c->hideDeleteConfirmation();
    cell->showDeleteConfirmation(title);
}

void UITableView::setEditing(bool editing, bool)
{
    if (m_editing == editing)
        return;
    m_editing = editing;
    // Covers the cells in view now; tile does the same for rows that come into view later.
    if (editing)
        return showEditingDeletes();
    for (UITableViewCell* c : std::as_const(m_reuse.visible))
        c->hideDeleteConfirmation();
}

void UITableView::showEditingDeletes()
{
    for (UITableViewCell* c : std::as_const(m_reuse.visible)) {
        const QString title = deleteTitleForRow(indexPathForCell(c));
        // Hides as well as shows, since the answer for a row may have changed since the last call.
        if (title.isNull())
            c->hideDeleteConfirmation();
        else
            c->showDeleteConfirmation(title);
    }
}

void UITableView::deleteConfirmed(UITableViewCell* cell)
{
    // The path is taken before the data source runs, because its reload may recycle the cell. The
    // table removes no row itself: the data source has to change its data and then call
    // deleteRowsAtIndexPaths or a reload.
    const NSIndexPath ip = indexPathForCell(cell);
    cell->hideDeleteConfirmation();
    if (UITableViewDataSource* ds = dataSource(); ds && ip.isValid())
        ds->tableViewCommitEditingStyle(this, UITableViewCellEditingStyleDelete, ip);
}
