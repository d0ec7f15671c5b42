#pragma once
// The one row of the quiz's lists: a player with points (the personal and contribution rankings), a group with
// points (the group ranking), an answered question with the people who took part (a group's records) and one
// player's answer (the answers of the detail page). The first three places wear a medal. The cell only shows what
// it is handed: an absent record leaves a reused row as it was. Its texts and pictures are drawn by one canvas
// over the row (a ranking scrolls a thousand of them).
#include "Common/ui/DrawnParts.h"

#include <QList>
#include <optional>

class QesRankPersonCell : public UITableViewCell {
    Q_OBJECT
public:
    static constexpr qint32 kAbsentRank = std::numeric_limits<qint32>::min();
    static constexpr CGFloat kRowHeight = 66;

    // What a row is handed of a person or a group.
    struct Entry {
        QString name;
        QString picture;
        int gender = 0; // 1 male, else female
    };

    explicit QesRankPersonCell(const QString& reuseIdentifier);

    // A player: their name with the gender icon after it, portrait, "%d分" and their rank (FALLBACK when the
    // service left it out).
    void setPersonData(const std::optional<Entry>& person, std::optional<qint32> score, qint32 rank, int fallbackRank);
    void setGroupData(const std::optional<Entry>& group, std::optional<qint32> score, qint32 rank);
    // An answered question: "问题:TITLE" and "NAMES等N人,参加了本题".
    void setRecordData(const std::optional<QString>& title, const QStringList& users);
    // One answer: the player, "HH:MM:SS 提交答案" in local time, right or wrong, and its place INDEX + 1.
    void setQuestionData(const std::optional<Entry>& user, std::optional<qint64> createAtMs, bool isRight, int index);

    // Empties every text and picture (a row with nothing to show).
    void clear();

    // The names of the first three people, each followed by ","; with more than two people a name longer than
    // three characters (as shown, an emoji is one) is cut to three and "...".
    static QString getThreeperson(const QStringList& users);

    DrawnLabel* lbIndex() const { return m_lbIndex; }
    DrawnLabel* lbName() const { return m_lbName; }
    DrawnLabel* lbContent() const { return m_lbContent; }
    DrawnLabel* lbScore() const { return m_lbScore; }
    DrawnPicture* imgHeadView() const { return m_imgHeadView; }
    DrawnPicture* imgGender() const { return m_imgGender; }
    DrawnPicture* imgMedal() const { return m_imgMedal; }

    void layoutSubviews() override;

private:
    void setIndex(int place);
    void setPoints(qint32 score);
    void showPicture(const QString& url);

    DrawnCanvas* m_canvas;
    DrawnLabel* m_lbIndex;
    DrawnPicture* m_imgMedal;
    DrawnPicture* m_imgHeadView;
    DrawnLabel* m_lbName;
    DrawnPicture* m_imgGender;
    DrawnLabel* m_lbContent;
    DrawnLabel* m_lbScore;
};
