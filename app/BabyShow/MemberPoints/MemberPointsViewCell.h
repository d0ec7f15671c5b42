#pragma once
// A row of the member points history (MemberPointsListViewController, reuse identifier "memberPointsCell") over the
// drawn row: it holds the row's entry and fills the row from it, the text of the entry's kind with the points
// ("邀请亲友加入，+%lld积分"...), the invited relative's portrait for an invitation, and the entry's age.
#include "BabyShow/MemberPoints/ui/MemberPointsRowCell.h"
#include "Manager/Model/OLMemberPoint.h"

#include <QDateTime>

// The age of an entry made at CREATETIMEMS (milliseconds since 1970) as of NOW: "刚刚" under a minute (and for an
// entry from the future), "%lld分钟前", "%lld小时前", "昨天" (one to two days), "%lld天前", "%lld周前" under four
// weeks; from four weeks on by the calendar in NOW's time zone: "一个月前" while the entry's month is under two
// calendar months back, "%d个月前" within the same calendar year, else "%d年前" (the years' difference).
QString FormatTime(qint64 createTimeMs, const QDateTime& now);
// The same as of the application's clock (UIClock).
QString FormatTime(qint64 createTimeMs);

class MemberPointsViewCell : public MemberPointsRowCell {
    Q_OBJECT
public:
    explicit MemberPointsViewCell(const QString& reuseIdentifier);

    const OLMemberPointPtr& memberPoint() const { return m_memberPoint; }
    // Stores ENTRY and fills the row; an entry of an unknown kind leaves the texts as they were.
    void setMemberPoint(const OLMemberPointPtr& entry);
    // The row's text for an entry of TYPE with SCORE points; null for an unknown type.
    static QString contentText(int type, qint64 score);

private:
    OLMemberPointPtr m_memberPoint;
};
