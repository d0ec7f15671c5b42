/*
 * Loads a quiz question with the players who answered it and lists each player beside their
 * answer. viewDidLoad picks the request by m_isDetail, so the question, the mode and the group id
 * must be set before the view loads. On success cbGetDetail takes over the returned question, and
 * RefreshData measures the header again before reloading the rows.
 */
#include "QuesionDetailVController.h"

#include "Base/OLAsyncResult.h"
#include "Base/OLFactory.h"
#include "Group/GroupStyle.h"
#include "Group/QuesionTableViewController.h"
#include "Group/QuizEntries.h"
#include "Manager/OLGroupGameManager.h"
#include "OrvaleFaceAppDelegate.h"

using namespace GroupStyle;

namespace {
const QString kCell = QStringLiteral("Cell");
const QString kCellDetail = QStringLiteral("CellDetail");
constexpr CGFloat kCaptionHeight = 20;
} // namespace

void QuesionDetailVController::viewDidLoad()
{
    BaseTableViewController::viewDidLoad();
    setTitle(m_isDetail ? QStringLiteral("答题详情") : QStringLiteral("最快答题"));
    OLGroupGameManager* game = OLFactory::GetInstance()->groupGameManager();
    // The answer may come after the screen is gone; the QPointer is null by then and the callback
    // does nothing.
    QPointer<QuesionDetailVController> self(this);
    const OLAsyncCallback cb([self](const OLAsyncResult& r) {
        if (self)
            self->cbGetDetail(r);
    });
    // Without a question nothing is requested, and the table stays at zero rows.
    if (game && m_question) {
        if (m_isDetail)
            game->AsyncGetQesDetail(m_groupId, m_question->Id(), m_question->thisTime(), cb);
        else
            game->AsyncQesGetFast(m_question->Id(), m_question->thisTime(), cb);
    }
    const CGFloat w = view()->bounds().width() > 0 ? view()->bounds().width() : UIScreen::mainScreen()->bounds().width();
    m_viewHead = new UIView(CGRect(0, 0, w, 0));
    m_viewHead->setClipsToBounds(true);
    m_lbHeadSection = new UILabel;
    m_lbHeadSection->setFont(rankContentFont());
    m_lbHeadSection->setTextColor(OLPalette::textSecondary());
    m_lbHeadSection->setText(QStringLiteral("本群成员的回答"));
    if (m_isDetail) {
        UIStoryboardPtr board = UIStoryboard::storyboardWithName(QStringLiteral("Group"));
        m_detail = board ? qobject_cast<QuesionTableViewController*>(board->instantiateViewControllerWithIdentifier(QStringLiteral("QuestionView")))
                         : nullptr;
        // Asking for view() loads the embedded controller's view, so its group, mode and question
        // are set first.
        if (m_detail) {
            m_detail->setGroupId(m_groupId);
            m_detail->setShowAnswer(true);
            m_detail->setQuestion(m_question);
            addChildViewController(m_detail);
            m_viewHead->addSubview(m_detail->view());
            // The embedded table is shown at its full content height and moves with the outer
            // table, so it must not scroll by itself.
            m_detail->tableView()->setScrollEnabled(false);
        }
        m_viewHead->addSubview(m_lbHeadSection);
        fitHeader();
    } else {
        m_viewHead->setHidden(true);
        tableView()->setTableHeaderView(m_viewHead);
    }
}

QuesionTableViewController* QuesionDetailVController::detailController() const { return m_detail; }

void QuesionDetailVController::fitHeader()
{
    // m_detail is null for the fastest answers, when the storyboard gives no question view, and
    // until viewDidLoad has embedded it. The header then stays as it is.
    if (!m_detail)
        return;
    // The reload comes before contentSize is read, so that the height belongs to the current rows.
    m_detail->tableView()->reloadData();
    const CGFloat w = view()->bounds().width() > 0 ? view()->bounds().width() : UIScreen::mainScreen()->bounds().width();
    const CGFloat h = m_detail->tableView()->contentSize().height();
    m_viewHead->setFrame(CGRect(0, 0, w, h + kHeadExtra));
    m_detail->view()->setFrame(CGRect(0, 0, w, h));
    // Centres the caption in the strip of 40 points below the question. With a question 300 high
    // the header is 340 and the caption starts at 340 - 40 + (40 - 20) / 2 = 310.
    m_lbHeadSection->setFrame(CGRect(OLSpacing::kMargin, m_viewHead->frame().height() - kHeadExtra + (kHeadExtra - kCaptionHeight) / 2,
                                     w - 2 * OLSpacing::kMargin, kCaptionHeight));
    tableView()->setTableHeaderView(m_viewHead);
}

void QuesionDetailVController::cbGetDetail(const OLAsyncResult& r)
{
    if (r.successed()) {
        // A successful answer without a question keeps the one already shown.
        if (const OLQuestionPtr q = r.result().value<OLQuestionPtr>())
            m_question = q;
        RefreshData();
        return;
    }
    QuizEntries::handleSendMessageError(this, r.error());
}

void QuesionDetailVController::RefreshData()
{
    fitHeader();
    tableView()->reloadData();
}

NSInteger QuesionDetailVController::tableViewNumberOfRowsInSection(UITableView*, NSInteger)
{
    // Counts by the longer list: 5 users with 3 answers give 5 rows, of which the last two are
    // cleared.
    return m_question ? std::max(m_question->users().size(), m_question->userAnswers().size()) : 0;
}

UITableViewCell* QuesionDetailVController::tableViewCellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath)
{
    const QString id = m_isDetail ? kCellDetail : kCell;
    auto* cell = qobject_cast<QesRankPersonCell*>(tableView->dequeueReusableCellWithIdentifier(id));
    if (!cell)
        cell = new QesRankPersonCell(id);
    const qsizetype r = indexPath.row();
    const OLBuddyPtr user = m_question ? QuizEntries::at(m_question->users(), r) : nullptr;
    const OLQesAnswerPtr answer = m_question ? QuizEntries::at(m_question->userAnswers(), r) : nullptr;
    if (!user || !answer) {
        // Only one of the two lists reaches this row: nothing to show for it.
        cell->clear();
        return cell;
    }
    cell->setQuestionData(QuizEntries::of(user), answer->createAt(), answer->isRight(), int(r));
    return cell;
}

CGFloat QuesionDetailVController::tableViewHeightForRowAtIndexPath(UITableView*, const NSIndexPath&)
{
    return QesRankPersonCell::kRowHeight;
}

void QuesionDetailVController::tableViewDidSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath)
{
    tableView->deselectRowAtIndexPath(indexPath, true);
}
