#pragma once
// QRCodeGenerator: the picture of a text as a QR code. The text is encoded as UTF-8 bytes at error-correction
// level L in the smallest version that holds it; the picture is SIZE x SIZE pixels (scale 1), transparent but for
// the dark modules, with a quiet zone of three modules on every side (module side = size / (width + 6)).
#include "uikit/UIColor.h"
#include "uikit/UIImage.h"

#include <QString>

class QPainter;
#include <qrencode.h>

class QRCodeGenerator {
public:
    // Black modules; TOP (when not null) is painted over the middle in a square of width * 35 / 240 points,
    // scaled to it whatever its proportions. A null image for an empty text or one too long for any version.
    static UIImage qrImageForString(const QString& text, float imageSize, const UIImage& topImg = UIImage());
    // The styled picture. POINT_TYPE 0 fills each dark module as a square, 1 as the circle inscribed in it;
    // POSITION_TYPE 1 keeps the three finder areas square whatever the point type. A value outside these draws
    // no module at all. An invalid COLOR means black.
    static UIImage qrImageForString(const QString& text, float imageSize, int pointType, int positionType, const UIColor& color);

    // Paint CODE into CONTEXT (a picture of SIZE points, row 0 at the top).
    static void drawQRCode(const QRcode* code, QPainter* context, float size);
    static void drawQRCode(const QRcode* code, QPainter* context, float size, int pointType, int positionType, const UIColor& color);
};
