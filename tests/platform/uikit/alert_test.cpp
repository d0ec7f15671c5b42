// Alerts and action sheets: UIKit's button index rules, delegate and signal answers, dismissal.
#include "uikit_fixture.h"

#include <functional>

namespace {

// One row of the index table: the constructor's arguments, the titles added afterwards, and what
// the sheet must then report. A null QString for the cancel or destructive title means no such
// button, and its expected index is -1.
struct SheetCase {
    const char* name;
    QString cancel;
    QString destructive;
    QStringList others;
    QStringList added;
    QStringList expectedTitles; // by index
    NSInteger cancelIndex;
    NSInteger destructiveIndex;
    NSInteger firstOther;
};

// The constructor numbers the destructive button first, then the others, then cancel. Titles added
// later take the next free indexes and move nothing: with "a", cancel and a later "b" the indexes
// are 0, 1 and 2, so the cancel index stays 1.
TEST_F(UIKitTest, ActionSheetIndexesDestructiveFirstOthersThenCancel)
{
    // In the last row a button gets the cancel title through addButtonWithTitle. The title alone
    // does not make it the cancel button, so the cancel index stays -1.
    const SheetCase cases[] = {
        {"all three kinds", "取消", "删除", {"a", "b"}, {}, {"删除", "a", "b", "取消"}, 3, 0, 1},
        {"no destructive", "取消", QString(), {"a", "b", "c"}, {}, {"a", "b", "c", "取消"}, 3, -1, 0},
        {"no cancel", QString(), "删除", {"a"}, {}, {"删除", "a"}, -1, 0, 1},
        {"buttons added after", "取消", QString(), {"a"}, {"b"}, {"a", "取消", "b"}, 1, -1, 0},
        {"cancel added last by hand", QString(), QString(), {}, {"a", "b", "取消"}, {"a", "b", "取消"}, -1, -1, 0},
    };
    for (const SheetCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The sheet is never shown, so this covers the index bookkeeping alone.
        UIActionSheet sheet("title", nullptr, c.cancel, c.destructive, c.others);
        for (const QString& t : c.added)
            sheet.addButtonWithTitle(t);
        // Stops here on a wrong count, so the loop below asks only for indexes the sheet has.
        ASSERT_EQ(sheet.numberOfButtons(), c.expectedTitles.size());
        for (int i = 0; i < c.expectedTitles.size(); ++i)
            EXPECT_EQ(sheet.buttonTitleAtIndex(i), c.expectedTitles[i]);
        EXPECT_EQ(sheet.cancelButtonIndex(), c.cancelIndex);
        EXPECT_EQ(sheet.destructiveButtonIndex(), c.destructiveIndex);
        EXPECT_EQ(sheet.firstOtherButtonIndex(), c.firstOther);
    }
}

// Delegate for sheets and alerts alike. The callbacks share one log, so a test can check their
// order as well as the index they were given.
class SheetAnswers : public QObject, public UIActionSheetDelegate, public UIAlertViewDelegate {
public:
    QStringList log;
    void actionSheetClickedButtonAtIndex(UIActionSheet*, NSInteger i) override { log.append(QString("clicked %1").arg(i)); }
    void actionSheetDidDismissWithButtonIndex(UIActionSheet*, NSInteger i) override { log.append(QString("dismissed %1").arg(i)); }
    void alertViewClickedButtonAtIndex(UIAlertView*, NSInteger i) override { log.append(QString("alert %1").arg(i)); }
};

TEST_F(UIKitTest, TappingASheetButtonTellsDelegateAndSignalThenDismisses)
{
    UIWindow window;
    window.makeKeyAndVisible();
    SheetAnswers answers;
    auto* sheet = new UIActionSheet(QString(), &answers, "取消", QString(), {"分享到微信朋友圈", "分享给微信好友"});
    // The two others take 0 and 1, so the constructor already put cancel at 2. Naming that index
    // again must not change the titles shown.
    sheet->setCancelButtonIndex(2);
    // No button has index -1, so a signal that never came cannot pass for a tap on button 0.
    NSInteger fromSignal = -1;
    QObject::connect(sheet, &UIActionSheet::clickedButtonAtIndex, [&](NSInteger i) { fromSignal = i; });
    sheet->showInView(&window);
    ASSERT_EQ(UIActionSheet::visibleSheets().size(), 1);
    EXPECT_EQ(sheet->shownButtonTitles(), (QStringList{"分享到微信朋友圈", "分享给微信好友", "取消"}));
    auto buttons = sheet->findChildren<UIButton*>();
    // A button's tag holds its index, so the lookup does not depend on the order in which
    // findChildren returns the buttons.
    auto it = std::find_if(buttons.begin(), buttons.end(), [](UIButton* b) { return b->tag() == 1; });
    ASSERT_NE(it, buttons.end());
    (*it)->sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_EQ(fromSignal, 1);
    // The click is reported before the dismissal, both with the same index. The clock is not
    // advanced, so the whole answer must come within the tap itself.
    EXPECT_EQ(answers.log, (QStringList{"clicked 1", "dismissed 1"}));
    EXPECT_TRUE(UIActionSheet::visibleSheets().isEmpty());
}

TEST_F(UIKitTest, AlertCancelIsIndexZeroAndADeadDelegateIsNotCalled)
{
    UIWindow window;
    window.makeKeyAndVisible();
    auto* answers = new SheetAnswers;
    auto* alert = new UIAlertView("t", "m", answers, "确定", {"重试"});
    // An alert counts its cancel button first, unlike a sheet, where it follows the others.
    EXPECT_EQ(alert->cancelButtonIndex(), 0);
    EXPECT_EQ(alert->firstOtherButtonIndex(), 1);
    alert->show();
    EXPECT_EQ(UIAlertView::visibleAlerts().size(), 1);
    delete answers;
    alert->tapButtonAtIndex(1); // must not reach the destroyed delegate
    // Losing the delegate must not keep the alert on screen.
    EXPECT_TRUE(UIAlertView::visibleAlerts().isEmpty());
}

// The application's tint reaches every button of alerts and sheets (but the destructive one), system buttons and
// segmented controls without a tint of their own; one set on a control stays.
TEST_F(UIKitTest, AlertSheetAndControlButtonsTakeTheApplicationsTint)
{
    // The tint is shared by the whole application, so the former one is kept here and put back at
    // the end.
    const UIColor systemTint = UIApplication::tintColor();
    const UIColor appTint = UIColor::fromRgb(184, 78, 0);
    UIApplication::setTintColor(appTint);
    UIWindow window;
    window.makeKeyAndVisible();
    auto* alert = new UIAlertView("t", "m", nullptr, "确定", {"重试"});
    alert->show();
    auto* sheet = new UIActionSheet(QString(), nullptr, "取消", "删除", {"分享"});
    sheet->showInView(&window);
    // Finds a button by its normal title at any depth inside the box, or returns null when there
    // is none.
    const auto titled = [](QObject* box, const QString& title) -> UIButton* {
        for (UIButton* b : box->findChildren<UIButton*>())
            if (b->titleForState(UIControlStateNormal) == title)
                return b;
        return nullptr;
    };
    for (auto [box, title] : {std::pair<QObject*, QString>{alert, "确定"}, {alert, "重试"}, {sheet, "分享"}, {sheet, "取消"}}) {
        SCOPED_TRACE(title.toStdString());
        UIButton* b = titled(box, title);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(QColor(b->titleColorForState(UIControlStateNormal)), QColor(appTint));
    }
    ASSERT_NE(titled(sheet, "删除"), nullptr);
    // Checks only that the destructive button keeps a colour different from the tint, not which
    // colour it is.
    EXPECT_NE(QColor(titled(sheet, "删除")->titleColorForState(UIControlStateNormal)), QColor(appTint));
    std::unique_ptr<UIButton> system(UIButton::buttonWithType(UIButtonTypeSystem));
    EXPECT_EQ(QColor(system->titleColorForState(UIControlStateNormal)), QColor(appTint));
    UISegmentedControl plain({"a", "b"});
    EXPECT_EQ(QColor(plain.tintColor()), QColor(appTint));
    UISegmentedControl own({"a", "b"});
    own.setTintColor(UIColor::blackColor());
    EXPECT_EQ(QColor(own.tintColor()), QColor(Qt::black));
    // Both boxes are still up. They are taken down because other tests count the visible alerts
    // and sheets.
    alert->dismissWithClickedButtonIndex(0, false);
    sheet->dismissWithClickedButtonIndex(sheet->cancelButtonIndex(), false);
    UIApplication::setTintColor(systemTint);
}

// Every two neighbouring buttons of a sheet or an alert stand apart by a whole point on the widget grid (the line
// between them), whatever the title's height: half a point rounded to a point after one button and to none after
// the next, so every other line was lost.
TEST_F(UIKitTest, EveryButtonOfASheetOrAlertIsPartedFromTheNextByALine)
{
    UIWindow window;
    window.makeKeyAndVisible();
    const QStringList five = {"查看资料", "解除亲友关系", "视频通话", "语音通话", "举报"};
    const auto sheet = [&](const QString& title, const QString& destructive) {
        auto* s = new UIActionSheet(title, nullptr, "取消", destructive, five);
        s->showInView(&window);
        return static_cast<UIButtonSheetBase*>(s);
    };
    const auto alert = [](const QString& message, const QStringList& others) {
        auto* a = new UIAlertView("提示", message, nullptr, "取消", others);
        a->show();
        return static_cast<UIButtonSheetBase*>(a);
    };
    // Each row builds its box only when show is called, so a box is dismissed before the next
    // appears. With a title, the five others leave 4 gaps; a destructive button makes six in that
    // box and 5 gaps.
    const struct {
        const char* name;
        std::function<UIButtonSheetBase*()> show;
        bool sideBySide;
        int partedPairs; // a sheet's cancel button stands in a box of its own, 8 points below the others
    } cases[] = {
        {"sheet with a title", [&] { return sheet("选择操作", QString()); }, false, 4},
        {"sheet with a destructive button", [&] { return sheet(QString(), "删除"); }, false, 5},
        {"alert of three", [&] { return alert("网络不给力", {"重试", "设置"}); }, false, 2},
        {"alert of two", [&] { return alert("确定删除吗？", {"删除"}); }, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UIButtonSheetBase* box = c.show();
        QList<QRect> rects;
        // A button's geometry is relative to its parent, and parents can differ, so each rectangle
        // is moved into the box's coordinates before they are compared.
        for (UIButton* b : box->findChildren<UIButton*>())
            rects.append(b->geometry().translated(b->parentWidget()->mapTo(box, QPoint())));
        // Puts the buttons in the order they are seen, left to right or top to bottom, so that
        // neighbours in the list are neighbours on screen. A sheet's cancel button comes last and
        // falls outside the pairs compared.
        std::sort(rects.begin(), rects.end(),
                  [&](const QRect& a, const QRect& b) { return c.sideBySide ? a.x() < b.x() : a.y() < b.y(); });
        // The loop reads rects[i + 1], so n pairs need at least n + 1 buttons.
        ASSERT_GT(rects.size(), c.partedPairs);
        for (int i = 0; i < c.partedPairs; ++i) {
            SCOPED_TRACE(i);
            const QRect& a = rects[i];
            const QRect& b = rects[i + 1];
            // QRect's right and bottom name the last point inside, hence the extra 1. A button
            // from 0 to 43 followed by one starting at 45 gives 45 - 43 - 1 = 1.
            EXPECT_EQ(c.sideBySide ? b.left() - a.right() - 1 : b.top() - a.bottom() - 1, 1);
        }
        box->dismissWithClickedButtonIndex(0, false);
    }
}

} // namespace
