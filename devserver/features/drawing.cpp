/*
 * Renders one list of coloured shapes either as SVG text or as PNG bytes. Both paint in list
 * order, so later shapes cover earlier ones. The SVG leaves the geometry to the viewer, while the
 * PNG tests sample points against each shape, so a new or changed kind must be handled in both
 * places to keep the pictures alike. Uncovered areas are white in the PNG and unpainted in the
 * SVG.
 */
#include "drawing.h"

#include <png.h>

#include <cstdio>

namespace devserver::drawing {

namespace {

std::string hex(unsigned rgb)
{
    // Room for the hash sign, six digits and the terminator.
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%06X", rgb);
    return buf;
}

std::string num(double v) { return std::to_string(v); }

// The meaning of a and b depends on the kind: width and height of a rectangle, radii of an ellipse
// around x and y, or the second corner of a triangle.
bool inside(const Shape& sh, double px, double py)
{
    switch (sh.kind) {
    case Shape::Rect: return px >= sh.x && px < sh.x + sh.a && py >= sh.y && py < sh.y + sh.b;
    case Shape::Triangle: {
        const auto side = [&](double ax, double ay, double bx, double by) { return (bx - ax) * (py - ay) - (by - ay) * (px - ax); };
        const double d1 = side(sh.x, sh.y, sh.a, sh.b), d2 = side(sh.a, sh.b, sh.x3, sh.y3), d3 = side(sh.x3, sh.y3, sh.x, sh.y);
        // Equal signs mean the point is on the same side of all three edges, whichever way the
        // corners run. For corners (0,0), (4,0), (0,4), point (1,1) gives 4, 8, 4 and is inside;
        // (4,4) gives 16, -16, 16 and is outside.
        return (d1 >= 0 && d2 >= 0 && d3 >= 0) || (d1 <= 0 && d2 <= 0 && d3 <= 0);
    }
    case Shape::UpperEllipse:
        // y grows downwards, so a larger py is below the centre line; the rest is the plain
        // ellipse test.
        if (py > sh.y)
            return false;
        [[fallthrough]];
    case Shape::Ellipse: {
        const double dx = (px - sh.x) / sh.a, dy = (py - sh.y) / sh.b;
        return dx * dx + dy * dy <= 1;
    }
    }
    return false;
}

} // namespace

std::string svg(const std::vector<Shape>& shapes, int width, int height)
{
    const std::string w = std::to_string(width), h = std::to_string(height);
    std::string s = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + w + "\" height=\"" + h + "\" viewBox=\"0 0 " + w + " " + h + "\">";
    for (const Shape& sh : shapes) {
        // Begins with the quote that closes the preceding attribute, so every case must leave its
        // last value open.
        const std::string fill = "\" fill=\"" + hex(sh.rgb) + "\"/>";
        switch (sh.kind) {
        case Shape::Rect:
            s += "<rect x=\"" + num(sh.x) + "\" y=\"" + num(sh.y) + "\" width=\"" + num(sh.a) + "\" height=\"" + num(sh.b) + fill;
            break;
        case Shape::Ellipse:
            s += "<ellipse cx=\"" + num(sh.x) + "\" cy=\"" + num(sh.y) + "\" rx=\"" + num(sh.a) + "\" ry=\"" + num(sh.b) + fill;
            break;
        case Shape::UpperEllipse:
            // Sweep flag 1 takes the arc from the left end over the top to the right end, and Z
            // closes the flat side.
            s += "<path d=\"M" + num(sh.x - sh.a) + " " + num(sh.y) + " A" + num(sh.a) + " " + num(sh.b) + " 0 0 1 " +
                 num(sh.x + sh.a) + " " + num(sh.y) + " Z" + fill;
            break;
        case Shape::Triangle:
            s += "<path d=\"M" + num(sh.x) + " " + num(sh.y) + " L" + num(sh.a) + " " + num(sh.b) + " L" + num(sh.x3) + " " +
                 num(sh.y3) + " Z" + fill;
            break;
        }
    }
    return s + "</svg>";
}

std::string png(const std::vector<Shape>& shapes, int width, int height)
{
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned sum[3] = {0, 0, 0};
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx) {
                    // Sixteen samples per pixel, at 0.125, 0.375, 0.625 and 0.875 along both axes,
                    // smooth the edges.
                    const double px = x + (sx + 0.5) / 4, py = y + (sy + 0.5) / 4;
                    unsigned rgb = 0xFFFFFF;
                    // No early exit: the last shape that holds the point must win.
                    for (const Shape& sh : shapes)
                        if (inside(sh, px, py))
                            rgb = sh.rgb;
                    sum[0] += rgb >> 16, sum[1] += (rgb >> 8) & 0xFF, sum[2] += rgb & 0xFF;
                }
            // A pixel half black and half white sums to 2040 and becomes 127.
            for (int c = 0; c < 3; ++c)
                pixels[(static_cast<size_t>(y) * width + x) * 3 + c] = static_cast<unsigned char>(sum[c] / 16);
        }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    // Without a buffer, libpng only reports the size needed; the second call does the writing. A
    // row stride of 0 means tightly packed rows, as laid out above.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr))
        return std::string();
    std::string out(size, '\0');
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr))
        return std::string();
    out.resize(size);
    return out;
}

} // namespace devserver::drawing
