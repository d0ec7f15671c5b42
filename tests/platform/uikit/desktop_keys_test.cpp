// The desktop's keys and window: Return and Escape answer the newest alert or sheet (never the field under it),
// Escape leaves a pushed screen through its bar's back button, Shift+Return breaks a text view's line, and a
// resized window lays out what fills it again.
#include "uikit_fixture.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QTest>

namespace {

// A key as the window system delivers it: to the focused widget, else the active window.
void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // Delivers pending show, activation and focus events first, since the target below is read
    // from Qt's focus state at that moment.
    QCoreApplication::processEvents();
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
    // A fatal assertion leaves only this helper: the calling test records the failure and runs on
    // without the key having been sent.
    ASSERT_NE(target, nullptr);
    QTest::keyClick(target, key, modifiers);
}

// Counts how often a field asks whether it should return, so a test can tell a Return that reached
// the field from one taken elsewhere.
class ReturnCounter : public UITextFieldDelegate {
public:
    int returns = 0;
    bool textFieldShouldReturn(UITextField*) override
    {
        ++returns;
        return true;
    }
};

TEST_F(UIKitTest, ReturnAndEscapePressTheNewestSheetsButtonsNotTheFieldUnderIt)
{
    // Indices follow the button order. An alert's cancel button is 0 and the others follow from 1,
    // or from 0 when there is no cancel button. A sheet counts the others first, so with two of
    // them its cancel is 2. Escape on a sheet without a cancel button is expected to report -1.
    struct Case {
        const char* name;
        bool sheet;
        QString cancel;
        QStringList others;
        Qt::Key key;
        NSInteger clicked; // -2: nothing clicked and the sheet stays
    };
    const Case cases[] = {
        {"alert, Return confirms", false, "取消", {"确定"}, Qt::Key_Return, 1},
        {"alert, keypad Enter confirms", false, "取消", {"确定"}, Qt::Key_Enter, 1},
        {"alert, Escape cancels", false, "取消", {"确定"}, Qt::Key_Escape, 0},
        {"alert of one button, Return", false, "知道了", {}, Qt::Key_Return, 0},
        {"alert of one button, Escape", false, "知道了", {}, Qt::Key_Escape, 0},
        {"alert without cancel, Escape", false, QString(), {"确定"}, Qt::Key_Escape, 0},
        {"alert of two without cancel, Escape", false, QString(), {"是", "否"}, Qt::Key_Escape, -2},
        {"sheet, Return", true, "取消", {"拍照", "相册"}, Qt::Key_Return, -2},
        {"sheet, Escape cancels", true, "取消", {"拍照", "相册"}, Qt::Key_Escape, 2},
        {"sheet without cancel, Escape", true, QString(), {"拍照"}, Qt::Key_Escape, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UIWindow window(CGRect(0, 0, 375, 667));
        window.makeKeyAndVisible();
        ReturnCounter fieldAnswers;
        auto* field = new UITextField(CGRect(10, 100, 200, 30));
        field->setDelegate(&fieldAnswers);
        window.addSubview(field);
        // The field takes the focus before the sheet is shown, so a key that slipped past the
        // sheet would be counted in fieldAnswers.
        field->becomeFirstResponder();
        UIButtonSheetBase* sheet = nullptr;
        if (c.sheet) {
            auto* s = new UIActionSheet(QString(), nullptr, c.cancel, QString(), c.others);
            s->showInView(&window);
            sheet = s;
        } else {
            auto* a = new UIAlertView(QString(), "m", nullptr, c.cancel, c.others);
            a->show();
            sheet = a;
        }
        // The key may close the sheet and get it deleted; QPointer then turns null, whereas the
        // raw pointer would dangle at the visibility check below.
        QPointer<UIButtonSheetBase> guard(sheet);
        NSInteger clicked = -2;
        bool dismissed = false;
        QObject::connect(sheet, &UIButtonSheetBase::clickedButtonAtIndex, [&](NSInteger i) { clicked = i; });
        // Keeps the index of a dismissal that had no click before it, such as the -1 case. A click
        // that came first keeps its own index, because clicked is then no longer -2.
        QObject::connect(sheet, &UIButtonSheetBase::didDismissWithButtonIndex, [&](NSInteger i) {
            dismissed = true;
            if (clicked == -2)
                clicked = i;
        });
        press(c.key);
        EXPECT_EQ(clicked, c.clicked);
        EXPECT_EQ(dismissed, c.clicked != -2);
        EXPECT_EQ(fieldAnswers.returns, 0) << "the field under the sheet gets no Return";
        // Cases expecting -2 leave the sheet up. It has to go before the next Return, which would
        // otherwise be the sheet's to answer and not the field's.
        if (guard && guard->isVisible())
            guard->dismissWithClickedButtonIndex(0, false);
        press(Qt::Key_Return);
        EXPECT_EQ(fieldAnswers.returns, 1) << "with the sheet gone the field has its Return again";
        // Runs deletions queued with deleteLater now, while the window and the locals captured by
        // the lambdas still exist, so nothing from this case lingers into the next one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(UIKitTest, TheNewestOfTwoAlertsTakesTheKeysFirst)
{
    UIWindow window(CGRect(0, 0, 375, 667));
    window.makeKeyAndVisible();
    auto* first = new UIAlertView(QString(), "first", nullptr, "取消", {"确定"});
    auto* second = new UIAlertView(QString(), "second", nullptr, "取消", {"确定"});
    first->show();
    second->show();
    // One log for both alerts records the order as well as the index: Escape gives "second 0", and
    // once that alert is gone Return gives "first 1".
    QStringList log;
    QObject::connect(first, &UIAlertView::clickedButtonAtIndex, [&](NSInteger i) { log << QString("first %1").arg(i); });
    QObject::connect(second, &UIAlertView::clickedButtonAtIndex, [&](NSInteger i) { log << QString("second %1").arg(i); });
    press(Qt::Key_Escape);
    press(Qt::Key_Return);
    EXPECT_EQ(log, (QStringList{"second 0", "first 1"}));
    EXPECT_TRUE(UIAlertView::visibleAlerts().isEmpty());
}

TEST_F(UIKitTest, EscapeLeavesAPushedScreenThroughTheBackButtonOnTop)
{
    UIWindow window(CGRect(0, 0, 375, 667));
    auto* root = new UIViewController;
    root->setTitle("根");
    auto* nav = new UINavigationController(root);
    window.setRootViewController(nav);
    window.makeKeyAndVisible();
    press(Qt::Key_Escape);
    EXPECT_EQ(nav->topViewController(), root) << "the first screen stays";

    auto* pushed = new UIViewController;
    nav->pushViewController(pushed, false);
    auto* field = new UITextField(CGRect(10, 100, 200, 30));
    pushed->view()->addSubview(field);
    window.layoutTreeIfNeeded();
    // With the focus in a text field of the pushed screen, Escape starts at that field and must
    // still reach the bar's back button.
    field->becomeFirstResponder();
    press(Qt::Key_Escape);
    EXPECT_EQ(nav->topViewController(), root) << "the bar's own back button";

    // A screen's own "返回" item runs its own action (here it refuses to leave); a screen presented over the
    // pushed one covers its bar, so Escape does not reach it.
    auto* own = new UIViewController;
    int ownBacks = 0;
    // The item has neither target nor action, so pressing it pops nothing; the counter added to
    // its button below is the only visible effect.
    own->navigationItem()->setLeftBarButtonItem(new UIBarButtonItem("返回", UIBarButtonItemStylePlain, nullptr, nullptr));
    nav->pushViewController(own, false);
    window.layoutTreeIfNeeded();
    UIButton* back = nav->navigationBar()->backActionButton();
    ASSERT_NE(back, nullptr);
    back->addTarget(&window, [&](UIControl*) { ++ownBacks; }, UIControlEventTouchUpInside);
    auto* cover = new UIViewController;
    own->presentViewController(cover, false, nullptr);
    window.layoutTreeIfNeeded();
    press(Qt::Key_Escape);
    EXPECT_EQ(ownBacks, 0) << "covered by the presented screen";
    cover->dismissViewControllerAnimated(false, nullptr);
    window.layoutTreeIfNeeded();
    press(Qt::Key_Escape);
    EXPECT_EQ(ownBacks, 1);
    // The screen is still on top, so Escape pressed the button and did not pop the screen by
    // itself.
    EXPECT_EQ(nav->topViewController(), own);

    // An alert takes Escape before the screen does.
    (new UIAlertView(QString(), "m", nullptr, "取消"))->show();
    press(Qt::Key_Escape);
    EXPECT_TRUE(UIAlertView::visibleAlerts().isEmpty());
    // The count stays at 1: the press that closed the alert was not passed on to the back button
    // as well.
    EXPECT_EQ(ownBacks, 1);
}

// Logs each proposed insertion before answering, so refused text shows up in asked though it never
// enters the view.
class ChangeLog : public UITextViewDelegate {
public:
    QStringList asked;
    bool textViewShouldChangeTextInRange(UITextView*, const NSRange&, const QString& text) override
    {
        asked << text;
        return text != QStringLiteral("\n"); // the return key, as a chat input takes it
    }
};

TEST_F(UIKitTest, ShiftReturnBreaksATextViewsLineAndReturnStaysTheReturnKey)
{
    UIWindow window(CGRect(0, 0, 375, 667));
    window.makeKeyAndVisible();
    auto* view = new UITextView(CGRect(10, 10, 300, 100));
    ChangeLog log;
    view->setDelegate(&log);
    window.addSubview(view);
    view->becomeFirstResponder();
    // Keys are typed one at a time, so "ab" makes two entries in the log.
    QTest::keyClicks(view->editor(), "ab");
    press(Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(view->editor(), "c");
    press(Qt::Key_Return);
    EXPECT_EQ(view->text(), QStringLiteral("ab\nc"));
    // Shift+Return is proposed as a line separator, which the delegate accepts and text() gives
    // back as "\n". Plain Return is proposed as "\n" itself and refused, so it ends the log but
    // adds nothing after "ab\nc".
    EXPECT_EQ(log.asked, (QStringList{"a", "b", QString(QChar::LineSeparator), "c", "\n"}));

    ReturnCounter answers;
    auto* field = new UITextField(CGRect(10, 200, 300, 30));
    field->setDelegate(&answers);
    window.addSubview(field);
    field->becomeFirstResponder();
    // Shift makes no difference in a one-line field: the delegate is asked once and no break
    // enters the text.
    press(Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(answers.returns, 1) << "a one-line field returns";
    EXPECT_EQ(field->text(), QString());
}

TEST_F(UIKitTest, AResizedWindowFillsItsScreensAndOverlaysAgain)
{
    // The main screen's size is shared by the whole process and follows the window here, so it is
    // kept now and put back at the end for later tests.
    const CGSize before = UIScreen::mainScreen()->bounds().size();
    UIWindow window(CGRect(0, 0, 375, 667));
    auto* root = new UIViewController;
    auto* nav = new UINavigationController(root);
    window.setRootViewController(nav);
    window.makeKeyAndVisible();
    auto* alert = new UIAlertView(QString(), "m", nullptr, "取消");
    alert->show();
    window.resize(800, 600);
    QCoreApplication::processEvents();
    EXPECT_EQ(window.frame().size(), CGSize(800, 600));
    EXPECT_EQ(nav->view()->frame(), CGRect(0, 0, 800, 600));
    EXPECT_EQ(nav->navigationBar()->frame().width(), 800);
    EXPECT_EQ(CGRectGetMaxY(root->view()->frame()), 600) << "the screen down to the window's bottom";
    // The alert was shown at 375 x 667, so its frame must follow the window and not keep the size
    // it opened with.
    EXPECT_EQ(alert->frame(), CGRect(0, 0, 800, 600));
    EXPECT_EQ(UIScreen::mainScreen()->bounds().size(), CGSize(800, 600)) << "screens that read the screen's size";
    window.resize(100, 100);
    QCoreApplication::processEvents();
    EXPECT_EQ(window.frame().size(), UIWindow::kMinimumSize) << "no smaller than a phone";
    // Closes the alert while its window still exists, so it does not stay among the visible alerts
    // after the test.
    alert->dismissWithClickedButtonIndex(0, false);
    UIScreen::mainScreen()->setSize(before);
}

} // namespace
