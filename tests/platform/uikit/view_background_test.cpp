// A view's background shows wherever its subviews do not hide it: under a see-through, rounded, faded or hidden
// subview, beside a subview that covers part of it, and nowhere under subviews that cover it with opaque squares.
#include "uikit_fixture.h"

#include <QImage>
#include <QPainter>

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

// A subview of the card: its frame, background, alpha, hidden state and corner radius.
struct Square {
    CGRect frame;
    QColor colour;
    CGFloat alpha = 1;
    bool hidden = false;
    CGFloat radius = 0;
};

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
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UIView host(CGRect(0, 0, 100, 100));
        host.setBackgroundColor(UIColor::redColor());
        auto* card = new UIView(CGRect(10, 10, 80, 80));
        card->setBackgroundColor(UIColor::whiteColor());
        host.addSubview(card);
        for (const Square& q : c.squares) {
            auto* v = new UIView(q.frame);
            v->setBackgroundColor(UIColor(q.colour));
            v->setAlpha(q.alpha);
            v->setHidden(q.hidden);
            v->layer()->setCornerRadius(q.radius);
            card->addSubview(v);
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

} // namespace
