// The parts a cell draws itself (Common/ui/DrawnParts) show the same pixels as the label, image view and button
// they stand for, at one and two pixels a point, and draw again when what they show changes.
#include "Common/ui/DrawnParts.h"
#include "clone_paths.h"

#include "image_difference.h"

#include <QPainter>
#include <gtest/gtest.h>
#include <algorithm>
#include <functional>

namespace {

// VIEW drawn into an image at SCALE pixels a point.
QImage shot(UIView& view, qreal scale)
{
    // The frame is in points and the image in pixels, so each side is scaled and rounded: 160 by
    // 60 points gives 160 by 60 pixels at 1x and 320 by 120 at 2x.
    QImage out(QSize(qRound(view.frame().width() * scale), qRound(view.frame().height() * scale)), QImage::Format_ARGB32_Premultiplied);
    // This has to come before the painter opens on the image, so that the view draws in points and
    // the painter spreads each one over SCALE pixels.
    out.setDevicePixelRatio(scale);
    // A new QImage holds uninitialised pixels; without the fill, two shots of the same content
    // could differ wherever nothing is drawn.
    out.fill(Qt::white);
    QPainter p(&out);
    view.render(&p);
    return out;
}

// A rendering kept apart and then laid over what is under it rounds its blend once more than drawing in place.
constexpr int kBlendRounding = 1;

const CGRect kHost(0, 0, 160, 60);

// Tests that look pictures up by name call this before their first imageNamed.
void addPictures() { UIImage::addResourceFolder(QString::fromStdString(oltest::sourcePath("resources/images"))); }

TEST(DrawnParts, TextsDrawAsTheirLabelsDo)
{
    NSAttributedString points(QStringLiteral("1280分"));
    // The string is five characters long, so location 4 with length 1 picks out only the 分 after
    // the digits, which becomes red and, below, smaller.
    points.addAttribute(NSForegroundColorAttributeName, QColor(Qt::red), NSMakeRange(4, 1));
    points.addAttribute(NSFontAttributeName, QVariant::fromValue<QFont>(UIFont::systemFontOfSize(9)), NSMakeRange(4, 1));
    // Each case carries its set-up twice, once for each class. BOTH pastes the same statements
    // into two lambdas, so the label and its drawn part cannot be given different settings. The
    // lambdas hold points by reference and run while it is still in scope.
    const struct {
        const char* name;
        CGRect frame;
        std::function<void(UILabel*)> label;
        std::function<void(DrawnLabel*)> drawn;
    } cases[] = {
#define BOTH(body) [&](UILabel* l) { body; }, [&](DrawnLabel* l) { body; }
        {"plain", CGRect(8, 10, 120, 20), BOTH(l->setText(QStringLiteral("玩家12号")))},
        {"cut at its end", CGRect(8, 10, 50, 20), BOTH(l->setText(QStringLiteral("一个很长很长的名字")); l->setLineBreakMode(NSLineBreakByTruncatingTail))},
        {"centred, coloured", CGRect(0, 0, 44, 60),
         BOTH(l->setText(QStringLiteral("17")); l->setTextAlignment(NSTextAlignmentCenter); l->setTextColor(UIColor::blueColor()))},
        {"right, attributed", CGRect(60, 5, 92, 50), BOTH(l->setAttributedText(points); l->setTextAlignment(NSTextAlignmentRight))},
        {"on part of a point", CGRect(8.4, 10.6, 50.3, 20), BOTH(l->setText(QStringLiteral("来自3个亲友")))},
        {"highlighted", CGRect(8, 30, 120, 24),
         BOTH(l->setText(QStringLiteral("回答正确")); l->setHighlightedTextColor(UIColor::greenColor()); l->setHighlighted(true))},
#undef BOTH
    };
    for (const auto& c : cases)
        for (const qreal scale : {1.0, 2.0}) {
            SCOPED_TRACE(std::string(c.name) + (scale > 1 ? " at 2x" : " at 1x"));
            UIView views(kHost);
            auto* label = new UILabel(c.frame);
            // Both sides get the same font before the case's own set-up runs, so a case could
            // still override it.
            label->setFont(UIFont::systemFontOfSize(15));
            c.label(label);
            views.addSubview(label);
            DrawnCanvas canvas(kHost);
            DrawnLabel* drawn = canvas.add<DrawnLabel>();
            drawn->setFrame(c.frame);
            drawn->setFont(UIFont::systemFontOfSize(15));
            c.drawn(drawn);
            // Text has to match to the last pixel value; the rounding allowance used for pictures
            // and buttons is not granted here.
            EXPECT_EQ(oltest::largestDifference(shot(canvas, scale), shot(views, scale)), 0);
            EXPECT_EQ(drawn->text(), label->text());
            // Equal pixels in one frame would not show that both measure alike, so the fitting
            // size is compared too, within 1000 by 60 points.
            EXPECT_EQ(drawn->sizeThatFits(CGSize(1000, 60)), label->sizeThatFits(CGSize(1000, 60)));
        }
}

TEST(DrawnParts, PicturesDrawAsTheirImageViewsDo)
{
    addPictures();
    const struct {
        const char* name;
        const char* picture;
        CGRect frame;
        UIViewContentMode mode;
        CGFloat radius, border;
        // True gives both sides an orange background. The one case that sets it has no picture, so
        // what shows is the colour cut to a corner radius of 4.
        bool band;
    } cases[] = {
        {"round portrait with its ring", "DefaultPortrait", CGRect(10, 8, 44, 44), UIViewContentModeScaleToFill, 22, 1.5, false},
        {"medal fitted", "rank1", CGRect(4, 4, 30, 50), UIViewContentModeScaleAspectFit, 0, 0, false},
        {"icon as it is", "group_ico_gen_m", CGRect(70, 20, 14, 14), UIViewContentModeScaleToFill, 0, 0, false},
        {"band without a picture", nullptr, CGRect(90, 10, 60, 22), UIViewContentModeScaleToFill, 4, 0, true},
        {"on part of a point", "rank2", CGRect(40.4, 6.6, 24, 30), UIViewContentModeScaleAspectFit, 0, 0, false},
    };
    // Five cases at two scales make ten rounds, less one: the portrait is the only case with a
    // radius and no band, so it runs at 1x alone. The band also has a radius but runs at both
    // scales.
    for (const auto& c : cases)
        for (const qreal scale : {1.0, 2.0}) {
            SCOPED_TRACE(std::string(c.name) + (scale > 1 ? " at 2x" : " at 1x"));
            // An image view cuts its round corners on a layer at its widget's own scale (1 here), not the image's.
            if (c.radius > 0 && !c.band && scale > 1)
                continue;
            const UIImage picture = c.picture ? UIImage::imageNamed(QString::fromUtf8(c.picture)) : UIImage();
            // If a named picture failed to load, both sides would draw nothing for it and still
            // agree. The assertion ends the whole test there, so later cases do not run.
            ASSERT_TRUE(!c.picture || !picture.isNull()) << c.picture;
            UIView views(kHost);
            auto* view = new UIImageView(c.frame);
            view->setImage(picture);
            view->setContentMode(c.mode);
            view->layer()->setCornerRadius(c.radius);
            // The view needs clipping as well as a corner radius for its image to be cut round;
            // the drawn picture below is given the radius alone.
            view->setClipsToBounds(c.radius > 0);
            view->layer()->setBorderWidth(c.border);
            view->layer()->setBorderColor(UIColor::grayColor());
            if (c.band)
                view->setBackgroundColor(UIColor::orangeColor());
            views.addSubview(view);
            DrawnCanvas canvas(kHost);
            DrawnPicture* drawn = canvas.add<DrawnPicture>();
            drawn->setFrame(c.frame);
            drawn->setImage(picture);
            drawn->setContentMode(c.mode);
            drawn->setCornerRadius(c.radius);
            drawn->setBorder(c.border, UIColor::grayColor());
            if (c.band)
                drawn->setBackgroundColor(UIColor::orangeColor());
            // The allowance is one step, so a largest difference of 0 or 1 passes and 2 fails.
            EXPECT_LE(oltest::largestDifference(shot(canvas, scale), shot(views, scale)), kBlendRounding);
        }
}

TEST(DrawnParts, AButtonKeepsItsDrawingUntilItsTitleOrStateChanges)
{
    addPictures();
    UIButton plain(CGRect(0, 0, 70, 24));
    DrawnButton kept(CGRect(0, 0, 70, 24));
    // DrawnButton is a UIButton, so one loop can put both through the same calls in the same
    // order.
    UIButton* const both[] = {&plain, &kept};
    for (UIButton* b : both) {
        b->setImage(UIImage::imageNamed(QStringLiteral("contest_vote")), UIControlStateNormal);
        b->setTitleColor(UIColor::redColor(), UIControlStateNormal);
        b->setTitle(QStringLiteral("41"), UIControlStateNormal);
    }
    // The same kept button is drawn at 1x and then at 2x, so a drawing held from the first pass
    // must not be reused, stretched, for the second.
    for (const qreal scale : {1.0, 2.0})
        EXPECT_LE(oltest::largestDifference(shot(kept, scale), shot(plain, scale)), kBlendRounding);
    const QImage before = shot(kept, 1);
    for (UIButton* b : both)
        b->setTitle(QStringLiteral("42"), UIControlStateNormal);
    // A button still holding its old drawing would show 41 and equal the earlier shot. This only
    // proves that something changed; the comparison with the plain button after it proves that the
    // change is right.
    EXPECT_NE(shot(kept, 1), before) << "a new title is drawn";
    EXPECT_LE(oltest::largestDifference(shot(kept, 1), shot(plain, 1)), kBlendRounding);
    // The title stays at 42 here, so the change of state alone has to bring about the new drawing.
    for (UIButton* b : both)
        b->setHighlighted(true);
    EXPECT_LE(oltest::largestDifference(shot(kept, 1), shot(plain, 1)), kBlendRounding) << "the pressed look";
}

TEST(DrawnParts, ButtonsOfOneLookShareTheirDrawingAndEachStillShowsItsOwn)
{
    addPictures();
    // Two kept buttons and a plain one of each: the second kept one shows the title the first drew, then the
    // first moves on to another title, then both are pressed, one of them marking the press on its image.
    UIButton plainFirst(CGRect(0, 0, 70, 24)), plainSecond(CGRect(0, 0, 70, 24));
    DrawnButton first(CGRect(0, 0, 70, 24)), second(CGRect(0, 0, 70, 24));
    UIButton* const all[] = {&plainFirst, &plainSecond, &first, &second};
    for (UIButton* b : all) {
        b->setImage(UIImage::imageNamed(QStringLiteral("contest_vote")), UIControlStateNormal);
        b->setTitleColor(UIColor::redColor(), UIControlStateNormal);
        b->setTitle(QStringLiteral("7"), UIControlStateNormal);
    }
    // This is the only setting in which the two pairs differ. It concerns the highlighted look, so
    // it matters once the buttons are pressed at the end of the test.
    plainSecond.setAdjustsImageWhenHighlighted(false);
    second.setAdjustsImageWhenHighlighted(false);
    // Gives back a bool instead of expecting a match itself, so that it can also state that two
    // looks must differ.
    const auto same = [](DrawnButton& kept, UIButton& plain) {
        return oltest::largestDifference(shot(kept, 1), shot(plain, 1)) <= kBlendRounding;
    };
    // The first button has to be drawn before the second, so that a drawing for this look already
    // exists when the second asks for one.
    EXPECT_TRUE(same(first, plainFirst));
    EXPECT_TRUE(same(second, plainSecond)) << "the drawing the first button made";
    // Only the first pair moves on to 8, while the second stays at 7. The casts give the braced
    // list a single element type, which it needs for the loop to compile.
    for (UIButton* b : {static_cast<UIButton*>(&first), static_cast<UIButton*>(&plainFirst)})
        b->setTitle(QStringLiteral("8"), UIControlStateNormal);
    EXPECT_TRUE(same(first, plainFirst)) << "a new title";
    EXPECT_TRUE(same(second, plainSecond)) << "the other button keeps its title";
    // With every title equal again, only the image setting separates the two pairs once they are
    // pressed. Sharing by title and state alone would give one button the other's look.
    for (UIButton* b : all)
        b->setTitle(QStringLiteral("9"), UIControlStateNormal);
    for (UIButton* b : all)
        b->setHighlighted(true);
    EXPECT_TRUE(same(first, plainFirst)) << "pressed, the image dimmed";
    EXPECT_TRUE(same(second, plainSecond)) << "pressed, the image as it is";
    // Without this, the two checks above would also pass if the setting had no effect and both
    // pressed looks were the same.
    EXPECT_FALSE(same(second, plainFirst)) << "the two pressed looks differ";
}

TEST(DrawnParts, APartDrawsAgainWhenItChangesAndNotWhenHidden)
{
    DrawnCanvas canvas(kHost);
    DrawnLabel* name = canvas.add<DrawnLabel>();
    name->setFrame(CGRect(8, 10, 140, 30));
    name->setText(QStringLiteral("妈妈1"));
    const QImage first = shot(canvas, 1);
    name->setText(QStringLiteral("妈妈2"));
    const QImage second = shot(canvas, 1);
    EXPECT_NE(second, first);
    name->setHidden(true);
    // Same size and format as the shots and the same white that shot fills with, so equality means
    // the hidden label left no mark at all.
    QImage blank(second.size(), QImage::Format_ARGB32_Premultiplied);
    blank.fill(Qt::white);
    EXPECT_EQ(shot(canvas, 1), blank);
    addPictures();
    DrawnPicture* portrait = canvas.add<DrawnPicture>();
    portrait->setFrame(CGRect(10, 10, 40, 40));
    portrait->setImage(UIImage::imageNamed(QStringLiteral("DefaultPortrait")));
    const QImage withPortrait = shot(canvas, 1);
    // Only the origin changes, from x 10 to x 20, with size and image kept. The label is still
    // hidden, so any difference comes from the portrait.
    portrait->setFrame(CGRect(20, 10, 40, 40));
    EXPECT_NE(shot(canvas, 1), withPortrait) << "a moved picture is drawn where it is now";
}

TEST(DrawnParts, TheSceneCheckSeesDrawnPartsAsTheViewsTheyStandFor)
{
    addPictures();
    // The member defaults apply only to members left out of a case. Where a case writes {} for
    // mode to reach hidden, mode gets the enum's zero value, not truncation.
    struct Text {
        CGRect frame;
        QString text;
        NSLineBreakMode mode = NSLineBreakByTruncatingTail;
        bool hidden = false;
    };
    // In the case of the name running into the count, the first frame spans x 8 to 88 and the
    // second begins at 60. The pair is expected to yield one problem, not one for each label. The
    // hidden case uses the same frames and expects none.
    const struct {
        const char* name;
        std::vector<Text> texts;
        const char* picture;
        std::vector<QString> problems; // how each fault starts, as the check words it for views
    } cases[] = {
        {"two names apart", {{CGRect(8, 4, 140, 20), QStringLiteral("妈妈")}, {CGRect(8, 30, 140, 20), QStringLiteral("来自3个亲友")}}, "rank1", {}},
        {"a name running into the count", {{CGRect(8, 4, 80, 20), QStringLiteral("妈妈妈妈")}, {CGRect(60, 4, 80, 20), QStringLiteral("1280分")}},
         nullptr, {QStringLiteral("its text overlaps")}},
        {"a hidden text beside a name", {{CGRect(8, 4, 80, 20), QStringLiteral("妈妈妈妈")}, {CGRect(60, 4, 80, 20), QStringLiteral("1280分"), {}, true}},
         nullptr, {}},
        {"a clipped name", {{CGRect(8, 4, 30, 20), QStringLiteral("一个很长很长的名字"), NSLineBreakByClipping}}, nullptr,
         {QStringLiteral("its text is")}},
        {"a line too low for its text", {{CGRect(8, 4, 140, 8), QStringLiteral("妈妈")}}, nullptr, {QStringLiteral("its line is")}},
        {"a picture not found", {}, "no_such_picture", {QStringLiteral("shows the picture \"no_such_picture\"")}},
    };
    const auto starts = [](const QList<UISceneFault>& faults) {
        std::vector<QString> out;
        for (const UISceneFault& f : faults)
            out.push_back(f.problem);
        return out;
    };
    // Compares beginnings only, so whatever the check adds after them is free to vary. The size
    // assertion leaves just this lambda, which keeps the indexing within both lists and lets the
    // remaining cases run.
    const auto expectStarts = [](const std::vector<QString>& got, const std::vector<QString>& want, const char* how) {
        ASSERT_EQ(got.size(), want.size()) << how;
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_TRUE(got[i].startsWith(want[i])) << how << ": " << got[i].toStdString();
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A null image is not ruled out here, since one case asks for a picture that does not
        // exist. Both sides receive only this image, so the name expected in the report has to
        // come from it.
        const UIImage picture = c.picture ? UIImage::imageNamed(QString::fromUtf8(c.picture)) : UIImage();
        UIView viewsWindow(CGRect(0, 0, 200, 100));
        auto* views = new UIView(kHost);
        viewsWindow.addSubview(views);
        UIView drawnWindow(CGRect(0, 0, 200, 100));
        auto* canvas = new DrawnCanvas(kHost);
        drawnWindow.addSubview(canvas);
        // Labels and parts are added in the same order with the same values, because the problems
        // are later matched to the expected ones by position.
        for (const Text& t : c.texts) {
            auto* label = new UILabel(t.frame);
            auto* drawn = canvas->add<DrawnLabel>();
            drawn->setFrame(t.frame);
            label->setText(t.text);
            drawn->setText(t.text);
            label->setLineBreakMode(t.mode);
            drawn->setLineBreakMode(t.mode);
            label->setHidden(t.hidden);
            drawn->setHidden(t.hidden);
            views->addSubview(label);
        }
        if (c.picture) {
            auto* view = new UIImageView(CGRect(150, 4, 20, 20));
            view->setImage(picture);
            views->addSubview(view);
            auto* drawn = canvas->add<DrawnPicture>();
            drawn->setFrame(CGRect(150, 4, 20, 20));
            drawn->setImage(picture);
        }
        viewsWindow.show();
        drawnWindow.show();
        // Both trees are held to the same written list and not merely to each other, so a check
        // that found nothing in either would still fail the cases that expect a problem.
        expectStarts(starts(UICheckScene(&viewsWindow)), c.problems, "views");
        expectStarts(starts(UICheckScene(&drawnWindow)), c.problems, "drawn");
    }
}

} // namespace
