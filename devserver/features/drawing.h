#pragma once
// Flat drawings of the fixtures (portraits, wall photos): a list of shapes painted in order, given both as an SVG
// document and as the same drawing rasterised into an RGB PNG (4 x 4 samples a pixel), since clients read web
// pictures as raster pictures only.
#include <string>
#include <vector>

namespace devserver::drawing {

struct Shape {
    enum Kind { Rect, Ellipse, UpperEllipse, Triangle } kind; // UpperEllipse: the part above the centre
    double x, y, a, b;                                        // Rect: left, top, width, height; ellipses: centre and radii
    unsigned rgb;
    double x3 = 0, y3 = 0; // Triangle: (x, y), (a, b) and (x3, y3) are its corners
};

std::string svg(const std::vector<Shape>& shapes, int width, int height);
std::string png(const std::vector<Shape>& shapes, int width, int height);

} // namespace devserver::drawing
