// The three directors on the stepped clock: their schedules, the walk's removals and moves, one finish block, and
// a released director that plays no further.
#include "relationship_fixture.h"

#include "Engine/FRDirectors.h"

#include <algorithm>
#include <cmath>

namespace {

using DirectorTest = SceneTest;

// Steps frame by frame until DONE holds (at most 10 s); returns the time it first held.
qint64 frameUntil(const std::function<bool()>& done)
{
    for (int i = 0; i < 625 && !done(); ++i)
        UIClock::advance(FRActionMgr::kFrameMs);
    return UIClock::nowMs();
}

TEST_F(DirectorTest, ShowSelfGrowsTheCentreThenFadesNeighboursInBackToBack)
{
    auto me = addPortrait("me", CGPoint(160, 200), 64, 0);
    std::vector<std::shared_ptr<FRPortrait>> ring;
    std::vector<std::shared_ptr<FRLine>> lines;
    for (const char* id : {"a", "b", "c"}) {
        ring.push_back(addPortrait(id, CGPoint(100, 100), 44, 0));
        lines.push_back(addLine("me", id, 0));
    }
    auto director = std::make_shared<FRShowSelfDirector>(stage, "me", "me");
    EXPECT_TRUE(director->isSelf());
    director->prepareForRun();
    EXPECT_TRUE(me->descLayer()->isHidden());
    int finished = 0;
    director->startWithCompleteBlock([&] { ++finished; });

    const qint64 t0 = UIClock::nowMs();
    stepTo(t0, 256);
    EXPECT_NEAR(me->size().width(), 64 * 0.512, 0.01);
    EXPECT_NEAR(me->alpha(), 0.512, 0.001);
    EXPECT_TRUE(me->descLayer()->isHidden());

    const qint64 t2 = frameUntil([&] { return director->secondStep().isRunning(); });
    EXPECT_EQ(me->size(), CGSize(64, 64));
    EXPECT_FALSE(me->descLayer()->isHidden());
    // The second step's clock starts at its first frame; portraits and lines appear at 0, 0.1 and 0.2 s.
    struct Row {
        qint64 atMs;
        double alpha[3];
    } rows[] = {{48, {0.48, 0, 0}}, {160, {1, 0.6, 0}}, {256, {1, 1, 0.56}}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.atMs);
        stepTo(t2, r.atMs);
        for (std::size_t k = 0; k < 3; ++k) {
            EXPECT_NEAR(ring[k]->alpha(), r.alpha[k], 0.001) << "portrait " << k;
            EXPECT_NEAR(lines[k]->alpha(), r.alpha[k], 0.001) << "line " << k;
        }
        EXPECT_EQ(finished, 0);
    }
    // The step lasts 0.3 s: it ends in the first frame after.
    stepTo(t2, 304);
    EXPECT_EQ(finished, 1);
    UIClock::advance(2000);
    EXPECT_EQ(finished, 1);
}

TEST_F(DirectorTest, ShowSelfEdgeCases)
{
    // Only the centre: the second step is empty and the finish block follows its first frame.
    auto me = addPortrait("me", CGPoint(160, 200), 64, 0);
    auto only = std::make_shared<FRShowSelfDirector>(stage, "me", "other");
    EXPECT_FALSE(only->isSelf());
    only->prepareForRun();
    int finished = 0;
    only->startWithCompleteBlock([&] { ++finished; });
    frameUntil([&] { return finished > 0; });
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(only->secondStep().actionList().empty());

    // A user no portrait carries: nothing of the centre is touched, and the director still finishes.
    me->showDesc(false);
    auto nobody = std::make_shared<FRShowSelfDirector>(stage, "nobody", "me");
    nobody->prepareForRun();
    nobody->startWithCompleteBlock([&] { ++finished; });
    frameUntil([&] { return finished > 1; });
    EXPECT_EQ(finished, 2);
    EXPECT_TRUE(me->descLayer()->isHidden());
}

TEST_F(DirectorTest, LoadingSlidesTheTilesAndSettlesAtNaturalSize)
{
    // Tiles twice as wide as high: in the window (236 high) they are 472 wide.
    std::shared_ptr<FRBackground> tiles[4];
    for (int k = 0; k < 4; ++k)
        tiles[k] = addTile(k, CGSize(800, 400));
    auto grid = addTile(-1, CGSize(320, 480), true);
    grid->setAlpha(0);
    auto mask = std::make_shared<FRLoadingMask>(stage->layer(), CGSize(320, 480));
    mask->setSize(CGSize(320, 480));
    mask->setCenter(CGPoint(160, 240));
    stage->addSubItem(mask);

    auto director = std::make_shared<FRLoadingDirector>(stage, CGRect(0, 0, 320, 480));
    director->prepareForRun();
    EXPECT_EQ(tiles[0]->size(), CGSize(472, 236));
    EXPECT_EQ(tiles[0]->center(), CGPoint(160 - 118 + 236, 240));
    EXPECT_EQ(tiles[2]->center(), CGPoint(160 + 118 - 236, 240));
    ASSERT_EQ(director->secondStep().actionList().size(), 2u);
    for (const FRActionPtr& a : director->secondStep().actionList())
        EXPECT_FLOAT_EQ(a->duration(), 0.175f);

    int finished = 0;
    director->startWithCompleteBlock([&] { ++finished; });
    frameUntil([&] { return director->getNumberValue() == 2; });
    frameUntil([&] { return director->secondStep().isRunning(); });
    EXPECT_EQ(tiles[1]->alpha(), 0);
    EXPECT_EQ(tiles[3]->alpha(), 0);
    frameUntil([&] { return director->thirdStep().isRunning(); });
    EXPECT_EQ(tiles[0]->center(), CGPoint(160, 240));
    EXPECT_EQ(tiles[0]->alpha(), 0);
    frameUntil([&] { return finished > 0; });
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(tiles[2]->center(), CGPoint(160, 240));
    EXPECT_NEAR(tiles[2]->size().width(), 800, 1e-3);
    EXPECT_NEAR(tiles[2]->size().height(), 400, 1e-3);
    EXPECT_EQ(grid->alpha(), 1);
    EXPECT_EQ(mask->alpha(), 0);
    UIClock::advance(3000);
    EXPECT_EQ(finished, 1);
}

// The centre "me" with neighbours "b" (straight above) and "c"; the circle of "b" waits on the stage.
class WalkTest : public SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        for (int k = 0; k < 4; ++k)
            tiles.push_back(addTile(k, CGSize(400, 600)));
        me = addPortrait("me", CGPoint(160, 200), 64);
        b = addPortrait("b", CGPoint(160, 67));
        c = addPortrait("c", CGPoint(275, 133));
        lineB = addLine("me", "b");
        lineC = addLine("c", "me");
        for (const char* id : {"b1", "b2"}) {
            auto p = addPortrait(id, CGPoint(50, 50), 44, 0);
            p->setForNextStage(true);
            next.push_back(p);
            auto l = addLine("b", id, 0);
            l->setForNextStage(true);
            nextLines.push_back(l);
        }
    }
    bool onStage(const FRItemPtr& item) const
    {
        const auto& all = stage->subItems();
        return std::find(all.begin(), all.end(), item) != all.end();
    }
    std::vector<std::shared_ptr<FRBackground>> tiles;
    std::shared_ptr<FRPortrait> me, b, c;
    std::shared_ptr<FRLine> lineB, lineC;
    std::vector<std::shared_ptr<FRPortrait>> next;
    std::vector<std::shared_ptr<FRLine>> nextLines;
};

TEST_F(WalkTest, TheNeighbourBecomesTheCentreAndItsCircleFadesIn)
{
    auto director = std::make_shared<FRToNeighborDirector>(stage, b, me);
    director->prepareForRun();
    EXPECT_NEAR(director->lineOffset().width(), 0, 1e-9);
    EXPECT_NEAR(director->lineOffset().height(), -10, 1e-9);
    int finished = 0;
    const qint64 t1 = UIClock::nowMs();
    director->startWithCompleteBlock([&] { ++finished; });

    // Step 1 fades out the rest of the old circle, then removes it.
    stepTo(t1, 208);
    EXPECT_NEAR(c->alpha(), 0.48, 0.001);
    EXPECT_NEAR(lineC->alpha(), 0.48, 0.001);
    EXPECT_EQ(b->alpha(), 1);
    EXPECT_EQ(lineB->alpha(), 1);
    frameUntil([&] { return director->secondStep().isRunning(); });
    EXPECT_FALSE(onStage(c));
    EXPECT_FALSE(onStage(lineC));
    EXPECT_TRUE(onStage(b) && onStage(me) && onStage(lineB) && onStage(next[0]) && onStage(nextLines[1]));

    // Step 2 swaps the pair's places and sizes and moves the line and the map 10 points further.
    frameUntil([&] { return director->thirdStep().isRunning(); });
    EXPECT_EQ(b->center(), CGPoint(160, 200));
    EXPECT_NEAR(b->size().width(), 64, 1e-3);
    EXPECT_EQ(me->center(), CGPoint(160, 333));
    EXPECT_NEAR(me->size().width(), 44, 1e-3);
    EXPECT_EQ(lineB->center(), CGPoint(0, 143));
    EXPECT_EQ(tiles[3]->center(), CGPoint(0, 143));
    EXPECT_EQ(next[0]->alpha(), 0);

    // Step 3: the next circle's portraits and lines appear back to back, then the marks are cleared.
    frameUntil([&] { return finished > 0; });
    EXPECT_EQ(finished, 1);
    for (std::size_t k = 0; k < next.size(); ++k) {
        EXPECT_EQ(next[k]->alpha(), 1);
        EXPECT_EQ(nextLines[k]->alpha(), 1);
        EXPECT_FALSE(next[k]->forNextStage());
        EXPECT_FALSE(nextLines[k]->forNextStage());
    }
    UIClock::advance(3000);
    EXPECT_EQ(finished, 1);
}

TEST_F(WalkTest, AReleasedDirectorSkipsTheRest)
{
    auto director = std::make_shared<FRToNeighborDirector>(stage, b, me);
    director->prepareForRun();
    int finished = 0;
    director->startWithCompleteBlock([&] { ++finished; });
    UIClock::advance(100);
    director.reset();
    UIClock::advance(5000);
    EXPECT_EQ(finished, 0);
    // No removal after the first step: the old circle is still there, where step 1 left it.
    EXPECT_TRUE(onStage(c));
    EXPECT_EQ(b->center(), CGPoint(160, 67));
}

TEST_F(WalkTest, PortraitsOnOneSpotMoveTheLineByNoOffset)
{
    b->setCenter(me->center());
    auto director = std::make_shared<FRToNeighborDirector>(stage, b, me);
    director->prepareForRun();
    // It used to divide by the distance between them, giving undefined numbers.
    EXPECT_EQ(director->lineOffset(), CGSizeZero);
    int finished = 0;
    director->startWithCompleteBlock([&] { ++finished; });
    frameUntil([&] { return finished > 0; });
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(lineB->center(), CGPoint(0, 0));
    EXPECT_TRUE(std::isfinite(tiles[0]->center().x()) && std::isfinite(tiles[0]->center().y()));

    // show: the end state at once, on a fresh walk.
    auto again = std::make_shared<FRToNeighborDirector>(stage, me, b);
    again->prepareForRun();
    again->show();
    EXPECT_EQ(finished, 1);
}

} // namespace
