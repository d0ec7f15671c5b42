/*
 * Keeps the boxes and the pieces in step and computes where both are drawn. A piece's used flag
 * and the piece index stored in a box describe the same move from two sides, so tapPiece and
 * tapBox change them together. The geometry functions are static and work from counts and a width
 * alone.
 */
#include "PhraseBoard.h"

#include <algorithm>

void PhraseBoard::reset(const QString& answer, const QStringList& pieces)
{
    m_boxes.clear();
    m_pieces.clear();
    for (int i = 0; i < answer.size(); ++i)
        m_boxes.append(Box{});
    for (int j = 0; j < std::min<int>(int(pieces.size()), kMaxPieces); ++j)
        m_pieces.append(Piece{pieces[j], false});
}

void PhraseBoard::tapPiece(int piece)
{
    if (!valid(piece, m_pieces))
        return;
    if (m_pieces[piece].used) {
        m_pieces[piece].used = false;
        clearBoxOf(piece);
        return;
    }
    // With every box full fillBox returns false, and the piece stays free.
    m_pieces[piece].used = fillBox(piece);
}

bool PhraseBoard::tapBox(int box)
{
    if (!valid(box, m_boxes) || m_boxes[box].piece < 0)
        return false;
    m_pieces[m_boxes[box].piece].used = false;
    m_boxes[box] = Box{};
    return true;
}

QString PhraseBoard::answerText() const
{
    QString out;
    for (const Box& b : m_boxes) {
        // One gap voids the whole answer, which is what keeps canSubmit false until the last box
        // is filled.
        if (b.text.isEmpty())
            return QString();
        out += b.text;
    }
    return out;
}

bool PhraseBoard::fillBox(int piece)
{
    for (Box& b : m_boxes) {
        if (b.text.isEmpty()) {
            b.text = m_pieces[piece].text;
            b.piece = piece;
            return true;
        }
    }
    return false;
}

void PhraseBoard::clearBoxOf(int piece)
{
    // Empty boxes hold -1 and so never match a valid piece.
    for (Box& b : m_boxes)
        if (b.piece == piece)
            b = Box{};
}

CGFloat PhraseBoard::boxSize(int boxes, CGFloat width)
{
    // Eight boxes on 320 points get min(38, 320 / 8 - 6) = 34; four keep the full 38.
    return boxes > 0 ? std::min<CGFloat>(kBoxHeight, width / boxes - kBoxGap) : kBoxHeight;
}

CGRect PhraseBoard::boxFrame(int box, int boxes, CGFloat width)
{
    const CGFloat s = boxSize(boxes, width);
    const int step = int(s + kBoxGap);
    // This is the first box's centre, not its left edge: eight boxes on 320 give 160 - 40 * 7 / 2
    // = 20.
    const int firstX = int(width / 2 - step * (boxes - 1) / 2.0);
    const CGFloat cx = firstX + step * box;
    return CGRect(cx - s / 2, kBoxCentreY - kBoxHeight / 2, s, kBoxHeight);
}

CGRect PhraseBoard::pieceFrame(int piece, int pieces, CGFloat width)
{
    const int m = std::min(pieces, int(kMaxPieces));
    // 115 is half of the five steps of 46 between six centres. Three pieces on 320 start at 160 -
    // 46 = 114.
    const int startX = m < kPiecesPerRow ? int(width / 2 - (kPieceStep * m - kPieceStep) / 2) : int(width / 2 - 115);
    const CGFloat cx = startX + (piece % kPiecesPerRow) * kPieceStep;
    const CGFloat cy = (piece / kPiecesPerRow) * kPieceStep + kPieceTopCentreY;
    return CGRect(cx - kPieceSize / 2, cy - kPieceSize / 2, kPieceSize, kPieceSize);
}

CGFloat PhraseBoard::submitTop(int pieces)
{
    const int m = std::min(pieces, int(kMaxPieces));
    if (m < 1)
        return kPieceTopCentreY - kPieceSize / 2;
    // Only the bottom is used, so width 0 will do. Seven pieces take two rows: 138 + 21 + 25 =
    // 184.
    return pieceFrame(m - 1, m, 0).bottom() + kSubmitGap;
}
