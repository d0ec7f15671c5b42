// The expandable button menu: construction in the view tree, the anchor, the open row by direction, closing by
// the background or a function button, and the delegate hearing only tags other than 0, after the menu closed.
#include "Common/ButtonMenuView.h"
#include "ui_driving.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <memory>

namespace {

UIImage imageOf(int w, int h)
{
    QPixmap p(w, h);
    p.fill(Qt::red);
    return UIImage(p);
}

class Recorder : public ButtonMenuDelegate {
public:
    void onClickMenuItem(NSInteger tag) override { taps.append({tag, menu && !menu->isExpanded()}); }
    struct Tap {
        NSInteger tag;
        bool closedFirst;
    };
    QList<Tap> taps;
    ButtonMenuView* menu = nullptr;
};

class ButtonMenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UIView::setAnimationsCompleteImmediately(true);
        window = std::make_unique<UIWindow>(CGRect(0, 0, 320, 480));
        parent = new UIView(CGRect(0, 20, 320, 460));
        window->addSubview(parent);
        other = new UIView(CGRect(0, 0, 50, 50));
        parent->addSubview(other);
        menu = new ButtonMenuView(parent, window.get(), CGPoint(280, 420), imageOf(40, 40),
                                  {imageOf(40, 40), imageOf(60, 60), imageOf(20, 20), imageOf(40, 40)});
        recorder.menu = menu;
        menu->setDelegate(&recorder);
        static_cast<UIWindow*>(window.get())->makeKeyAndVisible(); // on screen: its buttons are tapped
    }
    void TearDown() override
    {
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QList<UIButton*> functionButtons() const
    {
        QList<UIButton*> out;
        for (UIView* v : menu->containerView()->subviews())
            if (auto* b = qobject_cast<UIButton*>(v))
                out.append(b);
        return out;
    }
    QList<CGFloat> rowX() const
    {
        QList<CGFloat> xs;
        for (UIButton* b : functionButtons())
            xs.append(b->center().x());
        return xs;
    }
    std::unique_ptr<UIView> window;
    UIView* parent = nullptr;
    UIView* other = nullptr;
    ButtonMenuView* menu = nullptr;
    Recorder recorder;
};

TEST_F(ButtonMenuTest, CreatedClosedInFrontOfTheParentWithItsLayerHiddenInTheWindow)
{
    EXPECT_EQ(menu->superview(), parent);
    EXPECT_EQ(parent->subviews().last(), menu) << "in front of the parent's other subviews";
    EXPECT_FALSE(menu->isHidden());
    EXPECT_EQ(menu->frame(), CGRect(260, 400, 40, 40));
    EXPECT_EQ(menu->shrinkButton()->tag(), -1);
    EXPECT_EQ(menu->shrinkButton()->center(), CGPoint(20, 20));
    EXPECT_EQ(menu->containerView()->superview(), window.get());
    EXPECT_TRUE(menu->containerView()->isHidden());
    EXPECT_EQ(menu->containerView()->subviews().first(), menu->bakView()) << "the background lies under the buttons";
    EXPECT_DOUBLE_EQ(menu->bakView()->alpha(), 0.55);
    const QList<UIButton*> buttons = functionButtons();
    ASSERT_EQ(buttons.size(), 4);
    for (int i = 0; i < buttons.size(); ++i) {
        EXPECT_EQ(buttons[i]->tag(), i);
        EXPECT_EQ(buttons[i]->bounds().size(), CGSize(40, 40)) << "the shrink image's size, whatever its own";
        EXPECT_TRUE(buttons[i]->isHidden());
    }
}

TEST_F(ButtonMenuTest, OpenRowRunsFromTheAnchorByDirection)
{
    uitest::tap(menu->shrinkButton());
    EXPECT_TRUE(menu->isExpanded());
    EXPECT_TRUE(menu->isHidden()) << "the floating button hides while open";
    // Parent 320 x 460 whose bottom-right corner is the window's (320 x 480), centre (280, 420): anchor (280, 440).
    EXPECT_EQ(rowX(), (QList<CGFloat>{280, 230, 180, 130}));
    for (UIButton* b : functionButtons()) {
        EXPECT_EQ(b->center().y(), 440);
        EXPECT_FALSE(b->isHidden());
    }

    menu->updateLayout(CGSize(40, 40), 10, CGPoint(280, 420), ExpandDirectionRight);
    menu->expandMenu();
    EXPECT_EQ(rowX(), (QList<CGFloat>{280, 330, 380, 430}));

    // A direction other than 0 and 1 runs as 1; a larger size widens the steps but leaves the buttons' bounds.
    menu->updateLayout(CGSize(60, 60), 10, CGPoint(280, 420), 7);
    EXPECT_EQ(menu->bounds().size(), CGSize(60, 60));
    EXPECT_EQ(menu->center(), CGPoint(280, 420));
    menu->expandMenu();
    EXPECT_EQ(rowX(), (QList<CGFloat>{280, 210, 140, 70}));
    EXPECT_EQ(functionButtons()[1]->bounds().size(), CGSize(40, 40));
    EXPECT_FALSE(ExpandDirectionFromInteger(7).has_value());
    EXPECT_EQ(ExpandDirectionFromInteger(0), ExpandDirectionRight);

    // The anchor was taken at creation: later size changes of the parent do not move it.
    parent->setFrame(CGRect(0, 0, 200, 200));
    menu->expandMenu();
    EXPECT_EQ(functionButtons()[0]->center(), CGPoint(280, 440));
}

TEST_F(ButtonMenuTest, TapsCloseTheMenuBeforeTheDelegateHears)
{
    const struct {
        const char* name;
        int index;         // function button tapped, -1 for the background
        QList<NSInteger> heard;
    } cases[] = {
        {"background", -1, {}},
        {"tag 0 only closes", 0, {}},
        {"tag 2", 2, {2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recorder.taps.clear();
        menu->expandMenu();
        if (c.index < 0)
            menu->viewTapped(menu->bakView()->gestureRecognizers().value(0));
        else
            uitest::tap(functionButtons()[c.index]);
        EXPECT_FALSE(menu->isExpanded());
        EXPECT_FALSE(menu->isHidden());
        for (UIButton* b : functionButtons())
            EXPECT_TRUE(b->isHidden());
        QList<NSInteger> heard;
        for (const auto& t : recorder.taps) {
            heard.append(t.tag);
            EXPECT_TRUE(t.closedFirst);
        }
        EXPECT_EQ(heard, c.heard);
    }
    // Closing a closed menu shows the menu view again, even when the screen had hidden it.
    menu->setHidden(true);
    menu->shrinkMenu();
    EXPECT_FALSE(menu->isHidden());
    // Without a delegate a function button only closes the menu.
    menu->setDelegate(nullptr);
    menu->expandMenu();
    uitest::tap(functionButtons()[3]);
    EXPECT_FALSE(menu->isExpanded());
}

TEST_F(ButtonMenuTest, AnEmptyImageListGivesOnlyTheBackgroundAndTheLayerGoesWithTheMenu)
{
    auto* empty = new ButtonMenuView(parent, window.get(), CGPoint(100, 100), imageOf(30, 30), {});
    QPointer<UIView> layer = empty->containerView();
    empty->expandMenu();
    EXPECT_EQ(layer->subviews().size(), 1);
    empty->viewTapped(nullptr);
    EXPECT_TRUE(layer->isHidden());
    delete empty;
    EXPECT_TRUE(layer.isNull()) << "no full-window layer is left behind";
}

} // namespace
