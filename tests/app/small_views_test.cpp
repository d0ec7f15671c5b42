// Small views and drawing helpers: colour from text, stretch caps, badges, corner masks, rounded text boxes,
// button background colours, the search bar's rules, the tab strip and the label variants.
#include "Common/ui/BannerTabView.h"
#include "ui_driving.h"
#include "Common/ui/SearchBarView.h"
#include "Common/UIButton+BackgroundColorForState.h"
#include "Common/UIColor+colorFromString.h"
#include "Common/UIImage+Stretch.h"
#include "Common/UILabelEx.h"
#include "Common/UITextView+RoundedCorners.h"
#include "Common/UIView+BadgeView.h"
#include "Common/UIView+CornerRadiusWithCorners.h"
#include "clone_paths.h"

#include <QCoreApplication>
#include <QImage>
#include <gtest/gtest.h>
#include <algorithm>
#include <memory>

#include "qstring_print.h"

namespace {

// Exactly four comma-separated parts are needed; three or five give no colour. Within a part the
// leading number counts and the rest is ignored, so "0.2x" is 0.2 and "abc" is 0. Values above 1
// are cut to 1.
TEST(ColorFromString, FourNumbersOnTheUnitScale)
{
    const struct {
        const char* text;
        std::optional<UIColor> expected;
    } cases[] = {
        {"1,0.5,0,1", UIColor::colorWithRed(1, 0.5, 0, 1)},
        {" 1 , 0.5 ,0,  1", UIColor::colorWithRed(1, 0.5, 0, 1)}, // spaces before a number skipped, after it end it
        {"0.2x,abc,1,0.5", UIColor::colorWithRed(0.2, 0, 1, 0.5)},
        {"255,0,0,1", UIColor::colorWithRed(1, 0, 0, 1)}, // not a 0-255 scale: 255 is past the top
        {"1,0.5,0", std::nullopt},
        {"1,0.5,0,1,1", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(colorFromString(QString::fromLatin1(c.text)), c.expected);
    }
}

TEST(StretchImage, CapsAroundTheMiddle)
{
    const UIImage picture{QPixmap(21, 20)};
    const UIImage byCenter = stretchableImageByCenter(picture);
    // One pixel in the middle stays stretchable and the caps share the rest: 21 wide gives 10 + 1
    // + 10. With an even size the spare pixel goes to the far side, so 20 high gives 9 + 1 + 10.
    EXPECT_EQ(byCenter.leftCapWidth(), 10);
    EXPECT_EQ(byCenter.topCapHeight(), 9);
    EXPECT_EQ(rightCapWidth(byCenter), 10);
    EXPECT_EQ(bottomCapHeight(byCenter), 10);
    const UIImage byWidth = stretchableImageByWidthCenter(UIImage(QPixmap(20, 7)));
    EXPECT_EQ(byWidth.leftCapWidth(), 9);
    EXPECT_EQ(byWidth.topCapHeight(), 0);
}

TEST(BadgeView, OneBadgeShowingTheLastValue)
{
    UIView view(CGRect(0, 0, 60, 40));
    // A null text and "0" both mean no badge: the first creates none, and the second, further
    // down, removes the one showing "5".
    setBadgeValue(&view, QString());
    EXPECT_EQ(badgeView(&view), nullptr) << "nil only removes";
    setBadgeValue(&view, "5");
    ASSERT_NE(badgeView(&view), nullptr);
    EXPECT_EQ(badgeView(&view)->tag(), 1000);
    EXPECT_EQ(badgeView(&view)->alignment(), 1) << "top right by default";
    EXPECT_FALSE(badgeView(&view)->isUserInteractionEnabled());
    setBadgeValue(&view, "0");
    EXPECT_EQ(badgeView(&view), nullptr);

    setBadgeValue(&view, "3", 5, CGPoint(2, 3));
    // Updates the badge made just before. The text is replaced, the alignment of 8 is ignored in
    // favour of the existing 5, and the offset of (2, 3) falls back to zero because none is given.
    setBadgeValue(&view, "7", 8);
    // Counted by tag among the subviews, since badgeView() returns a single badge and would not
    // reveal a second one.
    int badges = 0;
    for (UIView* v : view.subviews())
        badges += v->tag() == 1000;
    EXPECT_EQ(badges, 1);
    EXPECT_EQ(badgeView(&view)->text(), "7");
    EXPECT_EQ(badgeView(&view)->alignment(), 5) << "an existing badge keeps its alignment";
    EXPECT_EQ(badgeView(&view)->positionOffset(), CGPointZero);
    setBadgeAlignment(&view, 2);
    EXPECT_EQ(badgeView(&view)->alignment(), 2);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(DrawingHelpers, CornerMaskRoundedBoxAndButtonBackground)
{
    UIView view(CGRect(0, 0, 100, 50));
    applyCornerRadiusMaskForCorners(&view, UIRectCornerTopLeft | UIRectCornerBottomRight, 10);
    const QPainterPath mask = view.layer()->mask();
    // The corner's arc has its centre at (10, 10). The point (1, 1) lies about 12.7 away from it,
    // more than the radius of 10, and so falls outside the mask.
    EXPECT_FALSE(mask.contains(QPointF(1, 1))) << "top left is rounded";
    EXPECT_TRUE(mask.contains(QPointF(99, 1))) << "top right stays square";
    EXPECT_FALSE(mask.contains(QPointF(99, 49)));
    EXPECT_TRUE(mask.contains(QPointF(1, 49)));

    UITextView box;
    setRoundedCorners(&box, true);
    EXPECT_EQ(box.layer()->borderWidth(), 1);
    EXPECT_EQ(box.layer()->cornerRadius(), 8);
    EXPECT_EQ(box.layer()->borderColor(), UIColor::grayColor());
    // Switching off sets fixed values, no border, no radius and black; it does not bring back what
    // the layer had before.
    setRoundedCorners(&box, false);
    EXPECT_EQ(box.layer()->borderWidth(), 0);
    EXPECT_EQ(box.layer()->cornerRadius(), 0);
    EXPECT_EQ(box.layer()->borderColor(), UIColor::blackColor());

    UIButton button(CGRect(0, 0, 80, 30));
    setBackgroundColor(&button, UIColor::redColor(), UIControlStateHighlighted);
    const UIImage bg = button.backgroundImageForState(UIControlStateHighlighted);
    // A tiny picture of one colour is enough for a button background. It is set for the
    // highlighted state alone, so the normal state stays without one.
    EXPECT_EQ(bg.size(), CGSize(2, 2));
    EXPECT_EQ(bg.pixmap().toImage().pixelColor(1, 1), QColor(Qt::red));
    EXPECT_TRUE(button.backgroundImageForState(UIControlStateNormal).isNull());
}

class SearchRecorder : public SearchBaViewrDelegate {
public:
    void SearchBarViewSearch(SearchBarView*, const QString& text) override { searches.append(text); }
    QStringList searches;
};

TEST(SearchBar, DigitsOnlyUpToElevenAndSearches)
{
    // The magnifier's picture comes from this folder, and the field's position below depends on
    // that picture.
    UIImage::addResourceFolder(QString::fromStdString(oltest::sourcePath("resources/images")));
    UIWindow screen(CGRect(0, 0, 320, 480));
    auto* bar = new SearchBarView(CGRect(0, 64, 320, 44));
    screen.addSubview(bar);
    screen.makeKeyAndVisible();
    // The bar settles on its own height of 34 whatever height it is given, here 44.
    EXPECT_EQ(bar->frame().height(), 34);
    SearchTextField* field = bar->textField();
    EXPECT_EQ(field->frame(), CGRect(30, 2, 286, 30)) << "right of the 24-point magnifier, 4 from the bar's right edge";
    EXPECT_EQ(field->lblPlaceholder()->text(), QStringLiteral("输入手机号或托维玛ID查询"));
    EXPECT_TRUE(field->placeholder().isEmpty()) << "the field's own placeholder stays empty";

    // The rule looks at the text after the edit: current length minus the range's length plus the
    // replacement's length may be at most 11. Replacing two digits by three in a full field gives
    // 11 - 2 + 3 = 12 and is refused. Deleting passes because an empty replacement contains no
    // wrong character.
    const struct {
        const char* name;
        QString current;
        NSRange range;
        QString replacement;
        bool allowed;
    } cases[] = {
        {"a letter", "", {0, 0}, "a", false},
        {"a digit", "123", {3, 0}, "4", true},
        {"the eleventh digit", "1234567890", {10, 0}, "1", true},
        {"the twelfth digit", "12345678901", {11, 0}, "2", false},
        {"three digits pasted into nine", "123456789", {9, 0}, "123", false},
        {"replacing two by three", "12345678901", {0, 2}, "123", false},
        {"deleting", "12345678901", {10, 1}, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        field->setText(c.current);
        EXPECT_EQ(bar->textFieldShouldChangeCharactersInRange(field, c.range, c.replacement), c.allowed);
    }
    field->setText(QString());
    UITextField other;
    EXPECT_TRUE(bar->textFieldShouldChangeCharactersInRange(&other, {0, 0}, "x")) << "other fields are left alone";

    SearchRecorder recorder;
    bar->setDelegate(&recorder);
    // Starting to edit puts a mask over the whole screen, directly beneath the bar, so the bar
    // itself stays usable while the rest is covered.
    EXPECT_TRUE(bar->textFieldShouldBeginEditing(field));
    ASSERT_NE(bar->maskView(), nullptr);
    EXPECT_EQ(screen.subviews().indexOf(bar->maskView()) + 1, screen.subviews().indexOf(bar)) << "right below the bar";
    EXPECT_EQ(bar->maskView()->frame().size(), CGSize(320, 480));
    // The mask is taken out of the view tree, but the bar keeps the object, so maskView() can
    // still be asked for its superview.
    bar->maskViewTaped(nullptr);
    EXPECT_EQ(bar->maskView()->superview(), nullptr);

    EXPECT_TRUE(bar->textFieldShouldReturn(field));
    EXPECT_TRUE(recorder.searches.isEmpty()) << "returning on an empty field does not search";
    auto* button = new UIButton(CGRect(0, 0, 40, 30));
    screen.addSubview(button);
    bar->setBtnSearch(button);
    // The button and the return key differ on purpose in this check: the key skips an empty text,
    // while the button hands it to the delegate.
    uitest::tap(button);
    EXPECT_EQ(recorder.searches, QStringList{QString()}) << "the button searches even with an empty field";
    field->setText("13800000000");
    // The placeholder is a separate label, so it has to be made invisible once the field has text.
    EXPECT_EQ(field->lblPlaceholder()->alpha(), 0);
    bar->textFieldShouldReturn(field);
    EXPECT_EQ(recorder.searches.last(), "13800000000");
}

// Where the first typed digit is drawn: right of the magnifier, which stays inside the bar, while the field is
// edited and after the editing with the digits left in it; in a bar of the list's width and of a narrow one.
TEST(SearchBar, TheMagnifierNeverCoversTheFirstDigit)
{
    UIImage::addResourceFolder(QString::fromStdString(oltest::sourcePath("resources/images")));
    for (const CGFloat width : {320.0, 200.0}) {
        SCOPED_TRACE(width);
        UIWindow screen(CGRect(0, 0, 320, 480));
        auto* bar = new SearchBarView(CGRect(0, 64, width, 44));
        screen.addSubview(bar);
        screen.makeKeyAndVisible();
        SearchTextField* field = bar->textField();
        // The left edge of the typed text as drawn, in the bar's points: its leftmost dark grey pixel (the
        // magnifier is lighter grey, or brown while editing).
        auto textLeft = [&] {
            const QImage shot = bar->grab().toImage();
            const qreal scale = shot.devicePixelRatio();
            // Columns are the outer loop, so the first match is the leftmost pixel of the text
            // whatever its height. Dividing by the scale turns device pixels into the bar's
            // points.
            for (int x = 0; x < shot.width(); ++x)
                for (int y = 0; y < shot.height(); ++y) {
                    const QColor c = shot.pixelColor(x, y);
                    const int high = std::max({c.red(), c.green(), c.blue()});
                    // The pixel must be nearly opaque, dark in all three channels and almost
                    // without hue; the last condition keeps brown out.
                    if (c.alpha() > 200 && high < 100 && high - std::min({c.red(), c.green(), c.blue()}) < 30)
                        return CGFloat(x / scale);
                }
            ADD_FAILURE() << "no text drawn";
            return CGFloat(0);
        };
        // Worked out anew at each use, because the icon may lie elsewhere once editing has ended.
        // It is converted to the bar's coordinates to be comparable with textLeft().
        auto iconRect = [&] { return field->imgSearch()->convertRectToView(field->imgSearch()->bounds(), bar); };
        uitest::type(field, QStringLiteral("1"));
        screen.layoutTreeIfNeeded();
        ASSERT_TRUE(field->isEditing());
        // An icon without width would make the comparisons below pass without showing anything.
        ASSERT_GT(iconRect().width(), 0) << "the magnifier's picture is drawn";
        EXPECT_GE(iconRect().left(), 0) << "the magnifier stays inside the bar";
        EXPECT_GE(textLeft(), iconRect().right()) << "editing: the digit starts right of the magnifier";
        field->resignFirstResponder();
        // Ending the edit can change the layout, so it is brought up to date before the second
        // measurement.
        screen.layoutTreeIfNeeded();
        ASSERT_EQ(field->text(), "1");
        EXPECT_GE(iconRect().left(), 0);
        EXPECT_GE(textLeft(), iconRect().right()) << "the digits left in the field start right of the magnifier";
    }
}

class TabRecorder : public SelectIndexChangedDelegate {
public:
    void onSelectIndexChanged(NSInteger index) override { indexes.append(index); }
    QList<NSInteger> indexes;
};

TEST(BannerTab, SelectedTabIsWhiteOnOrange)
{
    UIWindow host(CGRect(0, 0, 300, 40));
    auto* box = new UIView(CGRect(0, 0, 300, 40));
    host.addSubview(box);
    auto* strip = new BannerTabView(CGRect(0, 0, 300, 40));
    box->addSubview(strip);
    QList<UIButton*> buttons;
    for (int tag : {3, 1, 2}) { // added out of order: the strip goes by tag
        auto* cell = new UIView(CGRect(0, 0, 100, 40));
        strip->addSubview(cell);
        auto* b = new UIButton(CGRect(0, 0, 100, 40));
        b->setTag(tag);
        cell->addSubview(b);
        buttons.append(b);
    }
    // Sorted by tag, so that the button with tag 2 is at index 1, the order the strip is expected
    // to find.
    std::sort(buttons.begin(), buttons.end(), [](UIButton* a, UIButton* b) { return a->tag() < b->tag(); });
    // The strip is built in code and not loaded from a nib, so this is called by hand. It comes
    // after the cells are added, since the strip gathers the buttons from them.
    strip->awakeFromNib();
    EXPECT_EQ(strip->Count(), 3);
    EXPECT_EQ(strip->buttonList(), buttons);
    EXPECT_EQ(strip->viewBackground(), strip);
    EXPECT_EQ(strip->layer()->borderWidth(), 0.5);
    EXPECT_TRUE(strip->layer()->masksToBounds());

    TabRecorder recorder;
    strip->setDelegate(&recorder);
    host.makeKeyAndVisible();
    uitest::tap(buttons[1]);
    uitest::tap(buttons[1]);
    EXPECT_EQ(recorder.indexes, (QList<NSInteger>{1, 1})) << "selecting the current tab again also notifies";
    for (int i = 0; i < buttons.size(); ++i) {
        SCOPED_TRACE(i);
        const bool selected = i == 1;
        EXPECT_EQ(buttons[i]->titleColorForState(UIControlStateNormal), selected ? UIColor::whiteColor() : BannerTabView::tabOrange());
        // The background belongs to the cell around the button, not to the button; title and cell
        // swap their two colours when a tab is selected.
        EXPECT_EQ(buttons[i]->superview()->backgroundColor(), selected ? BannerTabView::tabOrange() : UIColor::whiteColor());
    }
}

TEST(LabelVariants, VerticalAlignmentPlacesTheTextRectangle)
{
    UILabelEx label(CGRect(0, 0, 200, 100));
    label.setText("text");
    const CGRect bounds(0, 0, 200, 100);
    // The qualified call skips the override and gives the plain height of the text, from which the
    // expected positions are worked out.
    const CGFloat h = label.UILabel::textRectForBounds(bounds, 1).height();
    ASSERT_GT(h, 0);
    EXPECT_EQ(label.verticalAlignment(), 1);
    // Values 0 and 1 place the text at the top and 2 at the bottom. With a text 20 high, 2 would
    // give y = 80 and 7 would centre it at y = 40.
    const struct {
        NSInteger alignment;
        CGFloat y;
    } cases[] = {{0, 0}, {1, 0}, {2, 100 - h}, {7, (100 - h) / 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.alignment);
        label.setVerticalAlignment(c.alignment);
        EXPECT_DOUBLE_EQ(label.textRectForBounds(bounds, 1).y(), c.y);
    }
    CInsetsLabel insets(CGRect(0, 0, 100, 20), UIEdgeInsetsMake(1, 2, 3, 4));
    EXPECT_EQ(insets.insets(), UIEdgeInsetsMake(1, 2, 3, 4));
}

} // namespace
