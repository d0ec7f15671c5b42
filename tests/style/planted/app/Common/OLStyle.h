#pragma once
// The application's palette and type scale.
namespace OLPalette {
inline UIColor link() { return UIColor::fromRgb(112, 126, 161); }
}
namespace OLType {
inline UIFont font(CGFloat size) { return UIFont::systemFontOfSize(size); }
}
