// Pictures from bytes: raster formats decode, drawings (SVG) and junk from outside are refused. The frosted copy
// of a picture: blurred across edges, flat areas kept (edges do not darken), size in points kept, tint laid over.
// A picture with caps stretched over a rectangle of fractional place or size covers it without seams. A photo drawn
// scaled from its kept scaling shows the pixels of scaling it in place, and another photo of the same size its own;
// a drawing (SVG) drawn from its kept rendering, also starting inside a pixel, shows the pixels of its vectors.
// Kept pixels laid on the device's pixels without smoothing show what the smoothed drawing of them shows.
#include "uikit/UIDevicePixels.h"
#include "uikit/UIImage+ImageEffects.h"
#include "uikit/UIImage.h"
#include "uikit/UIImageView.h"

#include "image_difference.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

namespace {

QByteArray encoded(const char* format)
{
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

TEST(ImageWithData, RasterDecodesAndDrawingsOrJunkAreRefused)
{
    const QByteArray svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"6\"><rect width=\"8\" height=\"6\"/></svg>";
    const struct {
        const char* name;
        QByteArray bytes;
        bool decodes;
    } cases[] = {
        {"png", encoded("PNG"), true},
        {"jpeg", encoded("JPEG"), true},
        {"svg", svg, false},
        {"svg with an XML prolog", "<?xml version=\"1.0\"?>\n" + svg, false},
        {"svg referring to a local file",
         "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"8\" height=\"6\">"
         "<image xlink:href=\"/etc/hostname\" width=\"8\" height=\"6\"/></svg>",
         false},
        {"truncated png", encoded("PNG").left(20), false},
        {"junk", "not a picture", false},
        {"empty", QByteArray(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const UIImage image = UIImage::imageWithData(c.bytes);
        EXPECT_EQ(!image.isNull(), c.decodes);
        if (c.decodes) {
            EXPECT_EQ(image.size(), CGSize(8, 6));
        }
    }
}

// A white picture of 200 x 120 pixels at SCALE with a black square of 40 pixels whose left edge is at x = 100.
UIImage squareOnWhite(qreal scale)
{
    QImage image(200, 120, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter(&image).fillRect(100, 40, 40, 40, Qt::black);
    return UIImage(QPixmap::fromImage(image), scale);
}

// The grey level at a point given in points of the picture.
int greyAt(const UIImage& image, qreal x, qreal y)
{
    const QImage img = image.pixmap().toImage();
    return qGray(img.pixel(std::min(img.width() - 1, int(x * image.scale())), std::min(img.height() - 1, int(y * image.scale()))));
}

TEST(ImageBlur, SoftensEdgesKeepsFlatAreasAndSize)
{
    const struct {
        const char* name;
        qreal scale;
        CGFloat radius;
        UIColor tint;
        int far; // the grey far from the square
    } cases[] = {
        {"scale 1", 1, 6, UIColor::clearColor(), 255},
        {"scale 2 (the radius is in points)", 2, 3, UIColor::clearColor(), 255},
        {"large radius, shrunk before blurring", 1, 16, UIColor::clearColor(), 255},
        {"tinted", 1, 6, UIColor::colorWithWhite(0, 0.6), 102},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const UIImage source = squareOnWhite(c.scale);
        const UIImage blurred = UIImageApplyBlur(source, c.radius, c.tint);
        ASSERT_FALSE(blurred.isNull());
        EXPECT_NEAR(blurred.size().width(), source.size().width(), 1);
        EXPECT_NEAR(blurred.size().height(), source.size().height(), source.size().height() / 50) << "shrunk before blurring";
        const qreal left = 100 / c.scale, top = 40 / c.scale, side = 40 / c.scale;
        // Far from the square and at the picture's corners (edges repeat their pixels: no dark rim).
        for (const QPointF& p : {QPointF(5, 5), QPointF(source.size().width() - 1, source.size().height() - 1), QPointF(20 / c.scale, 100 / c.scale)})
            EXPECT_NEAR(greyAt(blurred, p.x(), p.y()), c.far, 3) << p.x() << "," << p.y();
        // Across the left edge the grey runs down gradually: lighter outside, darker inside, neither extreme.
        const qreal mid = top + side / 2;
        const int outside = greyAt(blurred, left - c.radius / 2, mid);
        const int onEdge = greyAt(blurred, left, mid);
        const int inside = greyAt(blurred, left + c.radius / 2, mid);
        EXPECT_LT(outside, c.far - 10);
        EXPECT_GT(outside, onEdge);
        EXPECT_GT(onEdge, inside);
        EXPECT_GT(inside, 0);
        EXPECT_EQ(greyAt(source, left - c.radius / 2, mid), 255) << "the source stays sharp";
    }
}

TEST(ImageBlur, NullAndZeroRadius)
{
    EXPECT_TRUE(UIImageApplyBlur(UIImage(), 10).isNull());
    const UIImage source = squareOnWhite(1);
    const UIImage copy = UIImageApplyBlur(source, 0);
    EXPECT_EQ(copy.pixmap().toImage().convertToFormat(QImage::Format_RGB32), source.pixmap().toImage());
}

// A stretched picture's nine parts meet without a gap whatever the rectangle's place and size in points: a
// button 157.5 points wide (half of a 315-point row) showed a light column where its right cap began.
TEST(ImageCaps, PartsMeetWithoutASeamOnFractionalRectangles)
{
    QImage fill(15, 15, QImage::Format_ARGB32_Premultiplied);
    fill.fill(Qt::blue);
    const UIImage stretched = UIImage(QPixmap::fromImage(fill), 3).resizableImageWithCapInsets(UIEdgeInsetsMake(2, 2, 2, 2));
    const struct {
        CGRect rect;
        qreal dpr;
    } cases[] = {
        {CGRect(0, 0, 157.5, 44), 1},    {CGRect(10.5, 3, 100, 30.5), 1}, {CGRect(0.25, 0, 61.3, 20.7), 1},
        {CGRect(0, 0, 157.5, 44), 2},    {CGRect(10.25, 3, 100.5, 30.25), 2}, {CGRect(3, 2, 40, 20), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rect.x() << "," << c.rect.y() << " " << c.rect.width() << "x"
                                        << c.rect.height() << " at " << c.dpr);
        QImage canvas(QSize(200, 60) * c.dpr, QImage::Format_ARGB32_Premultiplied);
        canvas.setDevicePixelRatio(c.dpr);
        canvas.fill(Qt::white);
        {
            QPainter p(&canvas);  // as a view paints
            p.setRenderHint(QPainter::Antialiasing);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            stretched.drawInRect(&p, c.rect);
        }
        // every device pixel wholly inside the rectangle is the picture's colour
        const int x0 = int(std::ceil(c.rect.left() * c.dpr)), x1 = int(std::floor(c.rect.right() * c.dpr));
        const int y0 = int(std::ceil(c.rect.top() * c.dpr)), y1 = int(std::floor(c.rect.bottom() * c.dpr));
        int seams = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                seams += canvas.pixel(x, y) != QColor(Qt::blue).rgb();
        EXPECT_EQ(seams, 0);
    }
}

// A photo with detail in every pixel, so that any other filter, offset or picture shows.
QPixmap detailedPhoto(int w, int h, int seed)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb((x * 7 + seed) % 256, (y * 13 + x * seed) % 256, (x * y + 3 * seed) % 256));
    return QPixmap::fromImage(image);
}

TEST(ImageScaling, APhotoDrawnFromItsKeptScalingShowsThePixelsOfScalingInPlace)
{
    const struct {
        const char* name;
        CGRect rect;
        qreal dpr;
        bool smooth;
    } cases[] = {
        {"down, whole points", CGRect(3, 2, 120, 90), 1, true},
        {"down at 2x", CGRect(1, 4, 87, 61), 2, true},
        {"up, half points at 2x", CGRect(0.5, 1.5, 250.5, 160), 2, true},
        {"across pixels (drawn in place)", CGRect(0.3, 0.7, 100.4, 70.2), 1, true},
        {"without smoothing", CGRect(5, 5, 150, 100), 1, false},
    };
    const UIImage first(detailedPhoto(300, 200, 1)), second(detailedPhoto(300, 200, 5));
    // Opaque pixels in a format with alpha (a PNG), and a picture that is see-through in part.
    const UIImage withAlphaChannel(QPixmap::fromImage(detailedPhoto(300, 200, 3).toImage().convertToFormat(QImage::Format_ARGB32)));
    QImage partly = detailedPhoto(300, 200, 7).toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < partly.height(); ++y)
        for (int x = 0; x < 40; ++x)
            partly.setPixel(x, y, qRgba(qRed(partly.pixel(x, y)), 90, 200, (x * 6 + y) % 256));
    const UIImage seeThrough(QPixmap::fromImage(partly));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto draw = [&](const std::function<void(QPainter&)>& paint) {
            QImage canvas(QSize(260, 170) * c.dpr, QImage::Format_ARGB32_Premultiplied);
            canvas.setDevicePixelRatio(c.dpr);
            canvas.fill(Qt::white);
            QPainter p(&canvas); // as a view paints
            p.setRenderHint(QPainter::Antialiasing);
            p.setRenderHint(QPainter::SmoothPixmapTransform, c.smooth);
            paint(p);
            p.end();
            return canvas;
        };
        const char* names[] = {"first", "second", "first again", "opaque with an alpha channel", "see-through in part"};
        int named = 0;
        for (const UIImage* photo : {&first, &second, &first, &withAlphaChannel, &seeThrough}) {
            const char* name = names[named++];
            const QImage inPlace = draw([&](QPainter& p) { p.drawPixmap(c.rect, photo->pixmap(), QRectF(photo->pixmap().rect())); });
            // Twice: the second drawing comes from what the first kept.
            for (int round = 0; round < 2; ++round)
                EXPECT_EQ(draw([&](QPainter& p) { photo->drawInRect(&p, c.rect); }), inPlace)
                    << name << " photo, drawing " << round + 1;
        }
    }
}

TEST(ImageScaling, ADrawingFromItsKeptRenderingShowsThePixelsOfItsVectorsAlsoInsideAPixel)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray drawing = "<svg xmlns='http://www.w3.org/2000/svg' width='20' height='20' viewBox='0 0 20 20'>"
                               "<circle cx='10' cy='10' r='7.3' fill='#d03030'/><path d='M2 18 L18 2' stroke='#2050c0' stroke-width='1.3'/>"
                               "<rect x='3.2' y='-2' width='4' height='25' fill='#30a050' fill-opacity='0.6'/></svg>";
    QFile file(dir.filePath(QStringLiteral("kept_icon.svg")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(drawing);
    file.close();
    UIImage::addResourceFolder(dir.path());
    const UIImage icon = UIImage::imageNamed(QStringLiteral("kept_icon"));
    ASSERT_FALSE(icon.isNull());
    QSvgRenderer vectors(drawing);
    const struct {
        const char* name;
        CGRect rect;
        qreal dpr;
    } cases[] = {
        {"whole pixels", CGRect(4, 6, 20, 20), 1},
        {"inside a pixel", CGRect(10.37, 3.5, 20, 20), 1},
        {"inside a pixel at 2x", CGRect(7.3, 2.25, 20, 20), 2},
        {"another size, inside a pixel", CGRect(2.71, 8.1, 33, 26), 1},
        {"a size on part of a pixel (drawn in place)", CGRect(3.5, 3.5, 20.4, 20), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto draw = [&](const std::function<void(QPainter&)>& paint) {
            QImage canvas(QSize(60, 40) * c.dpr, QImage::Format_ARGB32_Premultiplied);
            canvas.setDevicePixelRatio(c.dpr);
            canvas.fill(Qt::white);
            QPainter p(&canvas); // as a view paints
            p.setRenderHint(QPainter::Antialiasing);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            paint(p);
            p.end();
            return canvas;
        };
        const QImage inPlace = draw([&](QPainter& p) {
            p.setClipRect(c.rect, Qt::IntersectClip);
            vectors.render(&p, c.rect);
        });
        // Twice: the second drawing comes from what the first kept.
        for (int round = 0; round < 2; ++round)
            EXPECT_LE(oltest::largestDifference(draw([&](QPainter& p) { icon.drawInRect(&p, c.rect); }), inPlace), 1) << "drawing " << round + 1;
    }
}

// Translucent pixels with detail in every pixel (of every alpha), so that a filter, offset or other blend shows.
QImage translucentDetail(int w, int h, qreal dpr)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qPremultiply(qRgba((x * 7) % 256, (y * 13 + x) % 256, (x * y) % 256, (x * 5 + y * 3) % 256)));
    image.setDevicePixelRatio(dpr);
    return image;
}

TEST(ImageScaling, KeptPixelsLaidOnDevicePixelsShowWhatTheirSmoothedDrawingShows)
{
    // Tall enough (over 96 lines) that a smoothed drawing takes the painter's general way, split across threads.
    const struct {
        const char* name;
        QPointF at;
        qreal canvasDpr, pixelsDpr;
        bool cutByTwoRects;
    } cases[] = {
        {"whole points", QPointF(3, 5), 1, 1, false},
        {"whole points at 2x", QPointF(2, 7), 2, 2, false},
        {"half points at 2x", QPointF(1.5, 0.5), 2, 2, false},
        {"whole points at 3x", QPointF(1, 2), 3, 3, false},
        {"cut by a clip of two rectangles", QPointF(4, 1), 1, 1, true},
        {"cut by a clip of two rectangles at 2x", QPointF(4, 1), 2, 2, true},
        {"inside a pixel (smoothed)", QPointF(2.4, 3.7), 1, 1, false},
        {"another ratio (smoothed)", QPointF(3, 3), 2, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage pixels = translucentDetail(int(90 * c.pixelsDpr), int(120 * c.pixelsDpr), c.pixelsDpr);
        const auto draw = [&](const std::function<void(QPainter&)>& paint) {
            QImage canvas = translucentDetail(int(110 * c.canvasDpr), int(140 * c.canvasDpr), c.canvasDpr);
            canvas = canvas.convertToFormat(QImage::Format_ARGB32_Premultiplied);
            QPainter p(&canvas); // as a view paints
            p.setRenderHint(QPainter::Antialiasing);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            if (c.cutByTwoRects)
                p.setClipRegion(QRegion(0, 0, 50, 60) + QRegion(30, 40, 70, 90));
            paint(p);
            EXPECT_TRUE(p.testRenderHint(QPainter::SmoothPixmapTransform)) << "the painter's smoothing is given back";
            p.end();
            return canvas;
        };
        const QPixmap asPixmap = QPixmap::fromImage(pixels);
        const QImage smoothed = draw([&](QPainter& p) { p.drawImage(c.at, pixels); });
        ASSERT_EQ(draw([&](QPainter& p) { p.drawPixmap(c.at, asPixmap); }), smoothed);
        EXPECT_EQ(draw([&](QPainter& p) { UIDrawOnDevicePixels(&p, c.at, pixels); }), smoothed) << "image";
        EXPECT_EQ(draw([&](QPainter& p) { UIDrawOnDevicePixels(&p, c.at, asPixmap); }), smoothed) << "pixmap";
    }
}

// A round picture (a portrait: corner radius half its side, masked to its bounds) has a smooth edge, blended with
// what lies under it, and its border is drawn over the picture, not hidden under it.
TEST(RoundImageView, EdgeIsAntialiasedAndTheBorderLiesOverThePicture)
{
    QImage red(40, 40, QImage::Format_RGB32);
    red.fill(Qt::red);
    UIView host(CGRect(0, 0, 60, 60));
    host.setBackgroundColor(UIColor::whiteColor());
    auto* portrait = new UIImageView(CGRect(10, 10, 40, 40));
    portrait->setImage(UIImage(QPixmap::fromImage(red)));
    portrait->layer()->setCornerRadius(20);
    portrait->layer()->setMasksToBounds(true);
    host.addSubview(portrait);
    host.show();
    const QImage plain = host.grab().toImage();
    int blended = 0;
    for (int y = 0; y < plain.height(); ++y)
        for (int x = 0; x < plain.width(); ++x) {
            const QColor c = plain.pixelColor(x, y);
            blended += c.red() > 250 && c.green() > 5 && c.green() < 250;
        }
    EXPECT_GT(blended, 40) << "pixels of the circle's edge mix the picture with the white under it";
    EXPECT_EQ(plain.pixelColor(30, 30), QColor(Qt::red));
    EXPECT_EQ(plain.pixelColor(11, 11), QColor(Qt::white)) << "the corner is cut";

    portrait->layer()->setBorderColor(UIColor::blackColor());
    portrait->layer()->setBorderWidth(2);
    const QImage ringed = host.grab().toImage();
    EXPECT_LT(ringed.pixelColor(30, 10).red(), 40) << "the ring at the top lies over the picture";
    EXPECT_EQ(ringed.pixelColor(30, 30), QColor(Qt::red));
}

} // namespace
