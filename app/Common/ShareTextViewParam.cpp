#include "Common/ShareTextViewParam.h"

namespace {
// Where the "#" that closes a leading topic stands, or -1 when TEXT has no leading "#" or no second one.
qsizetype closingHash(const QString& text)
{
    if (text.size() < 2 || text.front() != QLatin1Char('#'))
        return -1;
    return text.indexOf(QLatin1Char('#'), 1);
}
} // namespace

QString ShareTextTopicOf(const QString& text)
{
    const qsizetype end = closingHash(text);
    return end >= 2 ? text.mid(1, end - 1) : QString();
}

QString ShareTextMessageOf(const QString& text)
{
    const qsizetype end = closingHash(text);
    return end < 0 ? text : text.mid(end + 1);
}

QSizeF ShareTextPictureSize(const QSizeF& size)
{
    if (size.width() > 0 && size.height() > 0)
        return size;
    return QSizeF(150, 150);
}

bool ShareTextUsesAlias(const ShareTextViewParam* param, bool aliasChecked, const QString& alias)
{
    return param && param->bShowAlias && aliasChecked && !alias.isEmpty();
}
