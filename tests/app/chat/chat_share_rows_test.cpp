// The text of a shared post's row stands beside the snapshot, 41 points high: it shows in whole lines, none cut
// by the edge, at both screen widths and for every kind of shared post.
#include "Chat/OLMessage+UI.h"
#include "Helper/OLPersistentHelper.h"
#include "Manager/Model/OLShare.h"
#include "uikit/DTAttributedLabel.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextLayout>
#include <gtest/gtest.h>

namespace {

TEST(ChatShareRows, TheTextBesideTheSnapshotShowsInWholeLines)
{
    OLPersistentHelper::setCurrentUserId(QStringLiteral("100"));
    auto post = std::make_shared<OLShare>();
    post->setContent(QStringLiteral("秋天的西湖，太美了，湖边的桂花都开了，满城飘香，周末一起去走走吧"));
    for (const int type : {OLMessageType::ForwardBabyShare, OLMessageType::ForwardHotMomShare, OLMessageType::ForwardAnonyShare}) {
        for (const CGFloat width : {320.0, 375.0}) {
            auto m = std::make_shared<OLMessage>();
            m->setType(type);
            m->setFromId(QStringLiteral("55"));
            m->setToId(QStringLiteral("100"));
            m->setForward(post);
            const OLMessageUI row(m, width);
            const CGRect frame = row.shareContentFrame();
            EXPECT_LE(frame.height(), 41) << type << " at " << width;
            DTAttributedLabel label(frame);
            label.setAttributedString(*row.shareContentAttributedString());
            const QTextDocument& doc = label.document();
            int shown = 0;
            for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
                const qreal top = doc.documentLayout()->blockBoundingRect(block).top();
                for (int i = 0; i < block.layout()->lineCount(); ++i) {
                    const QRectF line = block.layout()->lineAt(i).rect().translated(0, top);
                    // (The measured size may leave a pixel of the last line's descent past the edge.)
                    const bool whole = line.bottom() <= frame.height() + 1.5, hidden = line.top() >= frame.height() - 0.5;
                    EXPECT_TRUE(whole || hidden) << type << " at " << width << ": line " << i << " cut by the edge";
                    shown += whole;
                }
            }
            EXPECT_GE(shown, 2) << type << " at " << width << ": two lines fit beside the snapshot";
        }
    }
}

} // namespace
