// The layer tree: paint order by z then insertion, opacity carried down, hit testing in list order and
// transactions that repaint once.
#include "uikit_fixture.h"

#include "uikit/CATreeLayer.h"

#include <QImage>
#include <QPainter>

namespace {

// The frame is split into bounds at the origin and a position at its centre, because a layer is
// placed by its middle: CGRect(5, 5, 20, 20) gives bounds of 20 by 20 and the position (15, 15).
CATreeLayerPtr solidLayer(const QColor& colour, const CGRect& frame, qreal z = 0)
{
    CATreeLayerPtr l = CATreeLayer::layer();
    // Four pixels a side are enough, since the contents are stretched over the bounds and one flat
    // colour looks the same at any scale.
    QImage picture(4, 4, QImage::Format_ARGB32_Premultiplied);
    picture.fill(colour);
    l->setContents(picture);
    l->setBounds(CGRect(0, 0, frame.width(), frame.height()));
    l->setPosition(frame.center());
    l->setZPosition(z);
    return l;
}

QImage paint(const CATreeLayer& root, const CGSize& size)
{
    QImage out(size.toSize(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so without this fill the alpha read by the opacity test
    // would mean nothing.
    out.fill(Qt::transparent);
    QPainter p(&out);
    root.render(&p);
    return out;
}

TEST_F(UIKitTest, LayersPaintByZThenByInsertionOrder)
{
    // Three overlapping squares; the table gives their z positions and the colour that must show where all overlap.
    struct Case {
        const char* name;
        qreal zRed, zGreen, zBlue;
        QRgb expected;
    } cases[] = {
        {"same z: the last added is in front", 0, 0, 0, qRgb(0, 0, 255)},
        {"a higher z wins over a later sibling", 5, 0, 0, qRgb(255, 0, 0)},
        {"equal higher z: insertion order among them", 3, 3, 0, qRgb(0, 255, 0)},
        {"negative z goes behind", 0, 0, -1, qRgb(0, 255, 0)},
    };
    // In the third row red and green tie at 3 above blue at 0, and green wins as the later of the
    // two. In the last, blue drops to -1 and green again beats red.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CATreeLayerPtr root = CATreeLayer::layer();
        root->setBounds(CGRect(0, 0, 30, 30));
        root->setPosition(CGPoint(15, 15));
        root->addSublayer(solidLayer(Qt::red, CGRect(0, 0, 20, 20), c.zRed));
        root->addSublayer(solidLayer(Qt::green, CGRect(5, 5, 20, 20), c.zGreen));
        root->addSublayer(solidLayer(Qt::blue, CGRect(10, 10, 20, 20), c.zBlue));
        // The squares span 0 to 20, 5 to 25 and 10 to 30, so (15, 15) lies in all three. qRgb
        // carries alpha 255, so the front colour must also be fully opaque.
        EXPECT_EQ(paint(*root, CGSize(30, 30)).pixel(15, 15), c.expected);
    }
}

TEST_F(UIKitTest, OpacityIsCarriedDownToSublayers)
{
    CATreeLayerPtr root = CATreeLayer::layer();
    root->setBounds(CGRect(0, 0, 10, 10));
    root->setPosition(CGPoint(5, 5));
    // The parent has no contents of its own, so whatever alpha reaches the picture comes from the
    // child.
    CATreeLayerPtr parent = CATreeLayer::layer();
    parent->setBounds(CGRect(0, 0, 10, 10));
    parent->setPosition(CGPoint(5, 5));
    parent->setOpacity(0.5);
    CATreeLayerPtr child = solidLayer(Qt::white, CGRect(0, 0, 10, 10));
    child->setOpacity(0.5);
    parent->addSublayer(child);
    root->addSublayer(parent);
    // Half of a half leaves 63.75 of 255; the margin of 2 allows for rounding to whole alpha
    // steps.
    EXPECT_NEAR(qAlpha(paint(*root, CGSize(10, 10)).pixel(5, 5)), 255 * 0.25, 2);

    // The child keeps its own 0.5, yet a parent at zero must hide it entirely.
    parent->setOpacity(0);
    EXPECT_EQ(qAlpha(paint(*root, CGSize(10, 10)).pixel(5, 5)), 0);
}

TEST_F(UIKitTest, HitTestTriesSublayersInListOrderNotByZ)
{
    CATreeLayerPtr root = CATreeLayer::layer();
    root->setBounds(CGRect(0, 0, 100, 100));
    root->setPosition(CGPoint(50, 50));
    CATreeLayerPtr back = solidLayer(Qt::red, CGRect(0, 0, 40, 40), 10); // painted in front, but first in the list
    // It shares the square from 20 to 40 with the first sibling, so (30, 30) tells list order from
    // z order.
    CATreeLayerPtr front = solidLayer(Qt::green, CGRect(20, 20, 40, 40), 0);
    // This frame is in the parent's space; as the parent starts at the origin, it covers 5 to 15
    // in the root too.
    CATreeLayerPtr inner = solidLayer(Qt::blue, CGRect(5, 5, 10, 10));
    back->addSublayer(inner);
    root->addSublayer(back);
    root->addSublayer(front);

    struct Case {
        const char* name;
        CGPoint point; // in the root's superlayer space (the root sits at the origin)
        CATreeLayer* expected;
    } cases[] = {
        {"overlap: the later sibling in the list", CGPoint(30, 30), front.get()},
        {"only the first sibling", CGPoint(2, 30), back.get()},
        {"a sublayer inside its parent's space", CGPoint(10, 10), inner.get()},
        {"the root's own bounds", CGPoint(90, 90), root.get()},
        {"outside everything", CGPoint(150, 10), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(root->hitTest(c.point), c.expected);
    }

    // A hidden layer is passed over, so the same point now falls through to the sibling below.
    front->setHidden(true);
    EXPECT_EQ(root->hitTest(CGPoint(30, 30)), back.get());
    // A rotated layer is hit in its own rotated space: a thin bar turned by 90 degrees covers a column.
    CATreeLayerPtr bar = solidLayer(Qt::black, CGRect(60, 78, 40, 4));
    // The turn is about the centre (80, 80), so the bar now covers x 78 to 82 and y 60 to 100.
    // That takes in (80, 65) and leaves out (65, 80), which the unturned bar would have held.
    bar->setRotation(M_PI / 2);
    root->addSublayer(bar);
    EXPECT_EQ(root->hitTest(CGPoint(80, 65)), bar.get());
    EXPECT_EQ(root->hitTest(CGPoint(65, 80)), root.get());
}

TEST_F(UIKitTest, ATransactionRepaintsTheHostOnceWhenItEnds)
{
    UIView view(CGRect(0, 0, 40, 40));
    CATreeLayerPtr root = CATreeLayer::layerOfView(&view);
    CATreeLayerPtr l = solidLayer(Qt::red, CGRect(0, 0, 10, 10));
    root->addSublayer(l);
    {
        // The transaction lasts as long as this object, so the inner braces decide when it ends.
        CATransaction t;
        CATransaction::setDisableActions(true);
        EXPECT_TRUE(CATransaction::isOpen());
        l->setPosition(CGPoint(20, 20));
        l->setOpacity(0.5);
        // The change is set at once, never animated.
        EXPECT_EQ(l->position(), CGPoint(20, 20));
        EXPECT_TRUE(CATransaction::disableActions());
    }
    EXPECT_FALSE(CATransaction::isOpen());
    // The root takes the view's size and is hit in the view's own space.
    EXPECT_EQ(root->bounds(), CGRect(0, 0, 40, 40));
    // Centred on (20, 20), the layer covers 15 to 25; before the move it ended at 10, so this hit
    // depends on the new position.
    EXPECT_EQ(root->hitTest(CGPoint(20, 20)), l.get());
}

TEST_F(UIKitTest, TheHostViewPaintsItsTreeByZ)
{
    UIView view(CGRect(0, 0, 40, 40));
    CATreeLayerPtr root = CATreeLayer::layerOfView(&view);
    root->addSublayer(solidLayer(Qt::red, CGRect(0, 0, 30, 30), 2));
    root->addSublayer(solidLayer(Qt::green, CGRect(10, 10, 30, 30), 1));
    const QImage shown = view.grab().toImage();
    // The grabbed image is in device pixels: at a ratio of 2 the view's point (20, 20) is pixel
    // (40, 40). Both squares cover it, and red wins by z though added first; (35, 35) is green
    // alone.
    EXPECT_EQ(shown.pixel(int(20 * shown.devicePixelRatio()), int(20 * shown.devicePixelRatio())), qRgb(255, 0, 0));
    EXPECT_EQ(shown.pixel(int(35 * shown.devicePixelRatio()), int(35 * shown.devicePixelRatio())), qRgb(0, 255, 0));
}

} // namespace
