#pragma once
// The thumbnail the outside clients (WeChat, Weibo) take with a shared link or video: IMAGE as JPEG at quality
// 0.5, or at quality 0.3 (whatever its size then) when that is 32768 bytes or more.
#include "uikit/UIImage.h"

#include <QByteArray>

QByteArray OLOutsideThumbnail(const UIImage& image);
