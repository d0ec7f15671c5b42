/*
 * Draws one day's shares as rows of an inner table that has the cell itself as data source and
 * delegate. setDayShareList stores the day, sizes the inner table and reloads it; the row
 * callbacks then read m_day by row number. Selecting a row and tapping the button over its picture
 * are separate paths that meet in openShare, which hands the share to the app delegate.
 */
#include "Share/UserShareListCell.h"

#include "Common/BaseViewController.h"
#include "Common/UIImageView+Indicator.h"
#include "Common/UIView+Sizes.h"
#include "OrvaleFaceAppDelegate.h"
#include "Share/ShareStyle.h"
#include "Utils/OLAnalytics.h"

#include <QPointer>
#include <QUrl>

namespace {

const QString kItemIdentifier = QStringLiteral("ShareItemCell");

// One inner row: the picture, the button over it and the text, found by tag as the prototype's are.
UITableViewCell* makeItemCell()
{
    auto* cell = new UITableViewCell(UITableViewCellStyleDefault, kItemIdentifier);
    cell->setSelectionStyle(UITableViewCellSelectionStyleGray);
    auto* picture = new UIImageView(ShareStyle::userShareThumbFrame());
    picture->setTag(UserShareListCell::kPictureTag);
    picture->setBackgroundColor(ShareStyle::userShareThumbBackground());
    picture->setContentMode(UIViewContentModeScaleAspectFill);
    picture->setClipsToBounds(true);
    cell->contentView()->addSubview(picture);
    auto* play = new UIButton(ShareStyle::userShareThumbFrame());
    play->setTag(UserShareListCell::kPlayTag);
    cell->contentView()->addSubview(play);
    auto* text = new UILabel;
    text->setTag(UserShareListCell::kTextTag);
    text->setFont(ShareStyle::userShareTextFont());
    text->setTextColor(ShareStyle::userShareText());
    text->setNumberOfLines(3);
    cell->contentView()->addSubview(text);
    return cell;
}

} // namespace

UserShareListCell::UserShareListCell(const QString& reuseIdentifier) : UITableViewCell(UITableViewCellStyleDefault, reuseIdentifier)
{
    setSelectionStyle(UITableViewCellSelectionStyleNone);
    lblDay = new UILabel(CGRectMake(ShareStyle::kUserShareDayLeft, 0, ShareStyle::kUserShareDayWidth, ShareStyle::kUserShareDayHeight));
    lblDay->setFont(ShareStyle::userShareDayFont());
    lblDay->setTextColor(ShareStyle::userShareDayText());
    contentView()->addSubview(lblDay);
    tableView = new UITableView(CGRectMake(ShareStyle::kUserShareRowsLeft, 0, 0, 0));
    // The inner table is as high as all its rows together, so scrolling is left to the outer list.
    tableView->setScrollEnabled(false);
    tableView->setSeparatorStyle(UITableViewCellSeparatorStyleNone);
    tableView->setDataSource(this);
    tableView->setDelegate(this);
    contentView()->addSubview(tableView);
}

void UserShareListCell::setDayShareList(const DayShareList& day)
{
    m_day = day;
    lblDay->setText(day.dayFormat);
    placeTable();
    tableView->reloadData();
    QPointer<UserShareListCell> self(this);
    // The block reads m_day when it runs: a cell given another day in the meantime reloads that
    // day, and one destroyed meanwhile is skipped through the QPointer.
    performBlock(this, [self] {
        if (self)
            self->tableView->reloadData();
    }, ShareStyle::kUserShareReloadSeconds);
}

void UserShareListCell::layoutSubviews()
{
    UITableViewCell::layoutSubviews();
    placeTable();
}

void UserShareListCell::placeTable()
{
    UIView* rows = tableView;
    const CGFloat left = rows->frame().left();
    // The clamp keeps a narrow cell from giving a negative width: with a left edge of 80, a cell
    // 60 wide gives 0 and one 320 wide gives 240.
    rows->setFrame(CGRectMake(left, 0, std::max<CGFloat>(0, width() - left), height()));
}

UITableViewCell* UserShareListCell::tableViewCellForRowAtIndexPath(UITableView* table, const NSIndexPath& index)
{
    UITableViewCell* cell = table->dequeueReusableCellWithIdentifier(kItemIdentifier);
    if (!cell)
        cell = makeItemCell();
    // value() yields a null share for a row outside the list, and the row is then returned without
    // being filled.
    const OLSharePtr share = m_day.shareList.value(int(index.row()));
    auto* picture = qobject_cast<UIImageView*>(cell->contentView()->viewWithTag(kPictureTag));
    auto* play = qobject_cast<UIButton*>(cell->contentView()->viewWithTag(kPlayTag));
    auto* text = qobject_cast<UILabel*>(cell->contentView()->viewWithTag(kTextTag));
    if (!share || !picture || !play || !text)
        return cell;
    picture->setFrame(ShareStyle::userShareThumbFrame());
    // The row reloads its picture only for another share: the reloads of the same day keep what is shown.
    const QString shown = share->pictures().value(0);
    // The second test makes a row that still has no image ask for it again at the next reload.
    if (picture->property("pictureOf").toString() != shown || picture->image().isNull()) {
        picture->setProperty("pictureOf", shown);
        picture->setImage(UIImage());
        if (!shown.isEmpty())
            setImageWithURL(picture, QUrl(shown), UIActivityIndicatorViewStyleGray);
    }
    play->setFrame(picture->frame());
    play->setImage(share->type() == 3 ? UIImage::imageNamed(QStringLiteral("share_video_play")) : UIImage(), UIControlStateNormal);
    // Without the removal a reused row would gather one target per fill, and one tap would open
    // the share several times.
    play->removeTarget(this, UIControlEventTouchUpInside);
    play->addTarget(this, [this, play](UIControl*) { btnImagePlayClicked(play); }, UIControlEventTouchUpInside);
    const CGFloat textLeft = picture->frame().right() + ShareStyle::kUserShareTextGap;
    // The width is not reduced by the gap, so the space left free on the right is the inset less
    // the gap: in a table 300 wide, with the picture ending at 80, a gap of 10 and an inset of 30,
    // the text runs from 90 to 280.
    text->setFrame(CGRectMake(textLeft, 0, table->width() - picture->frame().right() - ShareStyle::kUserShareTextRightInset, kRowHeight));
    text->setText(share->content());
    return cell;
}

void UserShareListCell::tableViewDidSelectRowAtIndexPath(UITableView* table, const NSIndexPath& index)
{
    OLAnalyticsEvent(QStringLiteral("E1220"));
    table->deselectRowAtIndexPath(index, true);
    openShare(m_day.shareList.value(int(index.row())));
}

void UserShareListCell::btnImagePlayClicked(UIButton* sender)
{
    // The row whose button was tapped, among those shown.
    for (const NSIndexPath& index : tableView->indexPathsForVisibleRows()) {
        // The tap target holds the button and not a row number, since a reused row may stand at
        // another index by now.
        UITableViewCell* cell = tableView->cellForRowAtIndexPath(index);
        if (cell && cell->contentView()->viewWithTag(kPlayTag) == sender) {
            openShare(m_day.shareList.value(int(index.row())));
            return;
        }
    }
}

void UserShareListCell::openShare(const OLSharePtr& share)
{
    if (!share)
        return;
    if (OrvaleFaceAppDelegate* nav = OrvaleFaceAppDelegate::shared())
        nav->showShare(viewController(this), QString(), share);
}
