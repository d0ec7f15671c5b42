#pragma once
// The description of one sticker's animation, "config.xml" in the sticker's folder, as the chat screens' sticker
// player reads it. The root is "stage"; every value is the text of a child element, numbers separated by
// commas; an element that is absent leaves the default; where two elements set the same value the later one in
// the rules below wins ("pic_name" over "pic", "media_name" over "media", "rect_src" over "rect_ltwhxy", and
// inside a segment: start_end < start_end_invisible, rect_from/rect_to < rect_smft/rect_smftft < rect_ft for
// scale and position, rotate < rect_rotate). A count of numbers outside the rules rejects the file, as do a
// text that is not a number where one is expected, another root and a malformed document. Picture and sound
// keep only their last path component: both are looked up in the folder of "config.xml".
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>

struct OLSurpriseSegment {
    double start = 0;
    double end = 0;
    bool invisible = false;       // "start_end_invisible": hidden for the whole segment
    std::optional<QPointF> scaleFrom, scaleTo;
    std::optional<QPointF> positionFrom, positionTo;
    std::optional<double> rotateFrom, rotateTo;
    std::optional<QPointF> rotatePivot; // turns about this point, else about the bone's anchor
    bool rotatesRect = false;           // "rect_rotate"
    std::optional<double> alphaFrom, alphaTo;
};

struct OLSurpriseBone {
    QRectF rect;      // in the picture
    QPointF anchor;   // in the rectangle's coordinates; the centre unless given
    QList<OLSurpriseSegment> segments;
};

struct OLSurpriseActor {
    QList<OLSurpriseBone> bones;
};

struct OLSurpriseStage {
    QString id;
    QString name;
    double scaleType = 0;
    QString picture; // a file name in the sticker's folder
    QString media;
    int position = 0;
    double duration = 0;
    int width = 0;
    int height = 0;
    double scaleX = 1;
    double scaleY = 1;
    QList<OLSurpriseActor> actors;
};

namespace OLSurpriseConfig {
// The largest description read (bytes); larger ones are rejected.
inline constexpr qsizetype kMaxBytes = 256 * 1024;
// The stage a description gives, or nothing (with the reason in *error when given) when it is rejected.
std::optional<OLSurpriseStage> parse(const QByteArray& xml, QString* error = nullptr);
std::optional<OLSurpriseStage> read(const QString& path, QString* error = nullptr);
} // namespace OLSurpriseConfig
