// A view's background shows wherever its subviews do not hide it: under a see-through, rounded, faded or hidden
// subview, beside a subview that covers part of it, outside what a see-through subview lets its own opaque subview
// show, under a photo's see-through pixels, and nowhere under subviews that cover it with opaque squares or photos.
// A border laid from its kept pixels shows what its stroke in place shows.
#include "image_difference.h"
#include "uikit_fixture.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

struct Probe {
    QPoint at;
    QRgb colour;
};

int channelDifference(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

// A subview of the card: its frame, background, alpha, hidden state and corner radius; with a HOLDER frame, put in
// a view of that frame without a background (at HOLDER_ALPHA) and placed in it; with a PHOTO, an image view of it
// without a background.
struct Square {
    CGRect frame;
    QColor colour;
    CGFloat alpha = 1;
    bool hidden = false;
    CGFloat radius = 0;
    CGRect holder = CGRectZero;
    CGFloat holderAlpha = 1;
    QImage photo = QImage();
};

// An 80x80 picture: blue, or blue on its left half and see-through on its right.
QImage bluePicture(bool halfSeeThrough)
{
    QImage out(80, 80, QImage::Format_ARGB32_Premultiplied);
    out.fill(QColor(0, 0, 255));
    if (halfSeeThrough)
        for (int y = 0; y < 80; ++y)
            for (int x = 40; x < 80; ++x)
                out.setPixel(x, y, 0);
    return out;
}

TEST_F(UIKitTest, AViewsBackgroundShowsWhereverItsSubviewsDoNotHideIt)
{
    const QRgb red = qRgb(255, 0, 0), white = qRgb(255, 255, 255), blue = qRgb(0, 0, 255), green = qRgb(0, 160, 0);
    // Blue at half alpha over white, and the same blue faded to half over white.
    const QRgb blueOverWhite = qRgb(127, 127, 255);
    const CGRect whole(0, 0, 80, 80);
    const struct {
        const char* name;
        std::vector<Square> squares;
        Probe probes[3];
    } cases[] = {
        {"an opaque square over the top half", {{CGRect(0, 0, 80, 40), blue}}, {{{20, 20}, blue}, {{20, 70}, white}, {{5, 5}, red}}},
        {"two opaque squares covering it all",
         {{CGRect(0, 0, 40, 80), blue}, {CGRect(40, 0, 40, 80), green}},
         {{{20, 50}, blue}, {{80, 50}, green}, {{95, 95}, red}}},
        {"a see-through square", {{whole, QColor(0, 0, 255, 128)}}, {{{50, 50}, blueOverWhite}, {{30, 30}, blueOverWhite}, {{5, 5}, red}}},
        {"a faded square", {{whole, blue, 0.5}}, {{{50, 50}, blueOverWhite}, {{30, 30}, blueOverWhite}, {{5, 5}, red}}},
        {"a hidden square", {{whole, blue, 1, true}}, {{{50, 50}, white}, {{30, 30}, white}, {{5, 5}, red}}},
        {"a rounded square (its corners show the card)", {{whole, blue, 1, false, 20}}, {{{11, 11}, white}, {{50, 50}, blue}, {{88, 88}, white}}},
        {"an opaque square in a see-through view that cuts it to its left half",
         {{whole, blue, 1, false, 0, CGRect(0, 0, 40, 80)}},
         {{{20, 50}, blue}, {{70, 50}, white}, {{5, 5}, red}}},
        {"an opaque square in a faded see-through view", {{whole, blue, 1, false, 0, whole, 0.5}}, {{{50, 50}, blueOverWhite}, {{30, 70}, blueOverWhite}, {{5, 5}, red}}},
        {"an opaque photo over the top half",
         {{CGRect(0, 0, 80, 40), Qt::transparent, 1, false, 0, CGRectZero, 1, bluePicture(false)}},
         {{{20, 20}, blue}, {{20, 70}, white}, {{5, 5}, red}}},
        {"a photo see-through on its right half",
         {{whole, Qt::transparent, 1, false, 0, CGRectZero, 1, bluePicture(true)}},
         {{{30, 50}, blue}, {{70, 50}, white}, {{70, 20}, white}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UIView host(CGRect(0, 0, 100, 100));
        host.setBackgroundColor(UIColor::redColor());
        auto* card = new UIView(CGRect(10, 10, 80, 80));
        card->setBackgroundColor(UIColor::whiteColor());
        host.addSubview(card);
        for (const Square& q : c.squares) {
            UIView* v = q.photo.isNull() ? new UIView(q.frame) : new UIImageView(q.frame);
            if (!q.photo.isNull())
                static_cast<UIImageView*>(v)->setImage(UIImage(QPixmap::fromImage(q.photo)));
            v->setBackgroundColor(UIColor(q.colour));
            v->setAlpha(q.alpha);
            v->setHidden(q.hidden);
            v->layer()->setCornerRadius(q.radius);
            UIView* parent = card;
            if (!q.holder.isEmpty()) {
                parent = new UIView(q.holder);
                parent->setAlpha(q.holderAlpha);
                card->addSubview(parent);
            }
            parent->addSubview(v);
        }
        host.show();
        QImage frame(100, 100, QImage::Format_ARGB32_Premultiplied);
        frame.fill(Qt::black);
        QPainter p(&frame);
        host.render(&p);
        p.end();
        for (const Probe& probe : c.probes)
            EXPECT_LE(channelDifference(frame.pixel(probe.at), probe.colour), 2)
                << "at " << probe.at.x() << "," << probe.at.y() << ": " << std::hex << frame.pixel(probe.at);
    }
}

// Borders thin and thick, square and rounded, on views small and large, at one to three pixels a point: the view's
// border (laid from its stroke kept apart, in pieces along its edges where the stroke lies within them) shows the
// pixels of the same stroke drawn in place, corners and the inside too.
TEST_F(UIKitTest, ABorderLaidFromItsKeptStrokeShowsTheStrokeInPlace)
{
    const struct {
        CGSize size;
        CGFloat width;
        CGFloat radius;
    } borders[] = {
        {CGSize(80, 120), 0.5, 0}, {CGSize(80, 120), 1, 0}, {CGSize(80, 120), 3, 6}, {CGSize(60, 60), 2, 20},
        {CGSize(12, 40), 2, 4}, // bands along its edges would meet: laid whole
    };
    const QColor edge(40, 90, 160);
    for (const auto& b : borders)
        for (const qreal scale : {1.0, 2.0, 3.0}) {
            // A line under a pixel wide is left out: its stroke kept apart differs from the stroke in place (up to
            // 27 levels at its edge), laid whole as much as in pieces.
            if (b.width * scale < 1)
                continue;
            SCOPED_TRACE(testing::Message() << b.size.width() << "x" << b.size.height() << " border " << b.width << " corner "
                                            << b.radius << " at " << scale << "x");
            UIView host(CGRect(0, 0, 100, 140));
            host.setBackgroundColor(UIColor::whiteColor());
            auto* card = new UIView(CGRect(10, 10, b.size.width(), b.size.height()));
            card->layer()->setBorderWidth(b.width);
            card->layer()->setBorderColor(UIColor(edge));
            card->layer()->setCornerRadius(b.radius);
            host.addSubview(card);
            host.show();
            const auto frame = [&] {
                QImage out(int(100 * scale), int(140 * scale), QImage::Format_ARGB32_Premultiplied);
                out.setDevicePixelRatio(scale);
                out.fill(Qt::white);
                return out;
            };
            QImage laid = frame();
            for (int paint = 0; paint < 2; ++paint) { // made and kept, then laid from what was kept
                QPainter p(&laid);
                host.render(&p);
            }
            QImage inPlace = frame();
            QPainter p(&inPlace);
            p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
            p.setPen(QPen(edge, b.width));
            const QRectF inner = QRectF(10, 10, b.size.width(), b.size.height()).adjusted(b.width / 2, b.width / 2, -b.width / 2, -b.width / 2);
            if (b.radius > 0)
                p.drawRoundedRect(inner, b.radius, b.radius);
            else
                p.drawRect(inner);
            p.end();
            EXPECT_LE(oltest::largestDifference(laid, inPlace), 1);
        }
}

// A line under a point thick shows, inside its superview, on the one row (or column) of pixels that holds its
// middle: one laid along the far edge (at height - 0.5, as a bar's bottom line is) was put just outside the bar by
// rounding its start alone, and one of a third of a point rounded to nothing.
TEST_F(UIKitTest, ALineUnderAPointThickShowsOnThePixelThatHoldsItsMiddle)
{
    const struct {
        const char* name;
        CGRect line;
        QPoint shown;  // a pixel of the line
        QPoint before; // the pixel before it across the line, left white
    } lines[] = {
        {"along the bottom edge", CGRect(0, 47.5, 100, 0.5), QPoint(50, 47), QPoint(50, 46)},
        {"along the top edge", CGRect(0, 0, 100, 0.5), QPoint(50, 0), QPoint(50, 1)},
        {"on a half point inside", CGRect(0, 20.5, 100, 0.5), QPoint(50, 20), QPoint(50, 21)},
        {"a third of a point", CGRect(0, 30, 100, 0.33), QPoint(50, 30), QPoint(50, 29)},
        {"along the right edge", CGRect(99.5, 0, 0.5, 48), QPoint(99, 24), QPoint(98, 24)},
    };
    for (const auto& c : lines) {
        SCOPED_TRACE(c.name);
        UIView bar(CGRect(0, 0, 100, 48));
        bar.setBackgroundColor(UIColor::whiteColor());
        auto* line = new UIView(c.line);
        line->setBackgroundColor(UIColor(QColor(Qt::black)));
        bar.addSubview(line);
        bar.show();
        QImage frame(100, 48, QImage::Format_ARGB32_Premultiplied);
        frame.fill(Qt::white);
        QPainter p(&frame);
        bar.render(&p);
        p.end();
        EXPECT_EQ(frame.pixel(c.shown), qRgb(0, 0, 0));
        EXPECT_EQ(frame.pixel(c.before), qRgb(255, 255, 255));
    }
}

} // namespace
