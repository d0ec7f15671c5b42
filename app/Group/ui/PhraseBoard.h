#pragma once
// The phrase question's play, without any view: a row of answer boxes, one per character of the right phrase,
// and a pool of pieces (at most 18, six to a row) that the player moves into the boxes. A piece tapped fills the
// first empty box and is marked used; tapping it again, or tapping its box, empties that box and frees the piece.
// A box remembers the piece it came from and forgets it as soon as it is emptied, so a piece never sits in two
// boxes. The answer is the boxes' characters in order once every box is filled.
//
// The geometry is that of the phrase row on a screen W points wide: boxes at most 38 points wide, 6 apart, the
// row centred; pieces 42 points square on a 46-point grid, centred when fewer than six.
#include "uikit/UIGeometry.h"

#include <QList>
#include <QString>
#include <QStringList>

class PhraseBoard {
public:
    static constexpr int kMaxPieces = 18;
    static constexpr int kPiecesPerRow = 6;
    static constexpr CGFloat kBoxHeight = 38;
    static constexpr CGFloat kBoxGap = 6;
    static constexpr CGFloat kBoxCentreY = 27;
    static constexpr CGFloat kPieceSize = 42;
    static constexpr CGFloat kPieceStep = 46;
    static constexpr CGFloat kPieceTopCentreY = 92;
    static constexpr CGFloat kSubmitGap = 25;
    static constexpr CGFloat kRowHeight = 284;
    static constexpr CGFloat kAnsweredRowHeight = 54;

    // A new question: ANSWER's characters give the boxes (all empty), PIECES the pool (the first 18).
    void reset(const QString& answer, const QStringList& pieces);

    int boxCount() const { return int(m_boxes.size()); }
    int pieceCount() const { return int(m_pieces.size()); }
    QString boxText(int box) const { return valid(box, m_boxes) ? m_boxes[box].text : QString(); }
    // The piece a box was filled from, -1 for an empty box.
    int boxPiece(int box) const { return valid(box, m_boxes) ? m_boxes[box].piece : -1; }
    QString pieceText(int piece) const { return valid(piece, m_pieces) ? m_pieces[piece].text : QString(); }
    bool isPieceUsed(int piece) const { return valid(piece, m_pieces) && m_pieces[piece].used; }

    // A tap on a piece: a used piece goes back to the pool, a free one fills the first empty box (and stays free
    // when every box is full).
    void tapPiece(int piece);
    // A tap on a box: a filled box goes back empty and frees its piece (true); an empty box changes nothing.
    bool tapBox(int box);
    // The boxes' characters in order, or a null text while any box is empty.
    QString answerText() const;
    bool canSubmit() const { return !answerText().isEmpty(); }

    // Geometry on a screen WIDTH points wide.
    static CGFloat boxSize(int boxes, CGFloat width);
    static CGRect boxFrame(int box, int boxes, CGFloat width);
    static CGRect pieceFrame(int piece, int pieces, CGFloat width);
    // The submit button's top: 25 points below the last row of pieces.
    static CGFloat submitTop(int pieces);
    static CGFloat rowHeight(bool showAnswer) { return showAnswer ? kAnsweredRowHeight : kRowHeight; }

private:
    struct Box {
        QString text;
        int piece = -1;
    };
    struct Piece {
        QString text;
        bool used = false;
    };
    template <class T>
    static bool valid(int i, const QList<T>& list) { return i >= 0 && i < list.size(); }
    bool fillBox(int piece);
    void clearBoxOf(int piece);

    QList<Box> m_boxes;
    QList<Piece> m_pieces;
};
