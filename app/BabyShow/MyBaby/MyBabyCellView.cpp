/*
 * Shows one contest entry in a grid cell and turns its buttons into calls on the contest manager,
 * the app delegate or the cell's own delegate. The constructor builds the subviews once without
 * real frames; setShare() fills them through showShareInfo(), and layoutSubviews() places them.
 * m_share is the state they all depend on: a tap reads it at the moment it arrives, and a late
 * picture is compared with it because a reused cell may show another entry by then. Answers to
 * votes and flowers do not edit the labels themselves but run showShareInfo() again.
 */
#include "MyBabyCellView.h"

#include "Base/OLAsyncCallback.h"
#include "Base/OLFactory.h"
#include "Common/UIView+Sizes.h"
#include "Manager/OLBabyShareManger.h"
#include "MyBabyStyle.h"
#include "BabyShow/MyBaby/ui/ContestCellParts.h"
#include "OrvaleFaceAppDelegate.h"
#include "uikit/UIWebImage.h"

#include <climits>

using namespace MyBabyStyle;

// INT_MIN marks an entry that has no place yet and is shown as 0, so status 1 with rank 4 reads
// "目前排名: 4" and with INT_MIN "目前排名: 0". The null string of the default case is what
// showShareInfo() tests for.
QString MyBabyCellView::rankingText(int status, int rank)
{
    switch (status) {
    case -1: return QStringLiteral("审核未通过");
    case 0: return QStringLiteral("审核中");
    case 1: return QStringLiteral("目前排名: %1").arg(rank == INT_MIN ? 0 : rank);
    default: return QString();
    }
}

CGRect MyBabyCellView::aspectFillToSquare(const CGSize& size, CGFloat side)
{
    // Written as negated ">=" so that NaN also ends up here, which a plain "< 1" would let
    // through. It also keeps a zero width or height out of the divisions below.
    if (!(size.width() >= 1) || !(size.height() >= 1) || !(side >= 1))
        return CGRect(0, 0, qMax<CGFloat>(side, 0), qMax<CGFloat>(side, 0));
    // The larger ratio makes the picture cover the square in both directions. A 600 x 300 picture
    // in a side of 160 has the ratios 0.267 and 0.533; 0.533 gives 320 x 160 at x = -80, so 80
    // points hang over at each side.
    const CGFloat scale = qMax(side / size.width(), side / size.height());
    const CGFloat w = size.width() * scale, h = size.height() * scale;
    return CGRect((side - w) / 2, (side - h) / 2, w, h);
}

MyBabyCellView::MyBabyCellView()
    : UICollectionViewCell(CGRect(0, 0, 160, 235))
{
    contentView()->setBackgroundColor(cellBackground());
    // The helper returns the square and sets m_photo through its address, so this must come before
    // anything that uses either. The failed icon goes into the same square, which lets
    // layoutPhoto() place both in its coordinates.
    m_container = ContestCellParts::addPhotoSquare(contentView(), &m_photo, this, [this] { imageTapped(); });
    m_failed = new UIImageView(UIImage::imageNamed(QStringLiteral("babyshow_picture_failed")));
    m_failed->setHidden(true);
    m_container->addSubview(m_failed);

    m_ranking = new UILabel(CGRectZero);
    m_ranking->setFont(rankingFont());
    m_ranking->setTextColor(rankingColor());
    contentView()->addSubview(m_ranking);

    m_vote = new UIButton(CGRectZero);
    m_vote->setImage(UIImage::imageNamed(QStringLiteral("babyshow_vote")), UIControlStateNormal);
    m_vote->titleLabel()->setFont(buttonFont());
    m_vote->setTitleColor(voteTitle(), UIControlStateNormal);
    m_vote->setBackgroundColor(voteBackground());
    m_vote->layer()->setCornerRadius(kVoteCorner);
    m_vote->setClipsToBounds(true);
    m_vote->addTarget(this, &MyBabyCellView::btnVotePressed, UIControlEventTouchUpInside);
    contentView()->addSubview(m_vote);
    m_voteNum = new UILabel(CGRectZero);
    m_voteNum->setFont(buttonFont());
    m_voteNum->setTextColor(rankingColor());
    m_voteNum->setHidden(true);
    contentView()->addSubview(m_voteNum);

    m_flower = new UIButton(CGRectZero);
    m_flower->setImage(UIImage::imageNamed(QStringLiteral("share_btn_flower")), UIControlStateNormal);
    m_flower->titleLabel()->setFont(buttonFont());
    m_flower->setTitleColor(flowerTitle(), UIControlStateNormal);
    m_flower->addTarget(this, &MyBabyCellView::btnFlowerClicked, UIControlEventTouchUpInside);
    contentView()->addSubview(m_flower);
    m_flowerDetail = new UIButton(CGRectZero);
    m_flowerDetail->setImage(UIImage::imageNamed(QStringLiteral("babyshow_flower_detail")), UIControlStateNormal);
    m_flowerDetail->addTarget(this, &MyBabyCellView::btnFlowerDetailClicked, UIControlEventTouchUpInside);
    contentView()->addSubview(m_flowerDetail);

    m_canvass = ContestCellParts::outlineButton(QStringLiteral("拉票"));
    m_canvass->addTarget(this, &MyBabyCellView::btnSharePressed, UIControlEventTouchUpInside);
    contentView()->addSubview(m_canvass);

    m_delete = new UIButton(CGRectZero);
    m_delete->setImage(UIImage::imageNamed(QStringLiteral("babyshow_delete")), UIControlStateNormal);
    m_delete->addTarget(this, &MyBabyCellView::btnDeletePressed, UIControlEventTouchUpInside);
    contentView()->addSubview(m_delete);
    setNeedsLayout();
}

void MyBabyCellView::setShare(const OLSharePtr& share)
{
    m_share = share;
    showShareInfo();
}

void MyBabyCellView::showShareInfo()
{
    // Cleared before anything else because cells are reused: otherwise the photo or failed icon of
    // the previous entry would stay visible while the new picture loads.
    m_photo->setImage(UIImage());
    m_failed->setHidden(true);
    if (!m_share)
        return;
    const bool approved = m_share->status() == 1;
    // An entry without praise counts as 0 votes, and a negative total is raised to 0.
    const int total = m_share->praise() ? qMax(0, m_share->praise()->total()) : 0;
    m_vote->setTitle(QStringLiteral(" %1").arg(total), UIControlStateNormal);
    m_voteNum->setText(QString::number(total));
    m_vote->setEnabled(approved);
    m_vote->setBackgroundColor(approved ? voteBackground() : voteDisabledBackground());
    m_canvass->setHidden(!approved);
    m_flower->setHidden(!approved);
    m_flowerDetail->setHidden(!approved);
    if (const QString text = rankingText(m_share->status(), m_share->rank()); !text.isNull())
        m_ranking->setText(text);
    m_ranking->setTextColor(approved ? approvedRankingColor() : rankingColor());
    m_flower->setTitle(QStringLiteral(" %1").arg(qMax(0, m_share->flowerCount())), UIControlStateNormal);
    // The photo's frame follows the entry's pixel size, so a new entry needs it worked out again
    // even when the cell itself keeps its size.
    layoutPhoto();
    // value(0) gives an empty string for an empty list, so an entry without pictures takes the
    // failure path instead of reading out of range.
    const QString picture = m_share->pictures().value(0);
    if (picture.isEmpty()) {
        onDownloadImageFailed();
    } else {
        // The load can end after the cell is gone or has been given another entry. The QPointer
        // covers the first case, the comparison with the entry asked for the second; without it
        // the failure of an old address would put the failed icon over a new entry.
        QPointer<MyBabyCellView> self(this);
        const OLSharePtr asked = m_share;
        loadImageWithURL(m_photo, QUrl(picture), UIImage(), 0, {},
                         [self, asked](const UIImage& image, const QString&, UIImageCacheType) {
                             if (self && self->m_share == asked && image.isNull())
                                 self->onDownloadImageFailed();
                         });
    }
    setNeedsLayout();
}

// Serves both a missing address and a failed load. The icon stays until the next showShareInfo()
// hides it.
void MyBabyCellView::onDownloadImageFailed()
{
    m_photo->setImage(UIImage());
    m_failed->setHidden(false);
}

void MyBabyCellView::layoutPhoto()
{
    const CGFloat side = bounds().width();
    m_container->setFrame(CGRect(0, 0, side, side));
    const CGSize size = m_share ? CGSize(m_share->horizontalPixel(), m_share->verticalPixel()) : CGSize();
    // INT_MIN in either dimension means that the size is not known; the empty size passed instead
    // makes aspectFillToSquare() return the plain square.
    m_photo->setFrame(aspectFillToSquare(m_share && m_share->horizontalPixel() != INT_MIN && m_share->verticalPixel() != INT_MIN
                                             ? size
                                             : CGSize(),
                                         side));
    // The icon is centred and never larger than the square: a side of 160 gives 64 points at x = y
    // = 48.
    const CGFloat f = qMin<CGFloat>(side, kUploadIcon);
    m_failed->setFrame(CGRect((side - f) / 2, (side - f) / 2, f, f));
}

void MyBabyCellView::layoutSubviews()
{
    UICollectionViewCell::layoutSubviews();
    layoutPhoto();
    const CGFloat w = bounds().width();
    // At a width of 160 the state line starts at 166 and the button row at 196, ending at 222 of
    // the cell's 235 points.
    CGFloat y = w + kCellPadding;
    // The state line with the delete button at its right end; under it the vote button at the left and, from the
    // right edge, the canvass button, the flowers detail and the flower count whose right edge meets the detail.
    m_delete->setFrame(CGRect(w - kCellPadding - kDeleteSide, y + (kLineHeight - kDeleteSide) / 2, kDeleteSide, kDeleteSide));
    // Reads the delete button's frame, which must be set first. At 160 that button starts at 132,
    // which leaves the text 120 points.
    m_ranking->setFrame(CGRect(kCellPadding, y, qMax<CGFloat>(0, m_delete->frame().x() - 2 * kCellPadding), kLineHeight));
    y += kLineHeight + kCellPadding;
    const CGSize voteSize = m_vote->sizeThatFits(CGSize(w, kButtonHeight));
    // Grows with the count but is never narrower than the canvass button.
    m_vote->setFrame(CGRect(kCellPadding, y, qMax<CGFloat>(voteSize.width() + 2 * kButtonGap, kShareWidth), kButtonHeight));
    m_voteNum->setFrame(m_vote->frame());
    m_canvass->setFrame(CGRect(w - kCellPadding - kShareWidth, y, kShareWidth, kButtonHeight));
    m_flowerDetail->setFrame(CGRect(m_canvass->frame().x() - kButtonGap - kFlowerDetailSide, y, kFlowerDetailSide, kButtonHeight));
    const CGSize flowerSize = m_flower->sizeThatFits(CGSize(w, kButtonHeight));
    // The flower count takes what is left between the vote button and the detail button, so both
    // must be placed before it. At 160 with a vote button of 38 points that is 90 - (44 + 4) = 42;
    // a long vote count can squeeze it to 0 but not below.
    const CGFloat fw = qMax<CGFloat>(0, qMin(flowerSize.width(), m_flowerDetail->frame().x() - (m_vote->frame().right() + kButtonGap)));
    m_flower->setFrame(CGRect(m_flowerDetail->frame().x() - fw, y, fw, kButtonHeight));
}

UIViewController* MyBabyCellView::owner() const { return viewController(superview() ? superview() : this); }

void MyBabyCellView::imageTapped()
{
    // The photo stays tappable in every review state, so the state is checked here.
    if (!m_share || m_share->status() != 1)
        return;
    if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared())
        app->showShowViewControler(owner(), m_share);
}

void MyBabyCellView::btnVotePressed()
{
    // The state is checked again although the button is disabled for other states, because this
    // method is public and can be called directly.
    OLBabyShareManger* contests = OLFactory::GetInstance()->babyShareManger();
    if (!m_share || m_share->status() != 1 || !contests)
        return;
    contests->asyncPraiseShare(m_share->userId(), m_share->objectId(), m_share->role(),
                               OLAsyncCallback(this, &MyBabyCellView::asyncCallbackPraiseShare));
}

void MyBabyCellView::asyncCallbackPraiseShare(const OLAsyncResult& result)
{
    // A failed vote leaves the cell as it is, and an alert appears only when the error has
    // content.
    if (!result.successed()) {
        if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared(); app && !result.error().isNull())
            app->showAlert(owner(), result.error().getDescription());
        return;
    }
    // The manager has raised the entry's total already: the count is that total, never the shown text plus one.
    showShareInfo();
}

void MyBabyCellView::btnSharePressed()
{
    if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared(); app && m_share)
        app->doCanvass(owner(), m_share);
}

// Nothing is deleted here: the entry goes to the delegate, and MyBabyVC asks the user before it
// acts.
void MyBabyCellView::btnDeletePressed()
{
    if (BabyDeleteDelegate* d = delegate(); d && m_share)
        d->onBabyDelete(m_share);
}

void MyBabyCellView::btnFlowerClicked()
{
    if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared(); app && m_share) {
        // The flower page may finish after this cell is destroyed, hence the QPointer. A cell
        // reused meanwhile needs no further test, since showShareInfo() draws whichever entry it
        // holds now.
        QPointer<MyBabyCellView> self(this);
        app->showSendFlowerViewController(viewController(this), m_share, [self] {
            if (self)
                self->showShareInfo();
        });
    }
}

void MyBabyCellView::btnFlowerDetailClicked()
{
    if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared(); app && m_share)
        app->showFlowerReceviePage(viewController(this), m_share);
}
