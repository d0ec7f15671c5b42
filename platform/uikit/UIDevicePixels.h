#pragma once
// Drawing kept pixels (a rendering made once at its size in device pixels) back where they belong.
class QImage;
class QPainter;
class QPixmap;
class QPointF;

// Draws PIXELS with its top left at TOP_LEFT, at its size over its pixel ratio. Where its pixels fall one on one
// onto whole device pixels (no turn, the ratio the painter's scale) smoothing cannot change a pixel, so it is left
// off for that drawing: the painter copies the pixels then, where a smoothed drawing takes its general way, pixel by
// pixel and split across threads for a tall one. Elsewhere drawn as the painter's hints ask.
void UIDrawOnDevicePixels(QPainter* painter, const QPointF& topLeft, const QPixmap& pixels);
void UIDrawOnDevicePixels(QPainter* painter, const QPointF& topLeft, const QImage& pixels);
