/*
 * Renders a drawing to PNG in memory and stores the bytes in the shared web picture cache under a
 * made-up address.
 */
#include "PictureCacheScreenshots.h"

#include "Common/UIImageView+Indicator.h"
#include "uikit/UIWebImage.h"

#include <QBuffer>

QString OLServedScreenshotPicture(const QString& drawing, const CGSize& size)
{
    // The casts drop fractions: 80.6 by 60 ends in -80x60.png.
    const QString address =
        QStringLiteral("http://127.0.0.1/pictures/%1-%2x%3.png").arg(drawing).arg(int(size.width())).arg(int(size.height()));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    UIImage::imageNamed(drawing, size).pixmap().save(&buffer, "PNG");
    OLInstallWebImageCache();
    UIWebImageManager::sharedManager()->storeImageData(address, png);
    return address;
}
