#pragma once
// The phrase question's row: the answer boxes over the pool of pieces and the submit button, drawn from a
// PhraseBoard. Tapping a piece moves it into the first empty box, tapping it or its box again takes it back;
// submit is usable only while every box is filled and hands the phrase to `submitAnswer`. In show-answer mode
// the boxes show the right phrase and nothing is built to touch. Setting the question it already shows keeps
// what the player entered; another question starts afresh.
#include "Group/ui/PhraseBoard.h"
#include "uikit/UIKit.h"

#include <functional>

class PhraseCell : public UITableViewCell {
    Q_OBJECT
public:
    explicit PhraseCell(const QString& reuseIdentifier = QStringLiteral("PhraseCell"));

    // The question: its id, the right phrase (the boxes) and the pieces offered.
    void setQuestion(const QString& questionId, const QString& answer, const QStringList& pieces);
    bool isShowAnswer() const { return m_showAnswer; }
    void setIsShowAnswer(bool show) { m_showAnswer = show; }
    // Who gets the phrase on submit; the receiver is held by whoever sets it (the cell owns nothing of it).
    void setSubmitAnswer(std::function<void(const QString&)> submit) { m_submit = std::move(submit); }

    static CGFloat getContentHeight(bool showAnswer) { return PhraseBoard::rowHeight(showAnswer); }

    const PhraseBoard& board() const { return m_board; }
    const QList<UIButton*>& arrInputs() const { return m_inputs; }
    const QList<UIButton*>& arrOptions() const { return m_options; }
    UIButton* btnsumbit() const { return m_submitButton; }
    QString getAnswerStr() const { return m_board.answerText(); }

    void layoutSubviews() override;

private:
    void showUI();
    void inputClick(UIButton* box);
    void optionClick(UIButton* option);
    void btnAnswer();
    void sync();

    PhraseBoard m_board;
    QString m_questionId;
    QString m_answer;
    bool m_hasQuestion = false;
    bool m_showAnswer = false;
    QList<UIButton*> m_inputs;
    QList<UIButton*> m_options;
    UIButton* m_submitButton = nullptr;
    std::function<void(const QString&)> m_submit;
};
