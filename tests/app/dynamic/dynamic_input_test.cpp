// The timeline's comment input bar through the window: its state moves on the keyboard's notices (up with the
// keyboard, along when the keyboard's height changes, down on a touch of the bar, a send or the keyboard going),
// moves that turn round half way, and a send that hands the typed text (also an empty one) and the kept items on.
#include "Dynamic/DynamicInputViewController.h"

#include "ol_test_wait.h"
#include "screen_host.h"

#include <gtest/gtest.h>

namespace {

constexpr CGFloat kWindowHeight = 568;

// A page shaped as the timeline: an input container at the bottom of its view holds the bar's view, the bar is a
// child screen, hidden when the view loads. It records what the bar sends.
class BarPage : public UIViewController, public DynamicInputViewDelegate {
public:
    void viewDidLoad() override
    {
        container = new UIView(CGRectMake(0, view()->bounds().height() - 48, view()->bounds().width(), 48));
        container->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
        view()->addSubview(container);
        bar = new DynamicInputViewController;
        bar->setDelegate(this);
        container->addSubview(bar->view());
        addChildViewController(bar);
        bar->hideInputViewHasAnimate(false);
    }
    void sendMessage(const QString& text, const ObjDataList& params) override { sent.append({text, params}); }

    UIView* container = nullptr;
    DynamicInputViewController* bar = nullptr;
    QList<QPair<QString, ObjDataList>> sent;
};

enum class Step { Show, ShowAgain, Part, Finish, TapBar, TapText, Send, OtherKeyboard };

// Where the container stands (or is going) in the page's view: hidden, on the keyboard (its top the keyboard's
// height and the bar's above the page's bottom, reaching down to it) or down (the bar's height above the bottom).
enum class Place { Hidden, OnKeyboard, Down };

struct MoveCase {
    const char* name;
    QList<Step> steps;
    int status;
    int keyboardHeight;
    Place place;
};

class DynamicInput : public ::testing::TestWithParam<MoveCase> {
protected:
    void SetUp() override
    {
        UIClock::setFake(true);
        UIView::setAnimationsCompleteImmediately(false);
        page = new BarPage;
        shown.nav->pushViewController(page, false);
        shown.window->layoutTreeIfNeeded();
        // The text view can take the focus (and so bring the keyboard) only in the active window.
        ASSERT_TRUE(oltest::waitUntil([this] { return shown.window->isActiveWindow(); }, 5000));
    }
    void TearDown() override
    {
        UIView::setAnimationsCompleteImmediately(true);
        UIClock::setFake(false);
    }
    void run(Step step)
    {
        DynamicInputViewController* bar = page->bar;
        switch (step) {
        case Step::Show: bar->showInputViewWithContent(QString(), items); break;
        case Step::ShowAgain: bar->showInputViewWithContent(QStringLiteral("回复小明："), {}); break;
        case Step::Part: UIClock::advance(50); break;
        case Step::Finish: UIClock::advance(1000); break;
        case Step::TapBar: uitest::tap(bar->view(), QPoint(2, 24)); break; // left of the text view
        case Step::TapText: uitest::tap(bar->textViewContent); break;
        case Step::Send: uitest::tap(bar->btnSend); break;
        case Step::OtherKeyboard: {
            // Another input method: a taller keyboard, announced with its frame in the window.
            const CGRect end(0, kWindowHeight - 260, 320, 260);
            NSNotificationCenter::defaultCenter()->postNotificationName(
                UIKeyboardDidChangeFrameNotification, {},
                {{UIKeyboardFrameBeginUserInfoKey, CGRect(0, kWindowHeight - 216, 320, 216)}, {UIKeyboardFrameEndUserInfoKey, end}});
            break;
        }
        }
    }

    OLTestScreenHost shown;
    BarPage* page = nullptr;
    const ObjDataList items = {ContentData::item(QStringLiteral("objectid"), QStringLiteral("o1")),
                               ContentData::item(QStringLiteral("username"), QStringLiteral("小明"))};
};

TEST_P(DynamicInput, StateMoves)
{
    const MoveCase& c = GetParam();
    for (Step s : c.steps)
        run(s);
    DynamicInputViewController* bar = page->bar;
    EXPECT_EQ(bar->status(), c.status);
    EXPECT_EQ(bar->keyboardHeight(), c.keyboardHeight);
    EXPECT_EQ(page->container->isHidden(), c.place == Place::Hidden);
    const CGFloat bottom = page->view()->bounds().height();
    if (c.place == Place::OnKeyboard) {
        EXPECT_EQ(page->container->frame().top(), bottom - c.keyboardHeight - 48);
        EXPECT_EQ(page->container->frame().height(), c.keyboardHeight + 48);
    } else if (c.place == Place::Down) {
        EXPECT_EQ(page->container->frame().top(), bottom - 48);
    }
    if (c.place != Place::Hidden) {
        EXPECT_EQ(bar->view()->frame(), CGRectMake(0, 0, page->container->frame().width(), 48));
    }
}

// The layer's keyboard is 216 high; another input method's 260.
INSTANTIATE_TEST_SUITE_P(
    Bar, DynamicInput,
    ::testing::Values(
        MoveCase{"HiddenWhenThePageLoads", {}, 0, 216, Place::Hidden},
        MoveCase{"ShowMovesUpWithTheKeyboard", {Step::Show}, 2, 216, Place::OnKeyboard},
        MoveCase{"ShownWhenTheMoveEnds", {Step::Show, Step::Finish}, 1, 216, Place::OnKeyboard},
        MoveCase{"ATouchOfTheBarMovesItDown", {Step::Show, Step::Finish, Step::TapBar}, 3, 216, Place::Down},
        MoveCase{"HiddenWhenTheMoveDownEnds", {Step::Show, Step::Finish, Step::TapBar, Step::Finish}, 0, 216, Place::Hidden},
        MoveCase{"KeyboardGoingDuringTheMoveUpTurnsItDown", {Step::Show, Step::Part, Step::TapBar}, 3, 216, Place::Down},
        MoveCase{"KeyboardComingDuringTheMoveDownTurnsItUp",
                 {Step::Show, Step::Finish, Step::TapBar, Step::Part, Step::TapText, Step::Finish}, 1, 216, Place::OnKeyboard},
        MoveCase{"ATallerKeyboardMovesTheShownBar", {Step::Show, Step::Finish, Step::OtherKeyboard}, 1, 260, Place::OnKeyboard},
        MoveCase{"ATallerKeyboardMovesTheBarOnItsWayUp", {Step::Show, Step::Part, Step::OtherKeyboard}, 2, 260, Place::OnKeyboard},
        MoveCase{"DownAgainTheKeyboardIs216",
                 {Step::Show, Step::Finish, Step::OtherKeyboard, Step::TapBar, Step::Finish}, 0, 216, Place::Hidden},
        MoveCase{"ShowingTheShownBarKeepsItOnTheKeyboard",
                 {Step::Show, Step::Finish, Step::OtherKeyboard, Step::ShowAgain}, 1, 260, Place::OnKeyboard},
        MoveCase{"SendMovesItDown", {Step::Show, Step::Finish, Step::Send}, 3, 216, Place::Down}),
    [](const ::testing::TestParamInfo<MoveCase>& info) { return std::string(info.param.name); });

TEST_F(DynamicInput, ATallerKeyboardMovesTheBarAtOnce)
{
    run(Step::Show);
    run(Step::Finish);
    run(Step::OtherKeyboard);
    EXPECT_EQ(page->container->presentationFrame().top(), page->view()->bounds().height() - 260 - 48) << "no animation";
}

TEST_F(DynamicInput, SendHandsOnTheTextAsTypedAndTheKeptItems)
{
    run(Step::Show);
    run(Step::Finish);
    run(Step::Send);
    ASSERT_EQ(page->sent.size(), 1);
    EXPECT_EQ(page->sent[0].first, QString(""));
    EXPECT_EQ(page->sent[0].second, items) << "the items the bar was shown with";

    run(Step::Finish);
    page->bar->showInputViewWithContent(QStringLiteral("回复小明："), items);
    run(Step::Finish);
    EXPECT_EQ(page->bar->textViewContent->text(), QStringLiteral("回复小明："));
    uitest::type(page->bar->textViewContent, QStringLiteral("好的"));
    run(Step::Send);
    ASSERT_EQ(page->sent.size(), 2);
    EXPECT_EQ(page->sent[1].first, QStringLiteral("回复小明：好的")) << "the prefix goes as the user left it";
    EXPECT_EQ(page->sent[1].second, items);
    EXPECT_FALSE(page->bar->textViewContent->isFirstResponder());
}

TEST_F(DynamicInput, ABarOutOfSightHearsNoKeyboard)
{
    run(Step::Show);
    run(Step::Finish);
    run(Step::TapBar);
    run(Step::Finish);
    shown.nav->pushViewController(new UIViewController, false);
    run(Step::Finish);
    const CGRect end(0, kWindowHeight - 260, 320, 260);
    NSNotificationCenter::defaultCenter()->postNotificationName(UIKeyboardWillShowNotification, {},
                                                                {{UIKeyboardFrameEndUserInfoKey, end}});
    EXPECT_EQ(page->bar->status(), 0);
}

} // namespace
