#pragma once
// Shared pieces of the scene engine's tests: the stepped clock, a stage with items carrying user data, and frame
// stepping in exact milliseconds.
#include "Engine/FRActions.h"
#include "Engine/FRItems.h"

#include "uikit/UIClock.h"

#include <gtest/gtest.h>

class SceneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UIClock::setFake(true);
        stage = std::make_shared<FRStage>(nullptr, CGSize(320, 480));
        stage->setSize(CGSize(320, 480));
        stage->setCenter(CGPoint(160, 240));
    }
    void TearDown() override
    {
        stage.reset();
        UIClock::setFake(false);
        FRRender::setScale(0);
    }

    // A portrait of USER added to the stage.
    std::shared_ptr<FRPortrait> addPortrait(const QString& user, const CGPoint& c, CGFloat side = 44, qreal alpha = 1)
    {
        auto p = std::make_shared<FRPortrait>(stage->layer(), CGSize(side, side));
        auto data = std::make_shared<FRUserData_Portrait>();
        data->userID = user;
        p->setUserData(data);
        p->setSize(CGSize(side, side));
        p->setCenter(c);
        p->setAlpha(alpha);
        stage->addSubItem(p);
        return p;
    }
    std::shared_ptr<FRLine> addLine(const QString& from, const QString& to, qreal alpha = 1)
    {
        auto l = std::make_shared<FRLine>(stage->layer(), CGSize(10, 10));
        auto data = std::make_shared<FRUserData_Line>();
        data->fromUserID = from;
        data->toUserID = to;
        l->setUserData(data);
        l->setSize(CGSize(10, 10));
        l->setAlpha(alpha);
        stage->addSubItem(l);
        return l;
    }
    std::shared_ptr<FRBackground> addTile(int index, const CGSize& size, bool grid = false)
    {
        std::shared_ptr<FRBackground> t = grid ? std::make_shared<FRBackgroundGrid>(stage->layer(), size)
                                               : std::make_shared<FRBackground>(stage->layer(), size);
        auto data = std::make_shared<FRUserData_Background>();
        data->index = index;
        data->isGrid = grid;
        t->setUserData(data);
        t->setSize(size);
        stage->addSubItem(t);
        return t;
    }

    // Moves the clock to MS after the first frame of a manager started at the current time (its first frame comes
    // one frame period after the start).
    static void stepTo(qint64 startedAt, qint64 ms)
    {
        const qint64 target = startedAt + FRActionMgr::kFrameMs + ms;
        UIClock::advance(target - UIClock::nowMs());
    }

    std::shared_ptr<FRStage> stage;
};
