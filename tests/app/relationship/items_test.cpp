// Scene items: pictures drawn once at the device pixel ratio, the special entries' labels, the level axis and
// the tap checker's order.
#include "relationship_fixture.h"

#include "Engine/FRInteractiveCheck.h"

#include <QImage>
#include <QPainter>

namespace {

using ItemTest = SceneTest;

QImage solid(const QColor& c)
{
    QImage image(8, 8, QImage::Format_ARGB32_Premultiplied);
    image.fill(c);
    return image;
}

// Takes x and y in points and multiplies by the image's own ratio, so callers need not know the
// scale: at ratio 2, point (22, 2) reads pixel (44, 4). The point must lie inside the picture, as
// nothing clamps it.
QRgb pixelAt(const QImage& image, CGFloat x, CGFloat y)
{
    const qreal s = image.devicePixelRatio();
    return image.pixel(int(x * s), int(y * s));
}

TEST_F(ItemTest, PortraitIsDrawnOnceAtTheScreenScaleAndStretchedBySize)
{
    // The scale belongs to FRRender and not to one item, so it is set before the portrait exists;
    // 44 x 30 points then give a picture of 88 x 60 pixels.
    FRRender::setScale(2);
    // Wider than high: the circle comes from the width alone.
    auto p = std::make_shared<FRPortrait>(stage->layer(), CGSize(44, 30));
    p->setSize(CGSize(44, 30));
    p->setRingWidth(4);
    p->setRingColor(Qt::red);
    p->setPortraitImg(UIImage(QPixmap::fromImage(solid(Qt::blue))));
    const QImage picture = p->layer()->contentsImage();
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(picture.size(), QSize(88, 60));
    EXPECT_EQ(picture.devicePixelRatio(), 2);
    // A circle taken from the width has radius 22 and its middle at (22, 22), so the 30-point
    // height cuts off its lower part. (22, 2) is 20 from the middle, within the ring near the rim;
    // (2, 2) is about 28.3 away, outside the circle.
    struct Case {
        const char* where;
        CGFloat x, y;
        QRgb expected;
    } cases[] = {
        {"the corner lies outside the clip", 2, 2, 0},
        {"the middle shows the portrait", 22, 22, qRgb(0, 0, 255)},
        {"the rim shows the ring", 22, 2, qRgb(255, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        const QRgb px = pixelAt(picture, c.x, c.y);
        // Zero marks a case where only transparency counts. The other values come from qRgb, which
        // sets alpha to 255, so equality there also demands a fully opaque pixel.
        if (c.expected == 0)
            EXPECT_EQ(qAlpha(px), 0);
        else
            EXPECT_EQ(px, c.expected);
    }

    // A scale (a size change) keeps the same picture: frames never redraw it.
    const qint64 key = picture.cacheKey();
    FRActionMgr mgr;
    mgr.addAction(frMakeAction<FRActionScale>(p, QSizeF(1, 1), QSizeF(2, 2), 0, 0.32f));
    mgr.startWithCompleteBlock(nullptr);
    // 400 ms is past the action's 0.32 s, so the size read next is the final one: 44 x 30 doubled.
    UIClock::advance(400);
    EXPECT_EQ(p->size(), CGSize(88, 60));
    // An equal cache key means the very same image data, which is stricter than equal pixels: a
    // redraw giving an identical picture would still fail here.
    EXPECT_EQ(p->layer()->contentsImage().cacheKey(), key);
    // The label stays 48 x 15 and follows the new size, 11.5 below the portrait.
    EXPECT_EQ(p->descLayer()->bounds().size(), CGSize(48, 15));
    EXPECT_EQ(p->descLayer()->position(), CGPoint(44, 71.5));
    // Above the portrait the offset counts from the top edge at 0, so the height of 60 no longer
    // enters: -11.5 instead of 60 + 11.5.
    p->setDescOnBottom(false);
    EXPECT_EQ(p->descLayer()->position(), CGPoint(44, -11.5));
}

TEST_F(ItemTest, LabelsAreCutAtTheTailAndSpecialIdsNameTheirEntry)
{
    auto p = addPortrait("a", CGPoint(100, 100));
    p->setDesc(QStringLiteral("欧阳娜娜娜娜娜娜娜娜"));
    // Only the closing ellipsis is checked, not where the cut falls, so the test does not depend
    // on how many characters a font fits into the label.
    EXPECT_TRUE(p->drawnDesc().endsWith(QChar(0x2026))) << p->drawnDesc().toStdString();
    p->setDesc(QStringLiteral("妈妈"));
    EXPECT_EQ(p->drawnDesc(), QStringLiteral("妈妈"));

    struct Case {
        QString id;
        QString desc;
    } cases[] = {
        {"fr_id_family_group", QStringLiteral("亲友团")},
        {"fr_id_discovery", QStringLiteral("添加亲友")},
        // An id outside the list keeps the label it has (it used to read past the descriptions).
        {"fr_id_something_else", QStringLiteral("原来的")},
        {"", QStringLiteral("原来的")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id.toStdString());
        auto s = std::make_shared<FRSpecialItem>(stage->layer(), CGSize(44, 44));
        auto data = std::make_shared<FRUserData_Portrait>();
        data->userID = c.id;
        s->setUserData(data);
        // The label is set before the redraw so that both outcomes show: redrawItem replaces it
        // for the two listed ids and must leave it alone for an unlisted or empty one.
        s->setDesc(QStringLiteral("原来的"));
        s->redrawItem();
        EXPECT_EQ(s->desc(), c.desc);
    }

    auto special = std::make_shared<FRSpecialItem>(stage->layer(), CGSize(44, 44));
    EXPECT_TRUE(special->badgeLayer()->isHidden());
    special->setSize(CGSize(44, 44));
    // 42 is the width of 44 less 2, so the badge sits 2 points in from the top right corner.
    EXPECT_EQ(special->badgeLayer()->position(), CGPoint(42, 2));
    special->setShowBadge(true);
    EXPECT_FALSE(special->badgeLayer()->isHidden());
    special->setShowBadge(false);
    EXPECT_TRUE(special->badgeLayer()->isHidden());
}

TEST_F(ItemTest, DashedLineLeavesTwoPointGapsEveryTwelve)
{
    auto line = std::make_shared<FRLine>(stage->layer(), CGSize(40, 4));
    stage->addSubItem(line);
    line->setSize(CGSize(40, 4));
    line->setCenter(CGPoint(120, 100)); // spans (100, 98) to (140, 102) on the stage
    // The ends are given in the stage's coordinates. The item's left edge is also at 100, so x in
    // the picture counts from the line's start.
    line->setPtStart(CGPoint(100, 100));
    line->setPtEnd(CGPoint(140, 100));
    line->setLineWidth(2);
    line->setLineColor(Qt::black);
    line->setIsSolidLine(false);
    line->redrawItem();
    const QImage dashed = line->layer()->contentsImage();
    struct Case {
        // With 10 points drawn and 2 left out, the gaps run from 10 to 12 and from 22 to 24. The
        // samples at 11 and 23 hit their middles, and the others keep a point away from the edges,
        // where smoothing could blur the answer.
        CGFloat x;
        bool drawn;
    } cases[] = {{1, true}, {9, true}, {11, false}, {13, true}, {21, true}, {23, false}, {25, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(qAlpha(pixelAt(dashed, c.x, 2)) > 128, c.drawn);
    }
    line->setIsSolidLine(true);
    line->redrawItem();
    EXPECT_GT(qAlpha(pixelAt(line->layer()->contentsImage(), 11, 2)), 128);
}

TEST_F(ItemTest, AxisShowsLevelsZeroOneAndSeven)
{
    auto axis = std::make_shared<FRAxis>(stage->layer(), CGSize(280, 6));
    // Up to level 1 the nodes stand 280 / 5 = 56 apart. At level 7 the axis is split into sixths
    // and the third sixth stays empty, which marks the jump from number 3 to number 6. In each row
    // the nodes reached are those numbered up to level + 1, so level 7 reaches node 8 and fills
    // the bar.
    struct Case {
        unsigned level;
        CGFloat barWidth;
        std::vector<CGFloat> nodeX;    // nodes 2..6
        std::vector<unsigned> numbers; // nodes 2..6
        std::vector<bool> reached;
    } cases[] = {
        {0, 0, {56, 112, 168, 224, 280}, {2, 3, 4, 5, 6}, {false, false, false, false, false}},
        {1, 56, {56, 112, 168, 224, 280}, {2, 3, 4, 5, 6}, {true, false, false, false, false}},
        {7, 280, {280.0 / 6, 560.0 / 6, 280.0 * 4 / 6, 280.0 * 5 / 6, 280}, {2, 3, 6, 7, 8}, {true, true, true, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        // One axis serves all rows, so each row starts from home and pushes its way up. The last
        // row leaves it at level 7, which the popToLevel checks after the loop rely on.
        axis->popToHome();
        for (unsigned k = 0; k < c.level; ++k)
            axis->pushLevel();
        const auto& subs = axis->layer()->sublayers();
        // The count is the same at each tested level, so nodes are moved and renumbered, not
        // added. Sublayer 0 is the bar, and sublayers 2 to 6 line up with the indices of
        // nodeNumber and nodeReached. The assertion also guards the indexing below.
        ASSERT_EQ(subs.size(), 7u);
        EXPECT_NEAR(subs[0]->bounds().width(), c.barWidth, 1e-6);
        // A position at half the width keeps the bar's left end at 0 while it grows.
        EXPECT_NEAR(subs[0]->position().x(), c.barWidth / 2, 1e-6);
        for (int i = 2; i <= 6; ++i) {
            EXPECT_NEAR(subs[std::size_t(i)]->position().x(), c.nodeX[std::size_t(i - 2)], 1e-6) << "node " << i;
            EXPECT_EQ(axis->nodeNumber(i), c.numbers[std::size_t(i - 2)]) << "node " << i;
            EXPECT_EQ(axis->nodeReached(i), c.reached[std::size_t(i - 2)]) << "node " << i;
        }
    }
    // A level above the current one is refused and changes nothing; popping only goes down.
    EXPECT_FALSE(axis->popToLevel(8));
    EXPECT_EQ(axis->currentLevel(), 7u);
    EXPECT_TRUE(axis->popToLevel(2));
    EXPECT_EQ(axis->currentLevel(), 2u);
}

// Keeps every call instead of just the last, so a tap reported twice or to the wrong callback
// shows up in the lists.
class RecordingDelegate : public FRInteractiveDelegate {
public:
    void onTapPortrait(const std::shared_ptr<FRPortrait>& p) override { log.push_back(p); }
    void onTapAxisNode(int node) override { nodes.push_back(node); }
    std::vector<std::shared_ptr<FRPortrait>> log;
    std::vector<int> nodes;
};

TEST_F(ItemTest, TapsGoToTheFirstVisiblePortraitInListOrderOrToAnAxisNode)
{
    addTile(0, CGSize(320, 480))->setCenter(CGPoint(160, 240));
    // Shares its centre with the next portrait and was added before it, so it would win the
    // overlap tap if its alpha of 0.1 did not rule it out.
    auto faded = addPortrait("faded", CGPoint(100, 100), 44, 0.1);
    auto first = addPortrait("first", CGPoint(100, 100));
    auto second = addPortrait("second", CGPoint(110, 100)); // in front by depth? same z, later: painted on top
    second->layer()->setZPosition(9);
    auto axis = std::make_shared<FRAxis>(stage->layer(), CGSize(280, 6));
    axis->setSize(CGSize(280, 6));
    axis->setCenter(CGPoint(160, 400)); // from x 20 to 300, y 397 to 403
    stage->addSubItem(axis);
    axis->pushLevel();
    axis->pushLevel(); // bar to x 20 + 112

    auto delegate = std::make_shared<RecordingDelegate>();
    FRInteractiveCheck check;
    check.setStage(stage);
    check.setDelegate(delegate);
    // x 128 is 28 from the first portrait's centre but 18 from the second's, so only the second is
    // hit. On the axis, slots are 56 apart from x 20: 168 is slot 3, which answers though the bar
    // ends at 112, while 84 lies on the bar halfway between slots 1 and 2 and answers nothing.
    struct Case {
        const char* name;
        CGPoint tap;
        std::shared_ptr<FRPortrait> portrait;
        int node;
    } cases[] = {
        {"overlap: the one added first wins, whatever the depth; a faded one is skipped", CGPoint(105, 100), first, -1},
        {"only the later portrait", CGPoint(128, 100), second, -1},
        {"the home node", CGPoint(20, 400), nullptr, 0},
        {"the third node slot", CGPoint(20 + 168, 400), nullptr, 3},
        {"the bar between nodes", CGPoint(20 + 84, 400), nullptr, -1},
        {"the map", CGPoint(250, 250), nullptr, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        delegate->log.clear();
        delegate->nodes.clear();
        check.onTap(c.tap);
        if (c.portrait) {
            // Stops the test here if nothing was logged, since the next line reads element 0.
            ASSERT_EQ(delegate->log.size(), 1u);
            EXPECT_EQ(delegate->log[0], c.portrait);
        } else {
            EXPECT_TRUE(delegate->log.empty());
        }
        EXPECT_EQ(delegate->nodes, c.node >= 0 ? std::vector<int>{c.node} : std::vector<int>{});
    }
    // A delegate that is gone gets nothing, and the walk stops.
    delegate.reset();
    // No list is left to inspect, so the check is that the call returns without touching the
    // destroyed delegate. This needs the checker not to keep the delegate alive itself.
    check.onTap(CGPoint(105, 100));
}

TEST_F(ItemTest, RemovingChildrenKeepsListAndLayersApart)
{
    auto a = addPortrait("a", CGPoint());
    auto b = addPortrait("b", CGPoint());
    // A child whose layer has left the parent is still taken out of the list.
    a->layer()->removeFromSuperlayer();
    // Removal must go by the child list and not by the layer's parent, which is already gone; b
    // then moves up to index 0.
    stage->removeSubItem(a);
    EXPECT_EQ(stage->getAllSubItemCount(), 1u);
    EXPECT_EQ(stage->getSubItemAtIndex(0), b);
    // A sublayer of no child goes with removeAllSubItems.
    stage->layer()->addSublayer(CATreeLayer::layer());
    stage->removeAllSubItems();
    EXPECT_EQ(stage->getAllSubItemCount(), 0u);
    EXPECT_TRUE(stage->layer()->sublayers().empty());
}

} // namespace
