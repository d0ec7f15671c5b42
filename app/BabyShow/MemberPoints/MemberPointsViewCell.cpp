/*
 * Turns a stored entry into the parts of a history row: setMemberPoint takes the age from
 * FormatTime and the wording from contentText, and shows the portrait just for type 1. Drawing and
 * frames stay with the base row.
 */
#include "MemberPointsViewCell.h"

#include "uikit/UIClock.h"
#include "uikit/UIWebImage.h"

#include <QTimeZone>
#include <QUrl>

// Tests the age against rising limits, so each branch relies on the earlier ones having failed.
// The divisions drop the remainder: 7199 seconds read as one hour.
QString FormatTime(qint64 createTimeMs, const QDateTime& now)
{
    const qint64 e = now.toSecsSinceEpoch() - createTimeMs / 1000;
    if (e < 60)
        return QStringLiteral("刚刚");
    if (e < 3600)
        return QStringLiteral("%1分钟前").arg(e / 60);
    if (e < 86400)
        return QStringLiteral("%1小时前").arg(e / 3600);
    if (e < 172800)
        return QStringLiteral("昨天");
    if (e < 604800)
        return QStringLiteral("%1天前").arg(e / 86400);
    if (e < 2419200)
        return QStringLiteral("%1周前").arg(e / 604800);
    const QDate today = now.date();
    const QDate then = QDateTime::fromMSecsSinceEpoch(createTimeMs, now.timeZone()).date();
    // Counts calendar months, not days: from 20 November to 10 January is 12 + 1 - 11 = 2, and as
    // the years differ the text becomes "1年前".
    const int months = (today.year() - then.year()) * 12 + today.month() - then.month();
    if (months < 2)
        return QStringLiteral("一个月前");
    if (today.year() == then.year())
        return QStringLiteral("%1个月前").arg(months);
    return QStringLiteral("%1年前").arg(today.year() - then.year());
}

QString FormatTime(qint64 createTimeMs) { return FormatTime(createTimeMs, UIClock::currentDateTime()); }

MemberPointsViewCell::MemberPointsViewCell(const QString& reuseIdentifier) : MemberPointsRowCell(reuseIdentifier) {}

QString MemberPointsViewCell::contentText(int type, qint64 score)
{
    // Each text carries its own sign, so the number goes in without one: -50 for type 2 reads
    // "-50积分", not "--50积分".
    const qint64 points = score < 0 ? -score : score;
    switch (type) {
    case 1: return QStringLiteral("邀请亲友加入，+%1积分").arg(points);
    case 2: return QStringLiteral("创建群，-%1积分").arg(points);
    case 3: return QStringLiteral("创建群不成功归还积分，+%1积分").arg(points);
    case 4: return QStringLiteral("托维玛赠送，+%1积分").arg(points);
    case 7: return QStringLiteral("趣味抢答，+%1积分").arg(points);
    case 9: return QStringLiteral("送鲜花，-%1积分").arg(points);
    default: return {};
    }
}

void MemberPointsViewCell::setMemberPoint(const OLMemberPointPtr& entry)
{
    m_memberPoint = entry;
    if (!entry)
        return;
    if (imageviewPortrait()->frame().height() > 0 || entry->type() == 1)
        loadImageWithURL(imageviewPortrait(), QUrl(entry->inviteUserPortrait()), UIImage::imageNamed(QStringLiteral("DefaultPortrait")),
                         0, nullptr, nullptr);
    labelTime()->setText(FormatTime(entry->createTime()));
    const QString text = contentText(entry->type(), entry->score());
    if (text.isNull())
        return;
    labelContent()->setText(text);
    imageviewPortrait()->setHidden(entry->type() != 1);
    // The left edge of the text depends on whether the portrait is hidden, so the row has to be
    // laid out again.
    setNeedsLayout();
}
