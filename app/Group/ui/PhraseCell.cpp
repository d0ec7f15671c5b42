/*
 * Turns taps into moves on a phrase board and paints the board's state back onto buttons. The
 * board holds what was entered, while the buttons are only a view of it, matched to it by their
 * position in the two lists. A new question resets the board and rebuilds the buttons, and after
 * that a tap changes the board first and sync() then copies texts, selection and submit state out
 * of it. The show-answer flag is read while the buttons are built, so it has to be set before the
 * question.
 */
#include "PhraseCell.h"

#include "Group/GroupStyle.h"

#include <QPointer>

using namespace GroupStyle;

PhraseCell::PhraseCell(const QString& reuseIdentifier) : UITableViewCell(UITableViewCellStyleDefault, reuseIdentifier)
{
    setSelectionStyle(UITableViewCellSelectionStyleNone);
    m_submitButton = UIButton::buttonWithType(UIButtonTypeCustom);
    m_submitButton->setObjectName(QStringLiteral("btnsumbit"));
    m_submitButton->setTitle(QStringLiteral("提交答案"), UIControlStateNormal);
    m_submitButton->setTitleColor(OLPalette::onAccent(), UIControlStateNormal);
    m_submitButton->titleLabel()->setFont(quizOptionFont());
    m_submitButton->setBackgroundColor(OLPalette::accent());
    m_submitButton->layer()->setCornerRadius(OLSpacing::kCorner);
    m_submitButton->setEnabled(false);
    m_submitButton->addTarget(this, &PhraseCell::btnAnswer, UIControlEventTouchUpInside);
    contentView()->addSubview(m_submitButton);
}

void PhraseCell::setQuestion(const QString& questionId, const QString& answer, const QStringList& pieces)
{
    // The id alone decides whether the question is the same. A repeated id still stores the new
    // answer text but leaves board and buttons alone, so a table reload does not wipe the entry.
    const bool same = m_hasQuestion && questionId == m_questionId;
    m_hasQuestion = true;
    m_questionId = questionId;
    m_answer = answer;
    if (same)
        return;
    // Show-answer mode hands the board no pieces, only the phrase that gives the boxes.
    m_board.reset(answer, m_showAnswer ? QStringList() : pieces);
    showUI();
}

void PhraseCell::showUI()
{
    // The old buttons leave the row at once but are destroyed later from the event loop, so a
    // rebuild started by one of their own taps would not delete the sender mid-call.
    for (UIButton* b : std::as_const(m_inputs))
        b->removeFromSuperview(), b->deleteLater();
    for (UIButton* b : std::as_const(m_options))
        b->removeFromSuperview(), b->deleteLater();
    m_inputs.clear();
    m_options.clear();
    m_submitButton->setHidden(m_showAnswer);
    const CGFloat w = UIScreen::mainScreen()->bounds().width();
    const UIImage boxLook = UIImage::imageNamed(QStringLiteral("btn_phrase"));
    for (int i = 0; i < m_board.boxCount(); ++i) {
        UIButton* box = UIButton::buttonWithType(UIButtonTypeCustom);
        box->setFrame(PhraseBoard::boxFrame(i, m_board.boxCount(), w));
        box->setBackgroundImage(boxLook, UIControlStateNormal);
        box->setTitleColor(quizPhraseText(), UIControlStateNormal);
        box->titleLabel()->setFont(quizPhraseFont());
        if (m_showAnswer) {
            box->setTitle(m_answer.mid(i, 1), UIControlStateNormal);
            box->setUserInteractionEnabled(false);
        } else {
            box->addTarget(this, &PhraseCell::inputClick, UIControlEventTouchUpInside);
        }
        // Appending in board order is what lets the tap handlers use a button's list position as
        // its board index.
        contentView()->addSubview(box);
        m_inputs.append(box);
    }
    if (!m_showAnswer) {
        for (int j = 0; j < m_board.pieceCount(); ++j) {
            UIButton* piece = UIButton::buttonWithType(UIButtonTypeCustom);
            piece->setFrame(PhraseBoard::pieceFrame(j, m_board.pieceCount(), w));
            piece->setBackgroundImage(boxLook, UIControlStateNormal);
            piece->setBackgroundImage(UIImage::imageNamed(QStringLiteral("btn_phrase_d")), UIControlStateSelected);
            piece->setTitle(m_board.pieceText(j), UIControlStateNormal);
            piece->setTitleColor(quizPhraseText(), UIControlStateNormal);
            piece->titleLabel()->setFont(quizPhraseFont());
            piece->addTarget(this, &PhraseCell::optionClick, UIControlEventTouchUpInside);
            contentView()->addSubview(piece);
            m_options.append(piece);
        }
    }
    sync();
    setNeedsLayout();
}

void PhraseCell::layoutSubviews()
{
    UITableViewCell::layoutSubviews();
    const CGFloat w = UIScreen::mainScreen()->bounds().width();
    // Only the submit button is placed here; boxes and pieces got their frames when showUI() built
    // them.
    m_submitButton->setFrame(CGRect((w - kQuizSubmitWidth) / 2, PhraseBoard::submitTop(m_board.pieceCount()),
                                    kQuizSubmitWidth, kQuizSubmitHeight));
}

void PhraseCell::inputClick(UIButton* box)
{
    if (m_board.tapBox(int(m_inputs.indexOf(box))))
        sync();
}

void PhraseCell::optionClick(UIButton* option)
{
    m_board.tapPiece(int(m_options.indexOf(option)));
    sync();
}

void PhraseCell::sync()
{
    // The loop is skipped in show-answer mode, because the board's box texts would overwrite the
    // right phrase that showUI() wrote.
    for (int i = 0; i < m_inputs.size() && !m_showAnswer; ++i)
        m_inputs[i]->setTitle(m_board.boxText(i), UIControlStateNormal);
    for (int j = 0; j < m_options.size(); ++j)
        m_options[j]->setSelected(m_board.isPieceUsed(j));
    m_submitButton->setEnabled(m_board.canSubmit());
    m_submitButton->setBackgroundColor(m_board.canSubmit() ? OLPalette::accent() : OLPalette::accentDisabled());
}

void PhraseCell::btnAnswer()
{
    const QString answer = m_board.answerText();
    // An empty std::function throws when called, so a cell without a receiver ignores the tap.
    if (!answer.isEmpty() && m_submit)
        m_submit(answer);
}
