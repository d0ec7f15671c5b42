// Pictures from bytes: raster formats decode, drawings (SVG) and junk from outside are refused.
#include "uikit/UIImage.h"

#include <QBuffer>
#include <QImage>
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

} // namespace
