#pragma once
// The group quiz's question (scene "QuestionView" of the storyboard "Group"): the question's text and picture,
// then its options (a choice question) or the phrase row (a phrase question); a type this version does not know
// shows only a note. A tapped option or a submitted phrase is sent as the answer for the group; the outcome slides
// up over the question as the result screen, whose next-question button comes back here. A failed answer is
// alerted with the service's text and leaves the question open to answer again. With showAnswer the question is
// read-only with its right answer marked (the quiz detail page embeds it so).
#include "Common/BaseViewController.h"
#include "Manager/Model/OLQuestion.h"

#include <QPointer>

class PhraseCell;

class QuesionTableViewController : public BaseTableViewController {
    Q_OBJECT
    Q_PROPERTY(QString groupId READ groupId WRITE setGroupId)
    Q_PROPERTY(OLQuestionPtr question READ question WRITE setQuestion)
public:
    // The outcome of an answer: right and scored, wrong, right without points (or not known).
    enum AnswerResult { ResultRight = 0, ResultWrong = 1, ResultLate = 2 };
    static constexpr int kViewTag = 9;

    QuesionTableViewController();

    void viewDidLoad() override;

    const OLQuestionPtr& question() const { return m_question; }
    void setQuestion(const OLQuestionPtr& question);
    const QString& groupId() const { return m_groupId; }
    void setGroupId(const QString& groupId) { m_groupId = groupId; }
    bool showAnswer() const { return m_showAnswer; }
    void setShowAnswer(bool show);

    void submitAnswer(const QString& answer);
    void goNextQuestion();
    void showAnswerResultView(int result, const OLQesAnswerPtr& answerInfo);
    void goBack();
    UIViewController* resultController() const { return m_resultController; }

    // The rows of QUESTION: the note alone for an unknown type, else title, picture, then options or the phrase.
    static int rowCount(const OLQuestion* question);
    static CGFloat rowHeight(const OLQuestion* question, int row, bool showAnswer);

    NSInteger tableViewNumberOfRowsInSection(UITableView*, NSInteger) override { return rowCount(m_question.get()); }
    UITableViewCell* tableViewCellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;
    CGFloat tableViewHeightForRowAtIndexPath(UITableView*, const NSIndexPath& indexPath) override
    {
        return rowHeight(m_question.get(), int(indexPath.row()), m_showAnswer);
    }

private:
    UITableViewCell* optionCell(UITableView* tableView, int item);
    void optionPressed(UIButton* button, bool down);
    void optionChosen(UIButton* button);

    OLQuestionPtr m_question;
    QString m_groupId;
    bool m_showAnswer = false;
    QPointer<UIViewController> m_resultController;
};
