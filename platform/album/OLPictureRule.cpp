/*
 * Turns a picture into the bytes a post carries, and picture file bytes back into an image.
 * Storing goes through the encoding rule, which shrinks and flattens the image and calls its
 * encoder until the result is small enough; the bytes then land in a freshly named file. Failure
 * travels as empty data, an empty path or a null image, so callers must test the result.
 */
#include "album/OLPictureRule.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QUuid>

QByteArray OLEncodePicture(const QImage& image, const char* format, int quality)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    if (!writer.write(image))
        return {};
    return out;
}

OLPostPicture OLEncodePostPicture(const QImage& source, const OLPictureEncoder& encode)
{
    OLPostPicture out;
    if (source.isNull())
        return out;
    QImage image = source;
    // Only ever shrinks: 4000 by 3000 becomes 1024 by 768, while 800 by 600 stays as it is.
    if (image.width() > OLPostPictureSide || image.height() > OLPostPictureSide)
        image = image.scaled(OLPostPictureSide, OLPostPictureSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // JPEG has no transparency: what shows through is white, as on the screen.
    QImage opaque(image.size(), QImage::Format_RGB32);
    opaque.fill(Qt::white);
    {
        QPainter painter(&opaque);
        painter.drawImage(0, 0, image);
    }
    // The try at 0.1 is kept even if it is still too big. An empty result ends the loop at once
    // and leads to PNG.
    for (const double q : {0.7, 0.55, 0.4, 0.25, 0.1}) {
        out.data = encode(opaque, "jpg", qRound(q * 100));
        out.quality = q;
        if (out.data.isEmpty() || out.data.size() < OLPostPictureBytes)
            break;
    }
    out.format = "jpg";
    if (out.data.isEmpty()) {
        // Encodes the unflattened image, so PNG keeps its transparency.
        out.data = encode(image, "png", -1);
        out.format = "png";
        out.quality = 0;
    }
    out.size = out.data.isEmpty() ? QSize() : image.size();
    return out;
}

QString OLStorePostPicture(const QImage& image, const QString& folder)
{
    const OLPostPicture picture = OLEncodePostPicture(image);
    if (picture.data.isEmpty() || folder.isEmpty() || !QDir().mkpath(folder))
        return {};
    const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces) + QLatin1Char('.') + QString::fromLatin1(picture.format);
    const QString path = QDir(folder).filePath(name);
    QFile file(path);
    // A short write counts as failure, and the partial file is removed.
    if (!file.open(QIODevice::WriteOnly) || file.write(picture.data) != picture.data.size()) {
        file.remove();
        return {};
    }
    return path;
}

QImage OLReadPicture(const QByteArray& data)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    // A file that claims a huge picture is not decoded (what an album holds stays far below this).
    if (const QSize s = reader.size(); s.isValid() && qint64(s.width()) * s.height() > 64LL * 1024 * 1024)
        return {};
    return reader.read();
}
