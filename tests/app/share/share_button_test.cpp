// The new-share button panel: it unfolds to the left by the width of its row (200 with the text button, 150
// without), its buttons end in their places, the dimmed screen and the dimmed navigation bar fold it without a
// choice, and a choice folds it and tells the delegate.
#include "Share/ShareButtonView.h"

#include "ui_driving.h"

#include <gtest/gtest.h>

namespace {

// Keeps the choices in the order they arrive, so a test can check both the latest one and the
// total.
class Choices : public ShareButtonViewDelegate {
public:
    QStringList made;
    void doNewPicture() override { made.append("picture"); }
    void doNewPhoto() override { made.append("photo"); }
    void doNewVideo() override { made.append("video"); }
    void doNewText() override { made.append("text"); }
};

// The window is destroyed in TearDown, and the panel with it, because choices is declared last and
// would otherwise be destroyed while the panel still points to it.
class ShareButton : public ::testing::Test {
protected:
    void SetUp() override
    {
        UIView::setAnimationsCompleteImmediately(true);
        window = std::make_unique<UIWindow>(CGRect(0, 0, 320, 568));
        window->makeKeyAndVisible();
        // At x 260 there is room to unfold by 200 to the left, which puts the left edge at 60.
        panel = new ShareButtonView(CGRectMake(260, 480, 40, 40));
        window->addSubview(panel);
        panel->setDelegate(&choices);
    }
    void TearDown() override { window.reset(); }
    std::unique_ptr<UIWindow> window;
    ShareButtonView* panel = nullptr;
    Choices choices;
};

TEST_F(ShareButton, UnfoldsByItsRowAndPlacesItsButtons)
{
    const struct {
        bool text;
        CGFloat width;
        QList<CGFloat> lefts; // video, picture, photo, text
    } cases[] = {{true, 200, {0, 50, 100, 150}}, {false, 150, {0, 50, 100}}};
    // Each pass ends folded, so the next can switch the text button from the same starting state.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text ? "with the text button" : "without it");
        panel->setShowTextButton(c.text);
        EXPECT_TRUE(panel->isFolded());
        EXPECT_EQ(panel->frame(), CGRectMake(260, 480, 40, 40));
        EXPECT_TRUE(panel->btnNewVideoShare->isHidden());
        uitest::tap(panel->btnNewShare);
        EXPECT_FALSE(panel->isFolded());
        // The right edge stays at 300: with a width of 200 the frame goes from x 260, 40 wide, to
        // x 60, 240 wide.
        EXPECT_EQ(panel->frame(), CGRectMake(260 - c.width, 480, c.width + 40, 40));
        // The button moves right inside the panel by as much as the panel grows left, so on the
        // screen it stays put: 60 + 200 = 260.
        EXPECT_EQ(panel->btnNewShare->frame().left(), c.width);
        const QList<UIButton*> row{panel->btnNewVideoShare, panel->btnNewImageShare, panel->btnTakePhotoShare, panel->btnNewText};
        // Without the text button there are three positions, so the loop stops before btnNewText,
        // which is checked on its own below.
        for (int i = 0; i < c.lefts.size(); ++i) {
            EXPECT_FALSE(row.at(i)->isHidden()) << i;
            EXPECT_EQ(row.at(i)->frame().left(), c.lefts.at(i)) << i;
        }
        EXPECT_EQ(panel->btnNewText->isHidden(), !c.text);
        uitest::tap(panel->btnNewShare);
        EXPECT_TRUE(panel->isFolded());
        EXPECT_EQ(panel->frame(), CGRectMake(260, 480, 40, 40)) << "back to its folded frame";
    }
    EXPECT_TRUE(choices.made.isEmpty());
}

TEST_F(ShareButton, DimmedLayersFoldWithoutAChoiceAndAChoiceFoldsFirst)
{
    uitest::tap(panel->btnNewShare);
    ASSERT_TRUE(panel->maskView() && panel->maskView()->superview());
    // A point well above the panel, which starts at y 480, so the dimmed layer gets the tap.
    uitest::tap(panel->maskView(), QPoint(40, 200));
    EXPECT_TRUE(panel->isFolded());
    // Folding takes the layer out of the window but keeps the object, so it can still be asked for
    // its superview.
    EXPECT_FALSE(panel->maskView()->superview());
    uitest::tap(panel->btnNewShare);
    ASSERT_TRUE(panel->navigationMaskView() && panel->navigationMaskView()->superview());
    uitest::tap(panel->navigationMaskView());
    EXPECT_TRUE(panel->isFolded());
    EXPECT_TRUE(choices.made.isEmpty());

    const QList<QPair<UIButton*, QString>> buttons{{panel->btnNewVideoShare, "video"}, {panel->btnNewImageShare, "picture"},
                                                   {panel->btnTakePhotoShare, "photo"}, {panel->btnNewText, "text"}};
    for (const auto& [button, choice] : buttons) {
        // A choice folds the panel, so it has to be unfolded again before each button.
        uitest::tap(panel->btnNewShare);
        uitest::tap(button);
        EXPECT_TRUE(panel->isFolded()) << choice.toStdString();
        EXPECT_EQ(choices.made.last(), choice);
    }
    panel->setDelegate(nullptr);
    uitest::tap(panel->btnNewShare);
    uitest::tap(panel->btnNewVideoShare);
    EXPECT_TRUE(panel->isFolded()) << "without a delegate it still folds";
    // Still the four choices from the loop; the last tap had no one to tell.
    EXPECT_EQ(choices.made.size(), 4);
}

} // namespace
