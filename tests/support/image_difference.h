// Comparing two renderings pixel by pixel, for tests that show a faster drawing path paints what the plain one does.
#pragma once

#include <QImage>
#include <algorithm>
#include <cstdlib>

namespace oltest {

// The largest difference of one colour channel (alpha included) between A and B; 256 for images of different sizes.
inline int largestDifference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return 256;
    int most = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            most = std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q)),
                             std::abs(qAlpha(p) - qAlpha(q))});
        }
    return most;
}

} // namespace oltest
