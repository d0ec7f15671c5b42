/*
 * Fills and lays out one list row that serves four kinds of content through the same set of drawn
 * labels and pictures. Each data setter writes texts and pictures, then asks for a layout. The
 * layout is told no kind: it infers it from what the setter left behind, a hidden portrait meaning
 * a question record and a non-empty content label meaning a row with two lines of text. A setter
 * therefore has to leave both in the right state for its kind.
 */
#include "QesRankPersonCell.h"

#include "Group/GroupStyle.h"

#include <QDateTime>
#include <QTextBoundaryFinder>

using namespace GroupStyle;

namespace {
// The first LIMIT characters of TEXT as a reader counts them (an emoji or an accented letter is one).
QString firstCharacters(const QString& text, int limit, bool* cut)
{
    // Walks grapheme boundaries, so a surrogate pair or a combining accent is never split. For
    // "abcd" with limit 3 the end stops at 3, which is less than 4, so the text counts as cut. For
    // "ab" the finder runs out at 2 and nothing is cut.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    qsizetype end = 0;
    while (count < limit && finder.toNextBoundary() != -1) {
        end = finder.position();
        ++count;
    }
    *cut = end < text.size();
    return text.left(end);
}
} // namespace

QesRankPersonCell::QesRankPersonCell(const QString& reuseIdentifier)
    : UITableViewCell(UITableViewCellStyleDefault, reuseIdentifier), m_canvas(new DrawnCanvas)
{
    setSelectionStyle(UITableViewCellSelectionStyleNone);
    // The canvas covers the whole row, so it must let touches through to the cell.
    m_canvas->setUserInteractionEnabled(false);
    contentView()->addSubview(m_canvas);
    m_lbIndex = m_canvas->add<DrawnLabel>();
    m_lbIndex->setFont(rankIndexFont());
    m_lbIndex->setTextColor(rankText());
    m_lbIndex->setTextAlignment(NSTextAlignmentCenter);
    m_imgMedal = m_canvas->add<DrawnPicture>();
    m_imgMedal->setContentMode(UIViewContentModeScaleAspectFit);
    m_imgMedal->setHidden(true);
    m_imgHeadView = m_canvas->add<DrawnPicture>();
    m_imgHeadView->setCornerRadius(kRankPortrait / 2);
    m_imgHeadView->setBorder(OLSpacing::kHairline, OLPalette::separator());
    m_lbName = m_canvas->add<DrawnLabel>();
    m_lbName->setFont(rankNameFont());
    m_lbName->setTextColor(rankText());
    m_lbName->setLineBreakMode(NSLineBreakByTruncatingTail);
    m_imgGender = m_canvas->add<DrawnPicture>();
    m_imgGender->setContentMode(UIViewContentModeScaleAspectFit);
    m_imgGender->setHidden(true);
    m_lbContent = m_canvas->add<DrawnLabel>();
    m_lbContent->setFont(rankContentFont());
    m_lbContent->setTextColor(OLPalette::textPlaceholder());
    m_lbScore = m_canvas->add<DrawnLabel>();
    m_lbScore->setFont(rankScoreFont());
    m_lbScore->setTextColor(rankScore());
    // This colour shows only while the label is highlighted, which setQuestionData() switches on
    // for a right answer.
    m_lbScore->setHighlightedTextColor(quizRight());
    m_lbScore->setTextAlignment(NSTextAlignmentRight);
}

void QesRankPersonCell::layoutSubviews()
{
    UITableViewCell::layoutSubviews();
    const CGRect b = contentView()->bounds();
    m_canvas->setFrame(b);
    const CGFloat m = OLSpacing::kSmall;
    m_lbIndex->setFrame(CGRect(m, 0, kRankIndexWidth, b.height()));
    m_imgMedal->setFrame(CGRect(m + (kRankIndexWidth - kRankMedal) / 2, (b.height() - kRankMedal) / 2, kRankMedal, kRankMedal));
    const CGFloat headX = m + kRankIndexWidth + m;
    m_imgHeadView->setFrame(CGRect(headX, (b.height() - kRankPortrait) / 2, kRankPortrait, kRankPortrait));
    const CGFloat textX = headX + kRankPortrait + m;
    // setRecordData() hides the portrait and showPicture() shows it again, which makes its
    // visibility the mark of a record row. Such a row starts its text where the portrait would
    // have been.
    const bool record = m_imgHeadView->isHidden();
    const CGFloat left = record ? headX : textX;
    // True when the row has a second line of text; the name then gets the upper half instead of
    // the full height.
    const bool wideScore = !m_lbContent->text().isEmpty() || record;
    const CGFloat scoreW = record ? 0 : kRankScoreWidth;
    // The widest the name may grow while the score column, the gender icon and the gaps still fit
    // beside it.
    const CGFloat nameMax = b.width() - left - scoreW - OLSpacing::kMargin - kRankGenderIcon - m;
    // The name as wide as its text, the gender icon right behind it.
    const CGFloat nameW = std::min<CGFloat>(nameMax, m_lbName->sizeThatFits(CGSize(nameMax, b.height())).width() + 2);
    const CGFloat nameH = wideScore ? b.height() / 2 : b.height();
    m_lbName->setFrame(CGRect(left, wideScore ? m / 2 : 0, record ? b.width() - left - OLSpacing::kMargin : nameW, nameH - m / 2));
    m_imgGender->setFrame(CGRect(m_lbName->frame().right() + m, (nameH - kRankGenderIcon) / 2 + (wideScore ? m / 4 : 0),
                                 kRankGenderIcon, kRankGenderIcon));
    if (record) {
        // In a record row the score label carries the sentence about the participants, so it takes
        // the whole second line instead of the right-hand column.
        m_lbScore->setFrame(CGRect(left, b.height() / 2, b.width() - left - OLSpacing::kMargin, b.height() / 2 - m / 2));
    } else {
        m_lbContent->setFrame(CGRect(left, b.height() / 2, nameMax, b.height() / 2 - m / 2));
        m_lbScore->setFrame(CGRect(b.width() - kRankScoreWidth - OLSpacing::kMargin, 0, kRankScoreWidth, b.height()));
    }
}

void QesRankPersonCell::setIndex(int place)
{
    m_lbIndex->setText(QString::number(place));
    // Places 1 to 3 show the pictures "rank1" to "rank3" in place of the number. Any other value,
    // 0 included, shows as a number. Both visibilities are set each time because a reused row may
    // come from the other case.
    const bool medal = place >= 1 && place <= 3;
    m_imgMedal->setHidden(!medal);
    m_lbIndex->setHidden(medal);
    if (medal)
        m_imgMedal->setImage(UIImage::imageNamed(QStringLiteral("rank%1").arg(place)));
}

void QesRankPersonCell::setPoints(qint32 score)
{
    NSAttributedString text(QStringLiteral("%1分").arg(score));
    // The unit is the last character: "12分" has length 3, so the range starts at 2 with length 1,
    // and the digits keep the label's own font and colour.
    const NSRange unit = NSMakeRange(text.length() - 1, 1);
    text.addAttribute(NSForegroundColorAttributeName, QColor(rankScoreUnit()), unit);
    text.addAttribute(NSFontAttributeName, QVariant::fromValue<QFont>(rankScoreUnitFont()), unit);
    m_lbScore->setAttributedText(text);
}

void QesRankPersonCell::showPicture(const QString& url)
{
    // Looked up once and shared by all rows.
    static const UIImage placeholder = UIImage::imageNamed(QStringLiteral("DefaultPortrait"));
    m_imgHeadView->setHidden(false);
    if (url.isEmpty()) {
        // Nothing to load: the placeholder stays (and an older load of a reused row must not land later).
        m_imgHeadView->cancelLoad();
        m_imgHeadView->setImage(placeholder);
        return;
    }
    m_imgHeadView->loadURL(QUrl(url), placeholder);
}

void QesRankPersonCell::setPersonData(const std::optional<Entry>& person, std::optional<qint32> score, qint32 rank, int fallbackRank)
{
    // Both values are needed. If either is absent the row keeps what it showed, with no
    // half-filled mix of two people.
    if (!person || !score)
        return;
    m_lbName->setText(person->name);
    showPicture(person->picture);
    setPoints(*score);
    // Only the sentinel selects the fallback, so a rank of 0 from the service is shown as 0.
    setIndex(rank == kAbsentRank ? fallbackRank : rank);
    // Emptying the content label takes a reused row back to the one-line layout.
    m_lbContent->setText(QString());
    m_imgGender->setHidden(false);
    m_imgGender->setImage(UIImage::imageNamed(person->gender == 1 ? QStringLiteral("group_ico_gen_m") : QStringLiteral("group_ico_gen_f")));
    setNeedsLayout();
}

void QesRankPersonCell::setGroupData(const std::optional<Entry>& group, std::optional<qint32> score, qint32 rank)
{
    if (!group || !score)
        return;
    m_lbName->setText(group->name);
    showPicture(group->picture);
    setPoints(*score);
    // A group's rank is used as given; there is no fallback here as there is for a person.
    setIndex(rank);
    m_lbContent->setText(QString());
    m_imgGender->setHidden(true);
    setNeedsLayout();
}

void QesRankPersonCell::clear()
{
    for (DrawnLabel* l : {m_lbIndex, m_lbName, m_lbContent, m_lbScore})
        l->setText(QString());
    m_imgHeadView->setImage(UIImage());
    m_imgMedal->setHidden(true);
    m_imgGender->setHidden(true);
}

QString QesRankPersonCell::getThreeperson(const QStringList& users)
{
    // The limit depends on the number of users, not on the length of the names. "Anna", "Bo" and
    // "Christine" give "Ann...,Bo,Chr...,", while "Anna" and "Bo" alone give "Anna,Bo,". The last
    // comma stays, and an empty list gives an empty string.
    const int limit = users.size() > 2 ? 3 : 666;
    QString out;
    for (const QString& name : users.mid(0, 3)) {
        bool cut = false;
        const QString shown = firstCharacters(name, limit, &cut);
        out += cut ? shown + QStringLiteral("...") : name;
        out += QLatin1Char(',');
    }
    return out;
}

void QesRankPersonCell::setRecordData(const std::optional<QString>& title, const QStringList& users)
{
    if (!title)
        return;
    m_lbName->setText(QStringLiteral("问题:%1").arg(*title));
    const QString names = getThreeperson(users);
    NSAttributedString text(QStringLiteral("%1等%2人,参加了本题").arg(names).arg(users.size()));
    // The names open the sentence, so their length is the range to colour, with the trailing comma
    // included. The number after them counts all users, not just the three named.
    text.addAttribute(NSForegroundColorAttributeName, QColor(rankRecordNames()), NSMakeRange(0, names.size()));
    m_lbScore->setAttributedText(text);
    m_lbScore->setTextAlignment(NSTextAlignmentLeft);
    m_lbScore->setFont(rankContentFont());
    // Hiding the portrait is what makes layoutSubviews() choose the record layout.
    m_imgHeadView->setHidden(true);
    m_imgGender->setHidden(true);
    setNeedsLayout();
}

void QesRankPersonCell::setQuestionData(const std::optional<Entry>& user, std::optional<qint64> createAtMs, bool isRight, int index)
{
    if (!user || !createAtMs)
        return;
    m_lbName->setText(user->name);
    // Whole seconds are enough for the clock text, so the milliseconds are dropped: 1700000000123
    // becomes 1700000000. The conversion gives local time.
    const QTime at = QDateTime::fromSecsSinceEpoch(*createAtMs / 1000).time();
    showPicture(user->picture);
    // Each part is padded to two digits, so five past nine and seven seconds reads 09:05:07. The
    // non-empty text also switches the row to two lines.
    m_lbContent->setText(QStringLiteral("%1:%2:%3 提交答案")
                             .arg(at.hour(), 2, 10, QLatin1Char('0'))
                             .arg(at.minute(), 2, 10, QLatin1Char('0'))
                             .arg(at.second(), 2, 10, QLatin1Char('0')));
    m_lbScore->setHighlighted(isRight);
    m_lbScore->setTextColor(isRight ? quizRight() : rankAnswerWrong());
    m_lbScore->setText(isRight ? QStringLiteral("回答正确") : QStringLiteral("回答错误"));
    // INDEX counts from zero while places count from one, so the first three answers get medals.
    setIndex(index + 1);
    m_imgGender->setHidden(true);
    setNeedsLayout();
}
