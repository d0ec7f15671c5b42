// The feed-row gallery of the screenshots, drawn from devserver's fixture: every row it shows counts at least the
// comments it carries, so a post that opens its page with "更多评论" never reads a count below its comments.
#include "Share/NewShareCell.h"
#include "Share/ShareScreenshots.h"
#include "Share/ShareStyle.h"
#include "Share/SortCommentCell.h"

#include <gtest/gtest.h>

TEST(ShareGallery, EveryRowCountsTheCommentsItCarries)
{
    UIView::setAnimationsCompleteImmediately(true);
    UIWindow window(CGRectMake(0, 0, 375, 667));
    int rows = 0, busy = 0;
    const int pages = OLRenderShareScreenshots(window, [&](UIView* shown, const QString& name) {
        for (NewShareCell* cell : shown->findChildren<NewShareCell*>()) {
            const OLSharePtr s = cell->share();
            // Anonymous and announcement rows word their counts otherwise; the order row draws no bar.
            if (!s || s->role() == 7 || s->type() == 19 || qobject_cast<SortCommentCell*>(cell) || cell->btnComment->isHidden())
                continue;
            ++rows;
            const qsizetype carried = s->commentList().size();
            busy += carried >= ShareStyle::kCellMoreCommentThreshold;
            EXPECT_GE(s->commentCount(), carried) << name.toStdString() << " share " << s->shareId().toStdString();
            EXPECT_EQ(cell->btnComment->currentTitle(), QString::number(s->commentCount()))
                << name.toStdString() << " share " << s->shareId().toStdString();
        }
        return true;
    });
    EXPECT_GT(pages, 0);
    EXPECT_GT(rows, 0);
    EXPECT_GT(busy, 0) << "the gallery shows a post with its page's footer";
}
