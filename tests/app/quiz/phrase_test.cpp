// The phrase question's play and its row: sequences of taps on pieces and boxes (what the boxes hold, which
// pieces are used, the answer), the geometry at 320 and 375 points, and the row in a window tapped as a player
// would, at both widths.
#include "Group/ui/PhraseBoard.h"
#include "clone_paths.h"
#include "Group/ui/PhraseCell.h"
#include "ui_driving.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include "qstring_print.h"

namespace {

const QString kAnswer = QStringLiteral("家和万事兴");
// 家 stands twice, as pieces 1 and 5, so the sequences below can tell whether the board follows a
// piece by its index or by its text.
const QStringList kPieces = {QStringLiteral("兴"), QStringLiteral("家"), QStringLiteral("事"), QStringLiteral("和"),
                             QStringLiteral("万"), QStringLiteral("家")};

// Taps: "pN" a piece, "bN" a box.
void play(PhraseBoard& board, const QStringList& taps)
{
    // The digits are read with their sign, so "p-1" reaches tapPiece as -1. A tap that does not
    // start with p goes to a box.
    for (const QString& t : taps) {
        const int n = t.mid(1).toInt();
        if (t.startsWith(u'p'))
            board.tapPiece(n);
        else
            board.tapBox(n);
    }
}

QString boxes(const PhraseBoard& board)
{
    QStringList out;
    // An empty box keeps its place as "_": "_和___" shows the gap before box 1, which the joined
    // texts alone would lose.
    for (int i = 0; i < board.boxCount(); ++i)
        out << (board.boxText(i).isEmpty() ? QStringLiteral("_") : board.boxText(i));
    return out.join(QString());
}

// One mark per piece index, x for used. After p1 the string is ".x....": piece 5 carries the same
// 家 and stays free.
QString used(const PhraseBoard& board)
{
    QString out;
    for (int j = 0; j < board.pieceCount(); ++j)
        out += board.isPieceUsed(j) ? u'x' : u'.';
    return out;
}

TEST(PhraseBoard, TapSequences)
{
    // Reading a row: p1, p3, p1, p5 puts 家 in box 0 and 和 in box 1, empties box 0 again, then
    // fills it with the other 家. The boxes read "家和___" as they would with piece 1, and only the
    // marks "...x.x" tell which 家 is in.
    const struct {
        const char* name;
        QStringList taps;
        const char* boxes;
        const char* used;
        const char* answer; // null: no answer yet
    } cases[] = {
        {"nothing tapped", {}, "_____", "......", nullptr},
        {"pieces fill boxes in order", {"p1", "p3", "p4"}, "家和万__", ".x.xx.", nullptr},
        {"every box filled", {"p1", "p3", "p4", "p2", "p0"}, "家和万事兴", "xxxxx.", "家和万事兴"},
        {"a full row takes no more", {"p1", "p3", "p4", "p2", "p0", "p5"}, "家和万事兴", "xxxxx.", "家和万事兴"},
        {"a used piece tapped goes back", {"p1", "p3", "p1"}, "_和___", "...x..", nullptr},
        {"a freed box is filled next", {"p1", "p3", "p1", "p5"}, "家和___", "...x.x", nullptr},
        {"a filled box tapped frees its piece", {"p1", "p3", "b0"}, "_和___", "...x..", nullptr},
        {"an empty box tapped changes nothing", {"p1", "b3"}, "家____", ".x....", nullptr},
        // A box emptied through its piece forgets that piece: tapping it while empty must not free the piece,
        // which has gone into another box meanwhile, or the piece would go in a second time.
        {"an emptied box forgets its piece", {"p3", "p1", "p1", "b0", "p1", "b1"}, "家____", ".x....", nullptr},
        {"a piece never sits in two boxes", {"p3", "p1", "p1", "b0", "p1", "b1", "p1"}, "_____", "......", nullptr},
        {"out of range taps change nothing", {"p9", "b9", "p-1"}, "_____", "......", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets its own board, so no sequence starts from what an earlier one left.
        PhraseBoard board;
        board.reset(kAnswer, kPieces);
        play(board, c.taps);
        EXPECT_EQ(boxes(board), QString::fromUtf8(c.boxes));
        EXPECT_EQ(used(board), QString::fromUtf8(c.used));
        // QString compares null and empty as equal, so this passes for either when no answer is
        // expected; canSubmit is checked separately for that reason.
        EXPECT_EQ(board.answerText(), c.answer ? QString::fromUtf8(c.answer) : QString());
        EXPECT_EQ(board.canSubmit(), c.answer != nullptr);
        for (int i = 0; i < board.boxCount(); ++i) {
            // An empty box must hold -1 as its piece. A stale index here is what would let a later
            // tap on the box free a piece that sits elsewhere.
            if (board.boxText(i).isEmpty()) {
                EXPECT_EQ(board.boxPiece(i), -1) << "box " << i;
            }
        }
    }
}

TEST(PhraseBoard, AtMostEighteenPieces)
{
    // Each text is its own index, so "17" at index 17 shows that the first eighteen are kept in
    // order and the last two dropped.
    QStringList twenty;
    for (int j = 0; j < 20; ++j)
        twenty << QString::number(j);
    PhraseBoard board;
    board.reset(QStringLiteral("12"), twenty);
    EXPECT_EQ(board.pieceCount(), 18);
    EXPECT_EQ(board.pieceText(17), QStringLiteral("17"));
}

TEST(PhraseBoard, Geometry)
{
    // At 320 points eight boxes get 320/8 = 40 each, so the size is 40 - 6 = 34 and the first
    // centre 20. At 375 the same sum gives 40.875, which is held at 38, and the step stays 44.
    // Five boxes at 375 start at 187.5 - 88 = 99.5, truncated to 99.
    const struct {
        CGFloat width;
        int boxes;
        CGFloat size;
        CGFloat firstCentre;
        CGFloat step;
    } cases[] = {
        {320, 8, 34, 20, 40},   // narrow boxes: W/n - 6
        {375, 8, 38, 33, 44},   // (375/2 - 44 × 3.5) truncated
        {320, 5, 38, 72, 44},
        {375, 5, 38, 99, 44},
        {320, 1, 38, 160, 44},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " points, " << c.boxes << " boxes");
        EXPECT_EQ(PhraseBoard::boxSize(c.boxes, c.width), c.size);
        const CGRect first = PhraseBoard::boxFrame(0, c.boxes, c.width);
        EXPECT_EQ(first.center().x(), c.firstCentre);
        EXPECT_EQ(first.center().y(), 27);
        // The height stays 38 even where the boxes are narrowed to 34, so those are not square.
        EXPECT_EQ(first.height(), 38);
        // The row of a single box also asks for box 1 here, so the step has to hold for an index
        // past the row's end.
        EXPECT_EQ(PhraseBoard::boxFrame(1, c.boxes, c.width).center().x() - first.center().x(), c.step);
    }
    // Four pieces: one row centred; eighteen: three rows of six from W/2 - 115.
    for (CGFloat w : {320.0, 375.0}) {
        SCOPED_TRACE(w);
        // At 320 this is 160 - 69 = 91, at 375 it is 118.5 cut to 118. The truncation has to match
        // the board's, as the centres are compared exactly.
        const CGFloat start4 = int(w / 2 - (46 * 4 - 46) / 2);
        EXPECT_EQ(PhraseBoard::pieceFrame(0, 4, w).center(), QPointF(start4, 92));
        EXPECT_EQ(PhraseBoard::pieceFrame(3, 4, w).center(), QPointF(start4 + 3 * 46, 92));
        const CGFloat start = int(w / 2 - 115);
        EXPECT_EQ(PhraseBoard::pieceFrame(0, 18, w).center(), QPointF(start, 92));
        // Piece 7 is the second of the second row (7 = 6 + 1), one step of 46 right and one down
        // from piece 0.
        EXPECT_EQ(PhraseBoard::pieceFrame(7, 18, w).center(), QPointF(start + 46, 138));
        EXPECT_EQ(PhraseBoard::pieceFrame(17, 18, w).center(), QPointF(start + 5 * 46, 184));
        EXPECT_EQ(PhraseBoard::pieceFrame(17, 18, w).size(), QSizeF(42, 42));
        // Twenty pieces are laid out as eighteen, in keeping with the cap in reset.
        EXPECT_EQ(PhraseBoard::pieceFrame(17, 20, w), PhraseBoard::pieceFrame(17, 18, w));
    }
    // The last row's centre, plus half a piece (21), plus a gap of 25: 230 for three rows, 138 for
    // one.
    EXPECT_EQ(PhraseBoard::submitTop(18), 184 + 21 + 25);
    EXPECT_EQ(PhraseBoard::submitTop(4), 92 + 21 + 25);
}

// The phrase row alone in a window the width of the screen, tapped through the window.
class PhraseRow : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        // Screen and window get the same width before the cell is made, so the row is laid out for
        // the parameter whichever of the two it measures.
        UIScreen::mainScreen()->setSize(CGSize(GetParam(), 568));
        window = new UIWindow;
        window->setFrame(CGRect(0, 0, GetParam(), 400));
        cell = new PhraseCell;
        cell->setFrame(CGRect(0, 40, GetParam(), PhraseCell::getContentHeight(false)));
        window->addSubview(cell);
        // The callback writes into the fixture, so the cell must not call it after the fixture is
        // gone.
        cell->setSubmitAnswer([this](const QString& a) { submitted << a; });
        window->makeKeyAndVisible();
    }
    void TearDown() override
    {
        delete window;
        // The main screen is shared by the tests in this program, so it is not left at this test's
        // width.
        UIScreen::mainScreen()->setSize(CGSize(375, 667));
    }
    QStringList boxTitles() const
    {
        QStringList out;
        for (UIButton* b : cell->arrInputs())
            out << b->currentTitle();
        return out;
    }
    UIWindow* window = nullptr;
    PhraseCell* cell = nullptr;
    QStringList submitted;
};

TEST_P(PhraseRow, PiecesTappedIntoBoxesAndSubmitted)
{
    cell->setQuestion(QStringLiteral("9002"), kAnswer, kPieces);
    // Frames are compared and tapped below, so the layout has to be done first.
    window->layoutTreeIfNeeded();
    ASSERT_EQ(cell->arrInputs().size(), 5);
    ASSERT_EQ(cell->arrOptions().size(), 6);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(cell->arrInputs()[i]->frame(), PhraseBoard::boxFrame(i, 5, GetParam())) << i;
    for (int j = 0; j < 6; ++j)
        EXPECT_EQ(cell->arrOptions()[j]->frame(), PhraseBoard::pieceFrame(j, 6, GetParam())) << j;
    EXPECT_FALSE(cell->btnsumbit()->isEnabled());

    // Pieces 1, 3, 4, 2 spell 家和万事, one short of the phrase; submit must stay disabled until piece
    // 0 brings 兴.
    for (int j : {1, 3, 4, 2})
        uitest::tap(cell->arrOptions()[j]);
    EXPECT_EQ(boxTitles(), (QStringList{"家", "和", "万", "事", ""}));
    EXPECT_TRUE(cell->arrOptions()[1]->isSelected());
    EXPECT_FALSE(cell->btnsumbit()->isEnabled());
    uitest::tap(cell->arrOptions()[0]);
    EXPECT_TRUE(cell->btnsumbit()->isEnabled());

    // A filled box tapped gives its piece back and disables submit.
    uitest::tap(cell->arrInputs()[1]);
    EXPECT_EQ(boxTitles(), (QStringList{"家", "", "万", "事", "兴"}));
    EXPECT_FALSE(cell->arrOptions()[3]->isSelected());
    EXPECT_FALSE(cell->btnsumbit()->isEnabled());
    // Box 1 is the only free one, so 和 returns to its old place although the boxes after it are
    // filled.
    uitest::tap(cell->arrOptions()[3]);

    // The same question again keeps what was entered; another starts afresh.
    cell->setQuestion(QStringLiteral("9002"), kAnswer, kPieces);
    EXPECT_EQ(boxTitles(), (QStringList{"家", "和", "万", "事", "兴"}));
    uitest::tap(cell->btnsumbit());
    EXPECT_EQ(submitted, QStringList{kAnswer});
    // The pieces are the same as before, so the emptied boxes come from the new question and not
    // from new pieces.
    cell->setQuestion(QStringLiteral("9005"), QStringLiteral("百善孝为先"), kPieces);
    EXPECT_EQ(boxTitles(), (QStringList{"", "", "", "", ""}));
    EXPECT_FALSE(cell->btnsumbit()->isEnabled());
}

TEST_P(PhraseRow, ShowAnswerModeShowsThePhraseOnly)
{
    // The mode is set before the question, so that setQuestion already builds the row for it.
    cell->setIsShowAnswer(true);
    cell->setQuestion(QStringLiteral("9002"), kAnswer, kPieces);
    window->layoutTreeIfNeeded();
    EXPECT_EQ(boxTitles(), (QStringList{"家", "和", "万", "事", "兴"}));
    EXPECT_TRUE(cell->arrOptions().isEmpty());
    EXPECT_TRUE(cell->btnsumbit()->isHidden());
    // A box is 38 high around a centre at 27, from 8 to 46, so 54 leaves the same 8 points below
    // as above.
    EXPECT_EQ(PhraseCell::getContentHeight(true), 54);
}

INSTANTIATE_TEST_SUITE_P(Widths, PhraseRow, ::testing::Values(320, 375));

} // namespace

// The service's bank offers a phrase question's pieces mixed and with characters that are not in the answer: pieces
// laid out in the answer's order would hand the player the answer.
TEST(PhraseBank, PiecesAreMixedAndHoldEveryCharacterOfTheAnswer)
{
    QFile file(QString::fromStdString(oltest::sourcePath("devserver/fixtures/quiz.json")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    int phrases = 0;
    for (const QJsonValue& q : QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("questions")).toArray()) {
        if (q[QStringLiteral("type")].toInt() != 3)
            continue;
        ++phrases;
        const QString answer = q[QStringLiteral("answer")].toString();
        QString pieces;
        // "qs" is a string that itself holds JSON, an array of objects, so it is parsed a second
        // time and the values are joined into one string.
        for (const QJsonValue& item : QJsonDocument::fromJson(q[QStringLiteral("qs")].toString().toUtf8()).array())
            for (const QJsonValue& v : item.toObject())
                pieces += v.toString();
        EXPECT_FALSE(pieces.startsWith(answer)) << answer.toStdString();
        EXPECT_GT(pieces.size(), answer.size()) << answer.toStdString();
        // Each character found is taken out, so a character that occurs twice in the answer needs
        // two pieces.
        QString left = pieces;
        for (const QChar c : answer) {
            const int at = left.indexOf(c);
            EXPECT_GE(at, 0) << answer.toStdString();
            // A miss is already reported above; without this check remove would get -1, which
            // counts from the end and would drop an unrelated piece.
            if (at >= 0)
                left.remove(at, 1);
        }
    }
    // Without a minimum the test would pass on a bank with no phrase question, as the loop would
    // check nothing.
    EXPECT_GE(phrases, 2);
}
