/*
 * Shows one quiz question as a table, sends the player's answer and slides the outcome over it.
 * The rows are fixed: title, picture, then either one button per option (type 2) or a single
 * phrase row (type 3); any other type shows one row asking for an upgrade. Both ways of answering
 * end in submitAnswer, whose reply chooses the result for showAnswerResultView. From the result
 * screen, goNextQuestion fetches a new question, puts it in the table and slides the result away.
 * With m_showAnswer set, the same table marks the right option and takes no option taps. Replies
 * arrive later, so their callbacks test that this screen still exists.
 */
#include "QuesionTableViewController.h"

#include "Base/OLAsyncResult.h"
#include "Base/OLFactory.h"
#include "Common/UIImageView+Indicator.h"
#include "Group/GroupStyle.h"
#include "Group/QuesionResultViewController.h"
#include "Group/QuizEntries.h"
#include "Group/ui/PhraseCell.h"
#include "Manager/OLGroupGameManager.h"
#include "OrvaleFaceAppDelegate.h"
#include "uikit/UIWebImage.h"

using namespace GroupStyle;

namespace {
const QString kTitleCell = QStringLiteral("quesitontitle");
const QString kPictureCell = QStringLiteral("quesitonpic");
const QString kOptionCell = QStringLiteral("quesitonanswer");
const QString kPhraseCell = QStringLiteral("PhraseCell");
// Name of the dynamic property holding an option button's index into the question's items.
const char* const kItemProperty = "ol.quiz.item";
constexpr double kSlideSeconds = 0.4;

bool hasPicture(const OLQuestion* q) { return q && !q->pic().isEmpty(); }
// The types this screen can draw. Row heights and cells both go through this test, so a new type
// has to be added here as well as in rowCount.
bool known(const OLQuestion* q) { return q && (q->type() == 2 || q->type() == 3); }

// A title row's label and a picture row's image view fill the row inside the margins.
class QuizCell : public UITableViewCell {
public:
    explicit QuizCell(const QString& id) : UITableViewCell(UITableViewCellStyleDefault, id)
    {
        setSelectionStyle(UITableViewCellSelectionStyleNone);
    }
    UIView* content = nullptr;
    void layoutSubviews() override
    {
        UITableViewCell::layoutSubviews();
        if (content)
            content->setFrame(contentView()->bounds().adjusted(OLSpacing::kMargin, OLSpacing::kSmall / 2,
                                                               -OLSpacing::kMargin, -OLSpacing::kSmall / 2));
    }
};
} // namespace

QuesionTableViewController::QuesionTableViewController() : BaseTableViewController(UITableViewStylePlain) {}

void QuesionTableViewController::viewDidLoad()
{
    BaseTableViewController::viewDidLoad();
    setTitle(QStringLiteral("抢答"));
    tableView()->setSeparatorStyle(UITableViewCellSeparatorStyleNone);
    tableView()->setBounces(!m_showAnswer);
    // A question set before the view loaded is kept; otherwise the manager's last one is shown, if
    // there is a manager.
    if (!m_question)
        if (OLGroupGameManager* game = OLFactory::GetInstance()->groupGameManager())
            setQuestion(game->lastQuestion());
    navigationItem()->setLeftBarButtonItem(
        new UIBarButtonItem(QStringLiteral("<返回"), UIBarButtonItemStylePlain, this, [this](UIBarButtonItem*) { goBack(); }));
    tableView()->reloadData();
}

// Also loads the following question's picture ahead. The callback is empty because only the image
// cache is meant to be filled; nothing is shown yet.
void QuesionTableViewController::setQuestion(const OLQuestionPtr& question)
{
    m_question = question;
    if (m_question && m_question->nextQuestion() && !m_question->nextQuestion()->pic().isEmpty())
        UIWebImageManager::sharedManager()->loadImageWithURL(QUrl(m_question->nextQuestion()->pic()), UIWebImageRetryFailed,
                                                             {}, [](const UIImage&, const QString&, UIImageCacheType) {});
    if (isViewLoaded())
        tableView()->reloadData();
}

void QuesionTableViewController::setShowAnswer(bool show)
{
    m_showAnswer = show;
    if (isViewLoaded()) {
        tableView()->setBounces(!show);
        tableView()->reloadData();
    }
}

// A type 2 question with 4 options has 6 rows: title, picture and one per option. A type 3
// question has title, picture and the phrase row. An unsupported type keeps one row for the
// upgrade text, and no question gives an empty table.
int QuesionTableViewController::rowCount(const OLQuestion* q)
{
    if (!q)
        return 0;
    if (q->type() == 2)
        return 2 + int(q->items().size());
    return q->type() == 3 ? 3 : 1;
}

CGFloat QuesionTableViewController::rowHeight(const OLQuestion* q, int row, bool showAnswer)
{
    if (!known(q))
        return kQuizUnsupportedRowHeight;
    if (row == 0)
        return hasPicture(q) ? kQuizTitleRowHeight : kQuizTitleRowHeightNoPicture;
    // The picture row exists even without a picture, but is 0 high. That keeps the first option at
    // row 2 for every question, which the row - 2 in the cell code relies on.
    if (row == 1)
        return hasPicture(q) ? kQuizPictureRowHeight : 0;
    return q->type() == 2 ? kQuizOptionRowHeight : PhraseCell::getContentHeight(showAnswer);
}

UITableViewCell* QuesionTableViewController::tableViewCellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath)
{
    const int row = int(indexPath.row());
    const OLQuestion* q = m_question.get();
    if (known(q) && row >= 2) {
        if (q->type() == 2)
            return optionCell(tableView, row - 2);
        auto* cell = qobject_cast<PhraseCell*>(tableView->dequeueReusableCellWithIdentifier(kPhraseCell));
        if (!cell)
            cell = new PhraseCell(kPhraseCell);
        // The cell may call back after this screen has gone, so the handler holds a guarded
        // pointer instead of this.
        QPointer<QuesionTableViewController> self(this);
        cell->setSubmitAnswer([self](const QString& answer) {
            if (self)
                self->submitAnswer(answer);
        });
        cell->setIsShowAnswer(m_showAnswer);
        QStringList pieces;
        for (const OLQuestionItemPtr& item : q->items())
            pieces << (item ? item->content() : QString());
        cell->setQuestion(q->Id(), q->answer(), pieces);
        return cell;
    }
    if (known(q) && row == 1) {
        auto* cell = static_cast<QuizCell*>(tableView->dequeueReusableCellWithIdentifier(kPictureCell));
        if (!cell) {
            cell = new QuizCell(kPictureCell);
            auto* image = new UIImageView;
            image->setTag(kViewTag);
            image->setContentMode(UIViewContentModeScaleAspectFit);
            cell->content = image;
            cell->contentView()->addSubview(image);
        }
        // Without a picture a reused cell keeps its old image, which doesn't show because the row
        // is then 0 high.
        if (hasPicture(q))
            setImageWithURL(static_cast<UIImageView*>(cell->content), QUrl(q->pic()), UIActivityIndicatorViewStyleGray);
        return cell;
    }
    // Reached by row 0 of a supported question and by the single row of an unsupported one; the
    // latter's text depends on whether the screen shows an answer or takes one.
    auto* cell = static_cast<QuizCell*>(tableView->dequeueReusableCellWithIdentifier(kTitleCell));
    if (!cell) {
        cell = new QuizCell(kTitleCell);
        auto* label = new UILabel;
        label->setTag(kViewTag);
        label->setNumberOfLines(0);
        label->setFont(quizTitleFont());
        label->setTextColor(quizText());
        cell->content = label;
        cell->contentView()->addSubview(label);
    }
    auto* label = static_cast<UILabel*>(cell->content);
    if (!known(q))
        label->setText(m_showAnswer ? QStringLiteral("你的版本不支持这个问题，请升级版本后参与")
                                    : QStringLiteral("你的版本不支持抢答这个问题，请升级版本后参与"));
    else
        label->setText(q->title());
    return cell;
}

UITableViewCell* QuesionTableViewController::optionCell(UITableView* tableView, int item)
{
    auto* cell = static_cast<QuizCell*>(tableView->dequeueReusableCellWithIdentifier(kOptionCell));
    if (!cell) {
        cell = new QuizCell(kOptionCell);
        UIButton* button = UIButton::buttonWithType(UIButtonTypeCustom);
        button->setTag(kViewTag);
        button->titleLabel()->setFont(quizOptionFont());
        button->setTitleColor(quizText(), UIControlStateNormal);
        button->layer()->setCornerRadius(OLSpacing::kCorner);
        button->layer()->setBorderWidth(OLSpacing::kHairline * 2);
        button->layer()->setBorderColor(quizOptionBorder());
        // The handlers are attached once, when the cell is created. Attached on each reuse they
        // would pile up, and one tap would send several answers. They therefore capture no item
        // and read the button's property when tapped.
        button->addTarget(this, [this](UIControl* c) { optionPressed(static_cast<UIButton*>(c), true); }, UIControlEventTouchDown);
        button->addTarget(this, [this](UIControl* c) { optionPressed(static_cast<UIButton*>(c), false); }, UIControlEventTouchUpOutside);
        button->addTarget(this, [this](UIControl* c) { optionChosen(static_cast<UIButton*>(c)); }, UIControlEventTouchUpInside);
        cell->content = button;
        cell->contentView()->addSubview(button);
    }
    auto* button = static_cast<UIButton*>(cell->content);
    const QList<OLQuestionItemPtr>& items = m_question->items();
    if (item < 0 || item >= items.size() || !items[item])
        return cell;
    // The button answers for its item, whatever its text: two options may read alike.
    button->setProperty(kItemProperty, item);
    button->setTitle(items[item]->content(), UIControlStateNormal);
    button->setUserInteractionEnabled(!m_showAnswer);
    // Options are compared by key, not by text: with the answer "C" the item whose option is "C"
    // turns green-lit as right. The colour is set in both cases, so a reused cell loses an earlier
    // mark.
    const bool right = m_showAnswer && items[item]->option() == m_question->answer();
    button->setBackgroundColor(right ? quizRight() : quizOption());
    return cell;
}

// While the finger is down the option takes the same colour that marks a right answer; it says
// nothing about correctness here.
void QuesionTableViewController::optionPressed(UIButton* button, bool down)
{
    button->setBackgroundColor(down ? quizRight() : quizOption());
}

// A release inside the button does not run the touch-up-outside handler, so the pressed colour is
// taken back here. The index is checked again because it was stored when the cell was filled, and
// the question may have changed since.
void QuesionTableViewController::optionChosen(UIButton* button)
{
    button->setBackgroundColor(quizOption());
    if (!m_question || m_showAnswer)
        return;
    const int item = button->property(kItemProperty).toInt();
    const QList<OLQuestionItemPtr>& items = m_question->items();
    // The option's key is sent, the same value that is compared with the question's answer
    // elsewhere.
    if (item >= 0 && item < items.size() && items[item])
        submitAnswer(items[item]->option());
}

void QuesionTableViewController::submitAnswer(const QString& answer)
{
    OLGroupGameManager* game = OLFactory::GetInstance()->groupGameManager();
    if (!game || !m_question)
        return;
    OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared();
    if (app)
        app->showWaiting(this, QString());
    QPointer<QuesionTableViewController> self(this);
    // The callback keeps the question it was sent for. If another has been set meanwhile, the
    // reply is dropped, so an old result is not shown over a new question. The waiting display is
    // removed before that test, so it goes in this case too.
    const OLQuestionPtr asked = m_question;
    game->AsyncQesAnswer(m_groupId, asked->Id(), asked->thisTime(), answer, OLAsyncCallback([self, app, asked](const OLAsyncResult& r) {
        if (!self)
            return;
        if (app)
            app->hideWaiting(self);
        if (self->m_question != asked)
            return;
        if (!r.successed()) {
            // The answer did not go through: say why and let the player try again.
            QuizEntries::handleSendMessageError(self, r.error());
            return;
        }
        const OLQesAnswerPtr a = r.result().value<OLQesAnswerPtr>();
        // Right needs both a right answer and a score other than 0. A right answer with score 0
        // matches neither of the first two branches and is shown as late, as is a reply without an
        // answer record; the late wording needs no record, so none is passed.
        if (a && a->isRight() && a->getScore())
            self->showAnswerResultView(ResultRight, a);
        else if (a && !a->isRight())
            self->showAnswerResultView(ResultWrong, a);
        else
            self->showAnswerResultView(ResultLate, nullptr);
    }));
}

void QuesionTableViewController::showAnswerResultView(int result, const OLQesAnswerPtr& answerInfo)
{
    if (m_question)
        m_question->setHasAnswered(true);
    // An earlier result still on screen is taken down first, so at most one is tracked at a time.
    if (m_resultController) {
        m_resultController->view()->removeFromSuperview();
        m_resultController->removeFromParentViewController();
        m_resultController->deleteLater();
    }
    UIStoryboardPtr board = UIStoryboard::storyboardWithName(QStringLiteral("Group"));
    auto* next = board ? qobject_cast<QuesionResultViewController*>(board->instantiateViewControllerWithIdentifier(QStringLiteral("QuesionResult")))
                       : nullptr;
    if (!next)
        return;
    // These setters must come before the first next->view() below: that call loads the view, and
    // the result's viewDidLoad reads the question, the result and the group straight away.
    next->setQuestion(m_question);
    next->setAnswerResult(result);
    next->setAnswerInfo(answerInfo);
    next->setGroupId(m_groupId);
    next->setDelegate(this);
    UIImage thumb;
    // Only the disk cache is consulted, so the share picture doesn't wait for the network; on a
    // miss the stock picture is used.
    if (m_question && !m_question->pic().isEmpty())
        thumb = UIWebImageManager::sharedManager()->imageFromDiskCacheForKey(m_question->pic());
    next->setShareImage(thumb.isNull() ? UIImage::imageNamed(QStringLiteral("question_guess")) : thumb);
    addChildViewController(next);
    // The result covers what the player sees of the question, whatever the table has scrolled.
    UIView* host = view()->superview() ? view()->superview() : view();
    const CGRect area = host == view() ? view()->bounds() : view()->frame();
    // Starts one full height lower and slides up: for an area at y 0 with height 480 the view
    // begins at 480 and ends at 0.
    next->view()->setFrame(CGRect(area.x(), area.y() + area.height(), area.width(), area.height()));
    host->addSubview(next->view());
    m_resultController = next;
    QPointer<UIView> shown(next->view());
    UIView::animateWithDuration(kSlideSeconds, [shown, area] {
        if (shown)
            shown->setFrame(area);
    });
}

// On a failure the result stays where it is after the alert, so its button can be pressed again.
void QuesionTableViewController::goNextQuestion()
{
    OLGroupGameManager* game = OLFactory::GetInstance()->groupGameManager();
    if (!game)
        return;
    OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared();
    if (app)
        app->showWaiting(this, QString());
    QPointer<QuesionTableViewController> self(this);
    game->AsyncQesGetQuestion(m_groupId, OLAsyncCallback([self, app](const OLAsyncResult& r) {
        if (!self)
            return;
        if (app)
            app->hideWaiting(self);
        if (!r.successed()) {
            if (app)
                app->showAlert(self, QStringLiteral("取题失败，请稍后重试！"));
            return;
        }
        // The question is taken from the manager, not from the reply. It is set before the slide,
        // so the table already shows it while the result moves off.
        if (OLGroupGameManager* g = OLFactory::GetInstance()->groupGameManager())
            self->setQuestion(g->lastQuestion());
        QPointer<UIViewController> result = self->m_resultController;
        // Cleared before the animation: if the player answers during the slide,
        // showAnswerResultView finds no earlier result and leaves the departing one to the
        // completion block below.
        self->m_resultController = nullptr;
        if (!result)
            return;
        const CGRect shownAt = result->view()->frame();
        QPointer<UIView> v(result->view());
        UIView::animateWithDuration(
            kSlideSeconds,
            [v, shownAt] {
                if (v)
                    v->setFrame(shownAt.translated(0, shownAt.height()));
            },
            [result](bool) {
                // The controller may have been deleted during the slide, for example along with
                // its parent, so it is tested again before being taken down.
                if (!result)
                    return;
                result->view()->removeFromSuperview();
                result->removeFromParentViewController();
                result->deleteLater();
            });
    }));
}

void QuesionTableViewController::goBack()
{
    if (navigationController())
        navigationController()->popViewControllerAnimated(true);
}
