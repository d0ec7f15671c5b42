/*
 * Encodes at most twice, each time from the image, never from the first JPEG.
 */
#include "Common/OLOutsideThumbnail.h"

QByteArray OLOutsideThumbnail(const UIImage& image)
{
    QByteArray thumb = UIImageJPEGRepresentation(image, 0.5);
    if (thumb.size() >= 32768)
        thumb = UIImageJPEGRepresentation(image, 0.3);
    return thumb;
}
