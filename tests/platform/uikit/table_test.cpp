// Tables: static rows told apart by tag with hidden rows, cell reuse while scrolling, selection and swipe to delete.
#include "uikit_fixture.h"

#include <QScroller>
#include <QTest>

namespace {

class BigTable : public UITableViewController {
public:
    NSInteger rows = 10000;
    NSInteger firstLabel = 0; // the label of row 0: a row that comes in above moves the others down
    int created = 0;
    QList<NSIndexPath> selected;
    QList<NSIndexPath> deleted;
    NSInteger tableViewNumberOfRowsInSection(UITableView*, NSInteger) override { return rows; }
    UITableViewCell* tableViewCellForRowAtIndexPath(UITableView* tv, const NSIndexPath& ip) override
    {
        UITableViewCell* cell = tv->dequeueReusableCellWithIdentifier("row");
        if (!cell) {
            cell = new UITableViewCell(UITableViewCellStyleDefault, "row");
            ++created;
        }
        cell->textLabel()->setText(QString::number(ip.row() + firstLabel));
        return cell;
    }
    CGFloat tableViewHeightForRowAtIndexPath(UITableView*, const NSIndexPath& ip) override { return ip.row() % 2 ? 44 : 60; }
    void tableViewDidSelectRowAtIndexPath(UITableView* tv, const NSIndexPath& ip) override
    {
        selected.append(ip);
        tv->deselectRowAtIndexPath(ip, true);
    }
    bool tableViewCanEditRowAtIndexPath(UITableView*, const NSIndexPath&) override { return true; }
    void tableViewCommitEditingStyle(UITableView* tv, UITableViewCellEditingStyle, const NSIndexPath& ip) override
    {
        deleted.append(ip);
        --rows;
        tv->deleteRowsAtIndexPaths({ip}, UITableViewRowAnimationFade);
    }
};

// A table whose few rows fit is still pulled past its top by a finger (a pull-down refresh of a short or empty
// list), as every table bounces; a plain scroll view whose content fits does not move.
TEST_F(UIKitTest, AShortTableIsPulledPastItsTop)
{
    UIWindow window;
    auto* vc = new BigTable;
    vc->rows = 2;
    window.setRootViewController(vc);
    window.makeKeyAndVisible();
    auto* plain = new UIScrollView(CGRect(0, 0, 100, 100));
    plain->setContentSize(CGSize(100, 50));
    window.addSubview(plain);
    for (UIScrollView* view : {static_cast<UIScrollView*>(vc->tableView()), plain}) {
        QScroller* scroller = QScroller::scroller(view);
        const QPointF from(view->width() / 2.0, view->height() / 2.0);
        scroller->handleInput(QScroller::InputPress, from, 1000);
        for (int i = 1; i <= 12; ++i)
            scroller->handleInput(QScroller::InputMove, from + QPointF(0, 200 * i / 12.0), 1000 + 16 * i);
        const bool pulled = oltest::waitUntil([view] { return view->contentOffset().y() < -20; }, 2000);
        EXPECT_EQ(pulled, view != plain) << view->metaObject()->className();
        scroller->handleInput(QScroller::InputRelease, from + QPointF(0, 200), 1000 + 16 * 13);
    }
}

TEST_F(UIKitTest, ScrollingTenThousandRowsReusesABoundedSetOfCells)
{
    UIWindow window;
    auto* vc = new BigTable;
    window.setRootViewController(vc);
    window.makeKeyAndVisible();
    UITableView* table = vc->tableView();
    table->reloadData();
    EXPECT_EQ(table->contentSize().height(), 5000 * 60 + 5000 * 44);
    const int onScreen = int(table->visibleCells().size());
    EXPECT_GT(onScreen, 8);
    EXPECT_LT(onScreen, 16);
    for (CGFloat y = 0; y < table->maximumContentOffset().y(); y += 331)
        table->setContentOffset(CGPoint(0, y));
    table->setContentOffset(table->maximumContentOffset());
    const int cellWidgets = int(table->findChildren<UITableViewCell*>().size());
    EXPECT_LE(cellWidgets, onScreen + 4) << "a pool, not one widget per row";
    EXPECT_EQ(vc->created, cellWidgets);
    const auto rows = table->indexPathsForVisibleRows();
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_EQ(rows.last(), NSIndexPath(0, 9999));
    EXPECT_EQ(table->cellForRowAtIndexPath(rows.last())->textLabel()->text(), "9999");

    table->scrollToRowAtIndexPath(NSIndexPath(0, 5000), UITableViewScrollPositionTop, false);
    EXPECT_EQ(table->indexPathsForVisibleRows().first(), NSIndexPath(0, 5000));
    EXPECT_EQ(table->contentOffset().y(), table->rectForRowAtIndexPath(NSIndexPath(0, 5000)).y());
}

// A table of ROWS rows as WINDOW's root, shown and loaded.
BigTable* shownTable(UIWindow& window, NSInteger rows)
{
    auto* vc = new BigTable;
    vc->rows = rows;
    window.setRootViewController(vc);
    window.makeKeyAndVisible();
    vc->tableView()->reloadData();
    return vc;
}

TEST_F(UIKitTest, TappingARowSelectsItAndSwipingOffersDelete)
{
    UIWindow window;
    BigTable* vc = shownTable(window, 5);
    UITableView* table = vc->tableView();
    UITableViewCell* cell = table->cellForRowAtIndexPath(NSIndexPath(0, 2));
    ASSERT_TRUE(cell);
    QTest::mouseClick(cell, Qt::LeftButton, {}, QPoint(100, 20));
    EXPECT_EQ(vc->selected, QList<NSIndexPath>{NSIndexPath(0, 2)});
    EXPECT_FALSE(table->indexPathForSelectedRow().isValid()) << "deselected by the delegate";

    QTest::mousePress(cell, Qt::LeftButton, {}, QPoint(300, 20));
    QTest::mouseMove(cell, QPoint(200, 22));
    QTest::mouseRelease(cell, Qt::LeftButton, {}, QPoint(200, 22));
    ASSERT_TRUE(cell->isShowingDeleteConfirmation());
    EXPECT_EQ(vc->selected.size(), 1) << "a swipe is no tap";
    auto* del = cell->findChild<UIButton*>();
    ASSERT_TRUE(del);
    EXPECT_EQ(del->titleForState(UIControlStateNormal), "删除");
    del->sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_EQ(vc->deleted, QList<NSIndexPath>{NSIndexPath(0, 2)});
    EXPECT_EQ(table->numberOfRowsInSection(0), 4);
}

TEST_F(UIKitTest, ASwipeInSmallStepsFromARowsLabelOffersDeleteInAListThatScrolls)
{
    // A mouse moves a few pixels at a time, and a finger lands on the row's text: the swipe still reaches the row,
    // in a list long enough to scroll; a short sideways drag is neither a tap nor a swipe.
    UIWindow window;
    BigTable* vc = shownTable(window, 40);
    UITableView* table = vc->tableView();
    ASSERT_GT(table->contentSize().height(), table->bounds().height());
    struct Case {
        const char* name;
        int row, distance;
        bool deleteShown;
    } cases[] = {{"a swipe", 2, 80, true}, {"a short drag", 4, 20, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UITableViewCell* cell = table->cellForRowAtIndexPath(NSIndexPath(0, c.row));
        ASSERT_TRUE(cell);
        QWidget* label = cell->textLabel();
        const QPoint from = label->mapFrom(cell, QPoint(300, 20));
        QTest::mousePress(label, Qt::LeftButton, {}, from);
        for (int moved = 4; moved <= c.distance; moved += 4)
            QTest::mouseMove(label, from - QPoint(moved, moved % 8 ? 1 : 0));
        QTest::mouseRelease(label, Qt::LeftButton, {}, from - QPoint(c.distance, 0));
        EXPECT_EQ(cell->isShowingDeleteConfirmation(), c.deleteShown);
        EXPECT_TRUE(vc->selected.isEmpty()) << "a drag is no tap";
    }
}

TEST_F(UIKitTest, APressThatAReloadOvertakesEndsWithoutATapOrASwipe)
{
    // The list reloads while a finger is on a row (a new conversation came in above it): the cells are taken back
    // and may show other rows now, so the press ends with nothing; neither the row under the finger before nor the
    // one its cell shows now is opened or offered for deleting.
    struct Case {
        const char* name;
        int distance; // how far left the finger goes after the reload
    } cases[] = {{"a tap", 0}, {"a swipe", 80}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UIWindow window;
        BigTable* vc = shownTable(window, 5);
        UITableView* table = vc->tableView();
        UITableViewCell* cell = table->cellForRowAtIndexPath(NSIndexPath(0, 2));
        ASSERT_TRUE(cell);
        const QPoint from(300, 20);
        QTest::mousePress(cell, Qt::LeftButton, {}, from);
        vc->firstLabel = 1;
        ++vc->rows;
        table->reloadData();
        for (int moved = 8; moved <= c.distance; moved += 8)
            QTest::mouseMove(cell, from - QPoint(moved, 0));
        QTest::mouseRelease(cell, Qt::LeftButton, {}, from - QPoint(c.distance, 0));
        EXPECT_TRUE(vc->selected.isEmpty());
        for (UITableViewCell* shown : table->visibleCells())
            EXPECT_FALSE(shown->isShowingDeleteConfirmation()) << "row " << shown->textLabel()->text().toStdString();
        EXPECT_TRUE(vc->deleted.isEmpty());
    }
}

class StaticTable : public UITableViewController {
public:
    StaticTable() : UITableViewController(UITableViewStyleGrouped)
    {
        auto make = [](NSInteger tag, const QString& text) {
            auto* c = new UITableViewCell(UITableViewCellStyleDefault, QString());
            c->setTag(tag);
            c->textLabel()->setText(text);
            return c;
        };
        setStaticSections({{"Account", {}, {make(10, "name"), make(11, "mobile"), make(12, "mail")}},
                           {{}, {}, {make(20, "logout")}}});
    }
    QList<NSInteger> tapped;
    void tableViewDidSelectRowAtIndexPath(UITableView* tv, const NSIndexPath& ip) override
    {
        tv->deselectRowAtIndexPath(ip, true);
        tapped.append(tv->cellForRowAtIndexPath(ip)->tag());
    }
};

TEST_F(UIKitTest, StaticRowsAreFoundByTagAndHiddenRowsTakeNoHeight)
{
    UIWindow window;
    auto* vc = new StaticTable;
    window.setRootViewController(vc);
    window.makeKeyAndVisible();
    UITableView* table = vc->tableView();
    ASSERT_TRUE(vc->cellWithTag(11));
    vc->cellWithTag(11)->setHidden(true);
    table->reloadData();
    EXPECT_EQ(table->rectForRowAtIndexPath(NSIndexPath(0, 1)).height(), 0);
    EXPECT_EQ(table->rectForRowAtIndexPath(NSIndexPath(0, 2)).y(), table->rectForRowAtIndexPath(NSIndexPath(0, 1)).y());
    EXPECT_EQ(table->cellForRowAtIndexPath(NSIndexPath(0, 1)), nullptr) << "a hidden row gets no place on screen";
    EXPECT_EQ(table->visibleCells().size(), 3);

    QTest::mouseClick(vc->cellWithTag(20), Qt::LeftButton, {}, QPoint(50, 20));
    EXPECT_EQ(vc->tapped, QList<NSInteger>{20});

    // Static cells are never deleted or reused when the table reloads.
    QPointer<UITableViewCell> kept(vc->cellWithTag(10));
    table->reloadData();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(kept.isNull());
    EXPECT_EQ(table->cellForRowAtIndexPath(NSIndexPath(0, 0)), kept.data());
}

} // namespace
