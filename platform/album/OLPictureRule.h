#pragma once
// How a picture is stored for a post: at most 1024 on its longer side (scaled keeping its proportions), as JPEG at
// quality 0.7, stepping down through 0.55, 0.4, 0.25 to 0.1 while the file is 153,600 bytes or more; PNG when
// JPEG gives nothing.
#include <QByteArray>
#include <QImage>
#include <QString>

#include <functional>

inline constexpr int OLPostPictureSide = 1024;
inline constexpr qsizetype OLPostPictureBytes = 153600;

struct OLPostPicture {
    QByteArray data;       // empty when the picture could not be encoded at all
    QByteArray format;     // "jpg" or "png"
    double quality = 0;    // the JPEG quality used (0 for PNG)
    QSize size;            // the stored picture's size in pixels
};

// IMAGE as file bytes in FORMAT ("jpg" or "png") at QUALITY (0 to 100, -1 the format's own); empty when the
// format's writer gives nothing.
QByteArray OLEncodePicture(const QImage& image, const char* format, int quality);
using OLPictureEncoder = std::function<QByteArray(const QImage& image, const char* format, int quality)>;
// IMAGE by the rule, its bytes made by ENCODE.
OLPostPicture OLEncodePostPicture(const QImage& image, const OLPictureEncoder& encode = OLEncodePicture);
// Stores IMAGE by the rule as a new file (a fresh name) in FOLDER: its path, or empty when nothing could be written.
QString OLStorePostPicture(const QImage& image, const QString& folder);
// The picture in the file bytes DATA, turned upright as its orientation tag says; null when DATA holds none.
QImage OLReadPicture(const QByteArray& data);
