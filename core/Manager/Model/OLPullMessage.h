#pragma once
// A promotion the service may push. Nothing makes or reads one yet; times are ms since 1970, kUnset when absent.
#include <QString>

#include <limits>
#include <memory>

struct OLPullMessage {
    static constexpr qint64 kUnset = std::numeric_limits<qint64>::min();
    QString pullMessageId;
    QString appName;
    int type = -1;
    int category = 0;
    QString title;
    QString text;
    QString picUrl;
    QString link;
    QString desc;
    qint64 beginTime = kUnset;
    qint64 endTime = kUnset;
    qint64 publishTime = kUnset;
    qint64 createAt = kUnset;
    qint64 updateAt = kUnset;
};
using OLPullMessagePtr = std::shared_ptr<OLPullMessage>;
