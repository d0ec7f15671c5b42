#pragma once
// Driving the relationship screen as a person does, for its app and end-to-end tests: taps on the map where a
// portrait is seen, taps on the menu's entries, and the running director played to its end on the stepped layer
// clock (the tests set UIClock fake).
#include "ui_driving.h"
#include "ol_test_wait.h"

#include "Relationship/RelationshipMenuVC.h"
#include "Relationship/RelationshipViewController.h"

#include <gtest/gtest.h>

namespace graphtest {

struct GraphDriver {
    RelationshipViewController* screen = nullptr;

    // Plays the running director to its end, frame by frame.
    void settle() const
    {
        for (int i = 0; i < 1000 && screen->doingAnyAnimation(); ++i)
            UIClock::advance(16);
        ASSERT_FALSE(screen->doingAnyAnimation());
        oltest::drainEvents();
    }
    // The visible portraits (special entries included) of a user.
    QList<std::shared_ptr<FRPortrait>> shown(const QString& id) const
    {
        QList<std::shared_ptr<FRPortrait>> out;
        for (const auto& p : screen->portraitsOf(id))
            if (p->alpha() > 0.1)
                out.append(p);
        return out;
    }
    // Waits until ID stands on the map at rest: a ring rebuilt by a list change that came late is played to its end.
    bool waitShown(const QString& id, int ms = 20000) const
    {
        return oltest::waitUntil([&] {
            if (screen->doingAnyAnimation())
                UIClock::advance(16);
            return !screen->doingAnyAnimation() && !shown(id).isEmpty();
        }, ms);
    }
    // A tap on the map at the portrait of ID.
    void tapPortrait(const QString& id) const
    {
        const auto found = shown(id);
        ASSERT_FALSE(found.isEmpty()) << id.toStdString() << " is not on the map";
        const CGPoint c = found.first()->center();
        uitest::tap(screen->viewContainer(), QPoint(qRound(c.x()), qRound(c.y())));
        oltest::drainEvents();
    }
    bool menuShown() const
    {
        return screen->menuVC() && screen->menuVC()->isViewLoaded() && screen->menuVC()->view()->isVisible();
    }
    void tapMenu(RelationshipMenuVC::Entry e) const
    {
        ASSERT_TRUE(menuShown());
        uitest::tap(screen->menuVC()->button(e));
        oltest::drainEvents();
    }
};

} // namespace graphtest
