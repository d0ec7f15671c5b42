#pragma once
// The suite ContestScreensE2E, one part in each file of this folder: A is this process, signed up on its own
// devserver (the same one for every part), with the signed-in home screen on an offscreen window; B, where a part
// needs one, an olcore child. The fixture is one class for every file, as a suite's cases share their fixture.
#include "olcore_child.h"
#include "screens_window.h"
#include "ui_driving.h"

#include "BabyShow/Contest/BabyShowVC.h"
#include "BabyShow/Contest/PresentationCellView.h"
#include "Manager/Model/OLAccount.h"
#include "Manager/OLAccountManager.h"
#include "uikit/UIToastView.h"

#include <QDateTime>
#include <QPointer>
#include <algorithm>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qstring_print.h"

namespace contestscreens {

inline constexpr const char* kSalt = "contest screens salt";

inline QString freshMobile()
{
    static qint64 n = QDateTime::currentMSecsSinceEpoch() % 10000000;
    return QStringLiteral("139%1").arg(++n * 17 % 100000000, 8, 10, QChar(u'0'));
}

struct Local : oltest::SignedUpLocal {
    Local() : SignedUpLocal(kSalt, "ol-contest-screens", freshMobile(), QStringLiteral("secret12")) {}
};

inline Local& local() { return oltest::suiteLocal<Local>(); }

} // namespace contestscreens

class ContestScreensE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(contestscreens::local().ready) << contestscreens::local().server.errorLog();
        ASSERT_TRUE(screens.openHome(CGRect(0, 0, 375, 667)));
    }
    void TearDown() override { screens.close(); }
    BabyShowVC* openBabyShow()
    {
        auto* show = qobject_cast<BabyShowVC*>(UIStoryboard::storyboardWithName(QStringLiteral("ChildrenPresentation"))
                                                   ->instantiateViewControllerWithIdentifier(QStringLiteral("BabyShowVC")));
        if (show && screens.nav)
            screens.nav->pushViewController(show, false);
        screens.window->layoutTreeIfNeeded();
        return show;
    }
    // The cell of the entry with that object id in the list, scrolled into view.
    PresentationCellView* cellOf(PhotoListVC* list, const QString& objectId)
    {
        for (int row = 0; row < list->shareList().size(); ++row) {
            if (list->shareList().at(row)->objectId() != objectId)
                continue;
            const NSIndexPath index = NSIndexPath::indexPathForItem(row, 0);
            list->collectionView()->scrollToItemAtIndexPath(index, UICollectionViewScrollPositionCenteredVertically, false);
            screens.window->layoutTreeIfNeeded();
            return qobject_cast<PresentationCellView*>(list->collectionView()->cellForItemAtIndexPath(index));
        }
        return nullptr;
    }
    // A toast of that text on the screen's view.
    static bool toastShows(UIView* view, const QString& text)
    {
        return oltest::waitUntil([&] {
            const QList<UIToastView*> toasts = UIToastView::toastsIn(view);
            return std::any_of(toasts.begin(), toasts.end(), [&](const UIToastView* t) { return t->text() == text; });
        }, 20000);
    }
    static void dismissToasts(UIView* view)
    {
        for (UIToastView* t : UIToastView::toastsIn(view)) {
            t->removeFromSuperview();
            t->deleteLater();
        }
    }
    // B's total for its entry as B's core reads it from the service in the baby-show list CHANNEL, one B has not
    // loaded before (a refresh keeps the records a channel already holds), until the counts that follow the page
    // show EXPECTED or the time is up; the last total read.
    static int totalSeenBy(oltest::OlcoreChild& b, const std::string& objectId, int channel, int expected)
    {
        int seen = -1;
        oltest::waitUntil([&] {
            const std::size_t mark = b.out().size();
            b.command("contest list 4 " + std::to_string(channel));
            b.waitLine("contest list", 30000, mark);
            b.waitLine("event contest.common", 5000, mark);
            const std::size_t shown = b.out().size();
            b.command("contest show 4 " + std::to_string(channel));
            const std::vector<std::string> groups = b.waitLine("contest record \\d+ " + objectId + " \\d+ (\\d+)", 30000, shown);
            seen = groups.size() < 2 ? -1 : std::stoi(groups[1]);
            return seen == expected;
        }, 30000);
        return seen;
    }

    oltest::ScreensWindow screens;
};

