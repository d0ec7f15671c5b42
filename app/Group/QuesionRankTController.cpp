/*
 * Shows the quiz rankings: a list controller that m_rankType switches between players, groups,
 * contributions within a group and past questions, and a tab screen that holds four such lists
 * side by side in a paging scroll view. A list first shows what the shared quiz cache holds, then
 * asks the game manager for newer data. The answer brings no rows along; cbGetCallback makes the
 * list read the cache again. Tapping a tab and scrolling the pages both end in selectIndex, which
 * marks the tab and moves the indicator.
 */
#include "QuesionRankTController.h"

#include "Base/OLAsyncResult.h"
#include "Base/OLFactory.h"
#include "Group/GroupStyle.h"
#include "Group/QuizEntries.h"
#include "Manager/Model/OLGroupGameList.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLGroupGameManager.h"
#include "Manager/OLGroupManager.h"
#include "OrvaleFaceAppDelegate.h"
#include "uikit/UILayoutView.h"
#include "uikit/UIWebImage.h"

using namespace GroupStyle;

namespace {
// Question records and ranking rows are filled by different setters, so each kind has its own
// reuse pool.
const QString kCell = QStringLiteral("Cell");
const QString kCellRecord = QStringLiteral("CellRecord");
constexpr int kPage = OLGroupGameManager::kPageCount;
constexpr double kTabSlideSeconds = 0.2;

OLGroupGameManager* game() { return OLFactory::GetInstance()->groupGameManager(); }
// The lists are read from the quiz cache itself, which outlives any manager.
OLGroupGameList* cache() { return OLGroupGameList::getInstance(); }

UILabel* headLabel(UIView* parent, const UIFont& font, const UIColor& colour)
{
    auto* l = new UILabel;
    l->setFont(font);
    l->setTextColor(colour);
    parent->addSubview(l);
    return l;
}

// An empty optional keeps a missing score apart from a real score of 0.
std::optional<qint32> scoreOf(const OLQesScorePtr& s) { return s ? std::optional<qint32>(s->score) : std::nullopt; }
qint32 rankOf(const OLQesScorePtr& s) { return s ? s->rank : QesRankPersonCell::kAbsentRank; }
// The header always prints a number, so a missing entry or the absent marker becomes 0 here,
// whereas rankOf hands the marker on to the cell.
qint32 shownRank(const OLQesScorePtr& s) { return s && s->rank != QesRankPersonCell::kAbsentRank ? s->rank : 0; }
// A score equal to kAbsentRank counts as absent too and is shown as 0.
qint32 shownScore(const OLQesScorePtr& s) { return s && s->score != QesRankPersonCell::kAbsentRank ? s->score : 0; }
} // namespace

void QuesionRankTController::viewDidLoad()
{
    BaseDragTableVC::viewDidLoad();
    tableView()->setSeparatorStyle(UITableViewCellSeparatorStyleSingleLine);
    const CGFloat w = UIScreen::mainScreen()->bounds().width();
    m_viewHead = new UIView(CGRect(0, 0, w, kHeaderHeight));
    m_viewHead->setBackgroundColor(OLPalette::warmBackground());
    m_imgHeadperson = new UIImageView;
    // A radius of half the side makes the square portrait a circle; clipping cuts the picture to
    // it.
    m_imgHeadperson->layer()->setCornerRadius(kRankPortrait / 2);
    m_imgHeadperson->setClipsToBounds(true);
    m_imgHeadperson->layer()->setBorderColor(OLPalette::separator());
    m_imgHeadperson->layer()->setBorderWidth(OLSpacing::kHairline);
    m_viewHead->addSubview(m_imgHeadperson);
    m_lbtitle1 = headLabel(m_viewHead, rankNameFont(), rankText());
    m_lbname = headLabel(m_viewHead, rankNameFont(), rankText());
    m_lbtitle2 = headLabel(m_viewHead, rankContentFont(), OLPalette::textSecondary());
    m_lbRank = headLabel(m_viewHead, rankContentFont(), rankScore());
    m_lbtitle3 = headLabel(m_viewHead, rankContentFont(), OLPalette::textSecondary());
    m_lbScore = headLabel(m_viewHead, rankContentFont(), rankScore());
    const CGFloat m = OLSpacing::kMargin;
    m_imgHeadperson->setFrame(CGRect(m, (kHeaderHeight - kRankPortrait) / 2, kRankPortrait, kRankPortrait));
    const CGFloat x = m + kRankPortrait + OLSpacing::kSmall;
    const CGFloat line = (kHeaderHeight - 2 * OLSpacing::kSmall) / 2;
    // The second line holds two pairs of caption and value, each split 60 to 40. With col = 100
    // the rank caption covers 0 to 60 from x, the rank 60 to 100, the score caption 100 to 160 and
    // the score 160 to 200.
    const CGFloat col = (w - x - m) / 2;
    // This label spans the full line and m_lbname starts 60 points into it. They don't collide
    // because fillHeader hides m_lbname when the user's own name stands here, and otherwise puts
    // only a short caption here.
    m_lbtitle1->setFrame(CGRect(x, OLSpacing::kSmall, w - x - m, line));
    m_lbname->setFrame(CGRect(x + 60, OLSpacing::kSmall, w - x - 60 - m, line));
    m_lbtitle2->setFrame(CGRect(x, OLSpacing::kSmall + line, col * 0.6, line));
    m_lbRank->setFrame(CGRect(x + col * 0.6, OLSpacing::kSmall + line, col * 0.4, line));
    m_lbtitle3->setFrame(CGRect(x + col, OLSpacing::kSmall + line, col * 0.6, line));
    m_lbScore->setFrame(CGRect(x + col * 1.6, OLSpacing::kSmall + line, col * 0.4, line));
    tableView()->setTableHeaderView(m_viewHead);
    // The cached data is drawn first, so the list isn't blank while the request runs.
    RefreshData();
    request(false);
}

// Sends the request that fits the list's type: with more set, the next kPage entries, otherwise a
// refresh. A type outside RankPerson to RankRecord sends nothing.
void QuesionRankTController::request(bool more)
{
    OLGroupGameManager* g = game();
    if (!g || m_rankType < RankPerson || m_rankType > RankRecord)
        return;
    // One request per list: the running one ends both pull controls when it answers.
    if (m_requesting)
        return;
    // Set before the call goes out, so that an answer arriving within the call still clears it.
    // Set afterwards, it would stay true and block later requests.
    m_requesting = true;
    QPointer<QuesionRankTController> self(this);
    const OLAsyncCallback cb([self](const OLAsyncResult& r) {
        if (self)
            self->cbGetCallback(r);
    });
    switch (m_rankType) {
    case RankPerson:
        more ? g->AsyncGetQesRankPersonMore(kPage, cb) : g->AsyncGetQesRankPersonRefresh(cb);
        break;
    case RankGroup:
        more ? g->AsyncGetQesRankGroupMore(m_groupId, kPage, cb) : g->AsyncGetQesRankGroupRefresh(m_groupId, cb);
        break;
    case RankDevote:
        more ? g->AsyncGetQesRankDevoteMore(m_groupId, kPage, cb) : g->AsyncGetQesRankDevoteRefresh(m_groupId, cb);
        break;
    // The range check above leaves only RankRecord for this branch.
    default:
        more ? g->AsyncGetQesRecordMore(m_groupId, kPage, cb) : g->AsyncGetQesRecordRefresh(m_groupId, cb);
        break;
    }
}

void QuesionRankTController::cbGetCallback(const OLAsyncResult& r)
{
    // The flag and the pull controls are reset before the result is looked at. After a failure the
    // list can thus be pulled again, and it keeps the rows it had.
    m_requesting = false;
    refreshDone();
    if (r.successed()) {
        RefreshData();
        return;
    }
    QuizEntries::handleSendMessageError(this, r.error());
}

// Fills the header from the cache: the user's own standing for players and contributions, the
// group's for the group ranking. Past questions have no standing, so their header is folded away.
void QuesionRankTController::fillHeader()
{
    OLGroupGameList* g = cache();
    const OLAccountPtr own = OLOwnAccountOf(OLFactory::GetInstance()->accountManager());
    const UIImage placeholder = UIImage::imageNamed(QStringLiteral("DefaultPortrait"));
    const auto show = [&](const QString& title1, const QString& name, const QString& title2, const OLQesScorePtr& s,
                          const QString& title3, const QString& picture) {
        m_lbtitle1->setText(title1);
        m_lbname->setText(name);
        // Only a null name hides the label. The player lists pass QString() for that, while a
        // group that isn't found passes an empty but non-null string and keeps the label.
        m_lbname->setHidden(name.isNull());
        m_lbtitle2->setText(title2);
        m_lbRank->setText(QStringLiteral("%1名").arg(shownRank(s)));
        m_lbtitle3->setText(title3);
        m_lbScore->setText(QStringLiteral("%1分").arg(shownScore(s)));
        loadImageWithURL(m_imgHeadperson, QUrl(picture), placeholder, UIWebImageOptionsNone, {}, {});
    };
    const QString ownName = own ? own->name() : QStringLiteral("");
    const QString ownPortrait = own ? own->portrait() : QString();
    if (!g)
        return;
    if (m_rankType == RankPerson) {
        const OLQesRankPersonPtr p = g->getQesRankPerson();
        show(ownName, QString(), QStringLiteral("我的排名:"), p ? p->myScore : nullptr, QStringLiteral("我的积分:"), ownPortrait);
    } else if (m_rankType == RankGroup) {
        const OLQesRankGroupPtr p = g->getGroupRank(m_groupId);
        OLGroupManager* groups = OLFactory::GetInstance()->groupManager();
        const OLGroupPtr group = groups ? groups->findGroupbyId(m_groupId) : nullptr;
        show(QStringLiteral("群名称:"), group ? group->name() : QStringLiteral(""), QStringLiteral("群排名:"),
             p ? p->groupScore : nullptr, QStringLiteral("群积分:"), group ? group->pic() : QString());
    } else if (m_rankType == RankDevote) {
        const OLQesRankDevotePtr p = g->getDevoteRank(m_groupId);
        show(ownName, QString(), QStringLiteral("群内排行榜:"), p ? p->myScore : nullptr, QStringLiteral("我贡献积分:"), ownPortrait);
    } else {
        m_viewHead->setHidden(true);
        // A hidden header would still take up its height, so it is shrunk to 0 and assigned again
        // for the table to notice.
        m_viewHead->setFrame(CGRect(0, 0, UIScreen::mainScreen()->bounds().width(), 0));
        tableView()->setTableHeaderView(m_viewHead);
    }
}

void QuesionRankTController::RefreshData()
{
    // With an unknown type the header is hidden and the reload finds zero rows, as the row count
    // falls to its default case.
    if (m_rankType < RankPerson || m_rankType > RankRecord) {
        m_viewHead->setHidden(true);
        tableView()->reloadData();
        return;
    }
    fillHeader();
    tableView()->reloadData();
}

// Counts directly in the cache, without a copy kept here. The cache can change between two calls,
// so the cell code looks its entry up again.
NSInteger QuesionRankTController::tableViewNumberOfRowsInSection(UITableView*, NSInteger)
{
    OLGroupGameList* g = cache();
    if (!g)
        return 0;
    switch (m_rankType) {
    case RankPerson:
        // Nothing cached yet for this list means zero rows.
        if (const auto p = g->getQesRankPerson())
            return p->userList.size();
        return 0;
    case RankGroup:
        if (const auto p = g->getGroupRank(m_groupId))
            return p->groupList.size();
        return 0;
    case RankDevote:
        if (const auto p = g->getDevoteRank(m_groupId))
            return p->userList.size();
        return 0;
    case RankRecord:
        if (const auto p = g->getQesRecord(m_groupId))
            return p->questionList.size();
        return 0;
    default:
        return 0;
    }
}

UITableViewCell* QuesionRankTController::tableViewCellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath)
{
    const QString id = m_rankType == RankRecord ? kCellRecord : kCell;
    auto* cell = qobject_cast<QesRankPersonCell*>(tableView->dequeueReusableCellWithIdentifier(id));
    if (!cell)
        cell = new QesRankPersonCell(id);
    OLGroupGameList* g = cache();
    const qsizetype r = indexPath.row();
    if (!g)
        return cell;
    using QuizEntries::at;
    using QuizEntries::of;
    if (m_rankType == RankPerson || m_rankType == RankDevote) {
        QList<OLBuddyPtr> users;
        QList<OLQesScorePtr> scores;
        if (m_rankType == RankPerson) {
            if (const auto p = g->getQesRankPerson())
                users = p->userList, scores = p->scoreList;
        } else if (const auto p = g->getDevoteRank(m_groupId)) {
            users = p->userList, scores = p->scoreList;
        }
        // Users and scores are separate lists paired by index; a row with a user but no score
        // still gets a cell, with an empty score and the absent rank.
        const OLQesScorePtr s = at(scores, r);
        // The player ranking passes 0 as the position; the contribution list passes its own count
        // from 1, so row 0 gives 1.
        cell->setPersonData(of(at(users, r)), scoreOf(s), rankOf(s), m_rankType == RankPerson ? 0 : int(r + 1));
    } else if (m_rankType == RankGroup) {
        if (const auto p = g->getGroupRank(m_groupId)) {
            const OLQesScorePtr s = at(p->scoreList, r);
            cell->setGroupData(of(at(p->groupList, r)), scoreOf(s), rankOf(s));
        }
    } else if (const auto p = g->getQesRecord(m_groupId)) {
        const OLQuestionPtr q = at(p->questionList, r);
        // A missing question gives an empty title and no names, so the setter still runs and a
        // reused cell is filled anew.
        cell->setRecordData(q ? std::optional<QString>(q->title()) : std::nullopt, q ? QuizEntries::names(q->users()) : QStringList());
    }
    return cell;
}

CGFloat QuesionRankTController::tableViewHeightForRowAtIndexPath(UITableView*, const NSIndexPath&)
{
    return QesRankPersonCell::kRowHeight;
}

void QuesionRankTController::tableViewDidSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath)
{
    // Deselecting comes first, so the highlight also goes away in the lists where a tap opens
    // nothing.
    tableView->deselectRowAtIndexPath(indexPath, true);
    OLGroupGameList* g = cache();
    // Only past questions open a page. The push goes through the tab screen's navigation
    // controller, as this list is merely a child inside its scroll view.
    if (m_rankType != RankRecord || !g || !m_parentVC || !m_parentVC->navigationController())
        return;
    const auto p = g->getQesRecord(m_groupId);
    const OLQuestionPtr q = p ? QuizEntries::at(p->questionList, indexPath.row()) : nullptr;
    UIStoryboardPtr board = UIStoryboard::storyboardWithName(QStringLiteral("GroupView"));
    UIViewController* detail = board && q ? board->instantiateViewControllerWithIdentifier(QStringLiteral("QuesionDetail")) : nullptr;
    if (!detail)
        return;
    // The properties are set by name, before the push: the detail page chooses its request from
    // them as soon as its view loads.
    detail->setProperty("isDetail", true);
    detail->setProperty("question", QVariant::fromValue(q));
    detail->setProperty("groupId", m_groupId);
    m_parentVC->navigationController()->pushViewController(detail, true);
}

void QuesionRankTabController::loadView()
{
    // The block leads back to viewWillLayoutSubviews, which gives the tabs, the scroll view and
    // the lists their frames; viewDidLoad sets none for them.
    setView(new UILayoutView([this] { viewWillLayoutSubviews(); }));
}

void QuesionRankTabController::viewDidLoad()
{
    BaseUIViewController::viewDidLoad();
    setTitle(QStringLiteral("排行榜"));
    view()->setBackgroundColor(OLPalette::background());
    const QStringList titles = {QStringLiteral("个人排行"), QStringLiteral("群排行"), QStringLiteral("群内贡献"), QStringLiteral("答题记录")};
    for (int i = 0; i < 4; ++i) {
        UIButton* b = UIButton::buttonWithType(UIButtonTypeCustom);
        // The tag is the tab's index, from which btnShowTab works out the page to show.
        b->setTag(i);
        b->setTitle(titles[i], UIControlStateNormal);
        b->setTitleColor(OLPalette::textSecondary(), UIControlStateNormal);
        b->setTitleColor(OLPalette::accent(), UIControlStateSelected);
        b->titleLabel()->setFont(rankNameFont());
        b->addTarget(this, &QuesionRankTabController::btnShowTab, UIControlEventTouchUpInside);
        view()->addSubview(b);
        m_tabs[i] = b;
    }
    m_viewIndicator = new UIView;
    m_viewIndicator->setBackgroundColor(OLPalette::accent());
    view()->addSubview(m_viewIndicator);
    m_scrollView = new UIScrollView;
    m_scrollView->setPagingEnabled(true);
    m_scrollView->setDelegate(this);
    view()->addSubview(m_scrollView);
    UIStoryboardPtr board = UIStoryboard::storyboardWithName(QStringLiteral("GroupView"));
    for (int i = 0; i < 4; ++i) {
        auto* list = board ? qobject_cast<QuesionRankTController*>(board->instantiateViewControllerWithIdentifier(QStringLiteral("QuesionRank")))
                           : nullptr;
        // Without a usable storyboard scene a plain controller stands in, so m_lists has no null
        // entries for the layout to trip over.
        if (!list)
            list = new QuesionRankTController;
        // These three must come before list->view() below. Loading the view already draws the
        // header and sends the request by type and group, so all four lists ask for their data
        // when the tab screen opens.
        list->setGroupId(m_groupId);
        list->setParentVC(this);
        list->setRankType(i);
        addChildViewController(list);
        m_scrollView->addSubview(list->view());
        m_lists[i] = list;
    }
    // Comes last because selectIndex uses all four buttons and the indicator.
    selectIndex(0);
}

void QuesionRankTabController::viewWillLayoutSubviews()
{
    BaseUIViewController::viewWillLayoutSubviews();
    const CGFloat w = view()->bounds().width();
    const CGFloat col = w / 4;
    for (int i = 0; i < 4; ++i)
        m_tabs[i]->setFrame(CGRect(col * i, 0, col, kTabHeight));
    const CGFloat h = view()->bounds().height() - kTabHeight;
    static_cast<UIView*>(m_scrollView)->setFrame(CGRect(0, kTabHeight, w, h));
    // Four pages side by side: with a width of 320 the lists start at 0, 320, 640 and 960, and the
    // content is 1280 wide.
    m_scrollView->setContentSize(CGSize(4 * w, h));
    for (int i = 0; i < 4; ++i)
        m_lists[i]->view()->setFrame(CGRect(w * i, 0, w, h));
    // The chosen index isn't stored; it is read back from the buttons, with the first tab as the
    // fallback.
    int selected = 0;
    for (int i = 0; i < 4; ++i)
        if (m_tabs[i]->isSelected())
            selected = i;
    // The bar reaches 5 points past its tab on both sides. At a width of 400 and index 2, col is
    // 100, so it starts at 195 and is 110 wide.
    m_viewIndicator->setFrame(CGRect(col * selected - 5, kTabHeight - 3, col + 10, 3));
}

void QuesionRankTabController::btnShowTab(UIButton* button)
{
    // The jump isn't animated; sliding would pass through scrollViewDidScroll and mark the tabs in
    // between.
    m_scrollView->setContentOffset(CGPoint(m_scrollView->bounds().width() * button->tag(), 0), false);
    selectIndex(int(button->tag()));
}

// Marks one tab and slides the bar under it. An index outside 0 to 3 leaves no tab marked and
// sends the bar to the first, because tag stays 0.
void QuesionRankTabController::selectIndex(int index)
{
    const CGFloat col = view()->bounds().width() / 4;
    int tag = 0;
    for (int i = 0; i < 4; ++i) {
        m_tabs[i]->setSelected(i == index);
        if (i == index)
            tag = i;
    }
    // The block holds a guarded pointer, so it does nothing if the bar has been deleted before it
    // runs.
    QPointer<UIView> bar(m_viewIndicator);
    const CGRect to(col * tag - 5, kTabHeight - 3, col + 10, 3);
    UIView::animateWithDuration(kTabSlideSeconds, [bar, to] {
        if (bar)
            bar->setFrame(to);
    });
}

void QuesionRankTabController::scrollViewDidScroll(UIScrollView* sv)
{
    // The width is 0 until the first layout, and dividing by it must be avoided.
    const CGFloat w = sv->bounds().width();
    if (w > 0)
        selectIndex(int(sv->contentOffset().x() / w));
}
