// The contest cell's states as tables: the place by rank (medals for 1 to 3, "第N名" on its band from 4 on, none
// with places off, medals only in the hot-mom cell), the counts (the flower title " 0" for none or fewer), the photo's
// crop into the square (a third of the overflow cut before) and a missing or broken size filling the square.
#include "BabyShow/Contest/PresentationCellView.h"
#include "clone_paths.h"

#include <gtest/gtest.h>

namespace {

void addPictures() { UIImage::addResourceFolder(QString::fromStdString(oltest::sourcePath("resources/images"))); }

bool isPicture(const UIImage& shown, const char* name)
{
    return !shown.isNull() && shown.pixmap().toImage() == UIImage::imageNamed(QString::fromUtf8(name)).pixmap().toImage();
}

TEST(ContestCell, ThePlaceFollowsTheRank)
{
    addPictures();
    const struct {
        const char* name;
        bool showRank;
        bool hotMom;
        NSInteger rank;
        const char* medal; // null: no medal
        const char* text;  // null: no text
    } cases[] = {
        {"first", true, false, 0, "rank1", nullptr},        {"third", true, false, 2, "rank3", nullptr},
        {"fourth", true, false, 3, nullptr, "第4名"},       {"twelfth", true, false, 11, nullptr, "第12名"},
        {"places off", false, false, 0, nullptr, nullptr},  {"places off later", false, false, 5, nullptr, nullptr},
        {"hot mom second", false, true, 1, "rank2", nullptr}, {"hot mom fourth", false, true, 3, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<PresentationCellView> cell(c.hotMom ? new HotMomInfoCell(CGRect(0, 0, 160, 235))
                                                            : new PresentationCellView(CGRect(0, 0, 160, 235)));
        cell->setShowRank(c.showRank);
        cell->setRank(c.rank);
        EXPECT_EQ(!cell->imgViewRank()->isHidden(), c.medal != nullptr);
        if (c.medal) {
            EXPECT_TRUE(isPicture(cell->imgViewRank()->image(), c.medal));
        }
        EXPECT_EQ(!cell->lblRank()->isHidden(), c.text != nullptr);
        EXPECT_EQ(!cell->viewRankBg()->isHidden(), c.text != nullptr);
        if (!c.text)
            continue;
        EXPECT_EQ(cell->lblRank()->text(), QString::fromUtf8(c.text));
        const CGRect t = cell->lblRank()->frame(), band = cell->viewRankBg()->frame();
        EXPECT_EQ(t.topLeft(), CGPoint(10, 10));
        EXPECT_EQ(band, CGRect(t.x() - 5, t.y() - 2, t.width() + 10, t.height() + 4));
    }
}

TEST(ContestCell, TheCardMovesWithTheColumnAndTheCountsShowAsGiven)
{
    PresentationCellView cell(CGRect(0, 0, 160, 235));
    for (NSInteger index : {0, 1, 2, 3, 4}) {
        cell.setIndex(index);
        EXPECT_EQ(cell.viewBackground()->frame().x(), index % 2 == 0 ? 10 : 0) << index;
    }
    const struct {
        int votes, voters, flowers;
        const char *vote, *info, *flower;
    } counts[] = {{0, 0, 0, "0", "来自0个亲友", " 0"}, {7, 2, -3, "7", "来自2个亲友", " 0"}, {120, 15, 12, "120", "来自15个亲友", " 12"}};
    for (const auto& c : counts) {
        cell.showCounts(c.votes, c.voters, c.flowers);
        EXPECT_EQ(cell.btnVote()->titleForState(UIControlStateNormal), QString::fromUtf8(c.vote));
        EXPECT_EQ(cell.lblVoteInfo()->text(), QString::fromUtf8(c.info));
        EXPECT_EQ(cell.btnFlower()->titleForState(UIControlStateNormal), QString::fromUtf8(c.flower));
        // The flower button ends where the flower-list button begins.
        EXPECT_EQ(cell.btnFlower()->frame().x() + cell.btnFlower()->frame().width(), cell.btnFlowerDetail()->frame().x());
    }
    cell.showName(QString());
    EXPECT_EQ(cell.lblName()->frame().width(), 0) << "no name, no width";
}

// The name's label is as wide as the name takes in its font within the room beside the portrait and the invite
// button (cut with "…" where it does not fit), for names of every kind, in narrow and wide cells.
TEST(ContestCell, TheNamesLabelIsAsWideAsTheNameWithinItsRoom)
{
    const char* names[] = {
        "妈妈12", "Anna Lee", "Anna  ", "  Lee", "小美🌸宝贝", "مريم الصغيرة", "王丽\n李明",
        "王小丽和她的宝贝女儿小美美今天也很开心", "abcdefghijklmnopqrstuvwxyz0123456789", "",
    };
    for (const CGFloat cellWidth : {160.0, 184.5, 95.0, 60.0}) {
        PresentationCellView cell(CGRect(0, 0, cellWidth, 235));
        const CGFloat room = cellWidth - 10 - 30 - 26 - 4 * 5;
        for (const char* name : names) {
            SCOPED_TRACE(testing::Message() << cellWidth << " " << name);
            cell.showName(QString::fromUtf8(name));
            const CGFloat expected = room <= 0 ? 0
                                               : ContestPhotoCell::actualStringSize(QString::fromUtf8(name), cell.lblName()->font(),
                                                                                    CGSize(room, 18)).width();
            EXPECT_EQ(cell.lblName()->frame().width(), expected);
            EXPECT_EQ(cell.lblName()->text(), QString::fromUtf8(name));
        }
    }
}

TEST(ContestCell, ThePhotoFillsTheSquareCutOneThirdBefore)
{
    const struct {
        const char* name;
        CGSize picture;
        CGRect frame;
    } cases[] = {
        {"wide", CGSize(600, 300), CGRect(-50, 0, 300, 150)},
        {"tall", CGSize(300, 600), CGRect(0, -50, 150, 300)},
        {"square", CGSize(400, 400), CGRect(0, 0, 150, 150)},
        {"no width", CGSize(-1, 400), CGRect(0, 0, 150, 150)},
        {"zero width", CGSize(0, 400), CGRect(0, 0, 150, 150)},
        {"zero height", CGSize(400, 0), CGRect(0, 0, 150, 150)},
        {"smallest", CGSize(INT_MIN, INT_MIN), CGRect(0, 0, 150, 150)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ContestPhotoCell::aspectFillToSquare(c.picture, CGSize(150, 150)), c.frame) << c.name;
    // The cell's own square: a 160-point cell has a 150-point card, its photo laid out by the same rule.
    PresentationCellView cell(CGRect(0, 0, 160, 235));
    cell.layoutPhoto(600, 300);
    EXPECT_EQ(cell.viewImgContainer()->frame(), CGRect(0, 0, 150, 150));
    EXPECT_EQ(cell.imgViewPhoto()->frame(), CGRect(-50, 0, 300, 150));
    cell.onDownloadImageFailed();
    EXPECT_FALSE(cell.imgViewFailed()->isHidden());
    cell.resumeToDefaultStatus();
    EXPECT_TRUE(cell.imgViewFailed()->isHidden());
}

} // namespace

namespace {

// A vote's answer arrives after the manager has counted the vote in the entry's total: the contest cell's title
// and the hot-mom cell's vote number show that total, never one more, whatever the number label held.
TEST(ContestCell, AnsweredVoteShowsTheTotalTheManagerKeeps)
{
    const struct {
        const char* name;
        bool hotMom;
        int total;
        const char* labelBefore;
    } cases[] = {{"contest cell", false, 7, nullptr}, {"hot mom, a number", true, 8, "3"}, {"hot mom, no number", true, 5, "票数"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<PresentationCellView> cell(c.hotMom ? new HotMomInfoCell(CGRect(0, 0, 160, 235))
                                                            : new PresentationCellView(CGRect(0, 0, 160, 235)));
        auto share = std::make_shared<OLShare>();
        auto praise = std::make_shared<OLPraise>();
        praise->setTotal(c.total);
        share->setPraise(praise);
        cell->setShare(share);
        auto* hot = qobject_cast<HotMomInfoCell*>(cell.get());
        if (hot && c.labelBefore)
            hot->lblVoteNum()->setText(QString::fromUtf8(c.labelBefore));
        cell->asyncCallbackPraiseShare(OLAsyncResult(QVariant(), true, OLError()));
        const QString shown = hot ? hot->lblVoteNum()->text() : cell->btnVote()->titleForState(UIControlStateNormal);
        EXPECT_EQ(shown, QString::number(c.total));
    }
}

} // namespace
