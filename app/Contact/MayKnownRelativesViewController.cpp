/*
 * Builds a page from a box on top, which shows either a strip of people or a picture with a short
 * text, and a table with one row below. showStrip is the one place that switches the box and that
 * creates or drops the strip's controller, so m_strip can change or become null between two
 * events. initUIRecommendedRelativesCollection picks the state from the manager's list and runs
 * again after a non-empty answer. The strip reports its taps back through doShowUserInfo and
 * doAddUser, with this page as its delegate.
 */
#include "MayKnownRelativesViewController.h"

#include "Base/OLAsyncResult.h"
#include "Base/OLFactory.h"
#include "Contact/ContactInvite.h"
#include "Contact/ContactStyle.h"
#include "Manager/OLBuddyManager.h"
#include "Manager/OLMayknowManager.h"
#include "OrvaleFaceAppDelegate.h"
#include "Utils/OLAnalytics.h"

#include <QPointer>

using namespace ContactStyle;

namespace {
// Shared by the begin and end calls, which must name the same page to belong together.
const QString kPageName = QStringLiteral("P1050可能认识的人页面");
} // namespace

OLMayknowManager* MayKnownRelativesViewController::manager() const
{
    return m_manager ? m_manager : OLFactory::GetInstance()->mayknowManager();
}

void MayKnownRelativesViewController::viewDidLoad()
{
    BaseUIViewController::viewDidLoad();
    setTitle(QStringLiteral("可能认识的人"));
    view()->setBackgroundColor(relScreenBackground());
    // 320 by 480 points stand in while the view has no size yet.
    const CGFloat w = view()->bounds().width() > 0 ? view()->bounds().width() : 320;
    const CGFloat h = view()->bounds().height() > 0 ? view()->bounds().height() : 480;

    m_stripBox = new UIView(CGRect(0, 0, w, MayKnownPage::kStripBoxHeight));
    m_stripBox->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    m_stripBox->setBackgroundColor(MayKnownPage::boxBackground());
    auto* heading = new UILabel(CGRect(kMargin, 0, w - 2 * kMargin, MayKnownPage::kStripTop));
    heading->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    heading->setFont(MayKnownPage::headingFont());
    heading->setTextColor(MayKnownPage::headingColor());
    heading->setText(QStringLiteral("你可能认识的人"));
    m_stripBox->addSubview(heading);
    // Only marks the place for the strip: showStrip copies its frame, while the strip's own view
    // goes into m_stripBox beside it.
    auto* stripFrame = new UIView(CGRect(0, MayKnownPage::kStripTop, w, MayKnownPage::kStripBoxHeight - MayKnownPage::kStripTop));
    stripFrame->setTag(kTagStrip);
    stripFrame->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    m_stripBox->addSubview(stripFrame);
    const CGFloat side = MayKnownPage::kEmptyImageSide;
    auto* emptyImage = new UIImageView(UIImage::imageNamed(QStringLiteral("messagebox_empty")));
    emptyImage->setFrame(CGRect((w - side) / 2, MayKnownPage::kStripTop, side, side));
    emptyImage->setTag(kTagEmptyImage);
    m_stripBox->addSubview(emptyImage);
    // The height is what remains of the box below the picture and a small gap, so the label ends
    // exactly at the box's lower edge.
    auto* emptyText = new UILabel(CGRect(kMargin, MayKnownPage::kStripTop + side + OLSpacing::kSmall, w - 2 * kMargin,
                                         MayKnownPage::kStripBoxHeight - MayKnownPage::kStripTop - side - OLSpacing::kSmall));
    emptyText->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    emptyText->setTag(kTagEmptyText);
    emptyText->setFont(MayKnownPage::emptyFont());
    emptyText->setTextColor(MayKnownPage::emptyColor());
    emptyText->setTextAlignment(NSTextAlignmentCenter);
    emptyText->setText(QStringLiteral("暂时没有可能认识的人"));
    m_stripBox->addSubview(emptyText);
    view()->addSubview(m_stripBox);

    const CGFloat tableTop = MayKnownPage::kStripBoxHeight + MayKnownPage::kTableTop;
    // The height is kept at zero or more, since a view lower than the box and the gaps together
    // would give a negative one.
    m_table = new UITableView(CGRect(0, tableTop, w, std::max<CGFloat>(0, h - tableTop - MayKnownPage::kTableBottom)), UITableViewStylePlain);
    m_table->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    m_table->setDataSource(this);
    m_table->setDelegate(this);
    m_table->setTableFooterView(new UIView(CGRectZero));
    view()->addSubview(m_table);

    // Must come after the box is filled, because showStrip finds the placeholder, the picture and
    // the text by their tags and uses them unchecked.
    initUIRecommendedRelativesCollection();
}

// A missing manager counts as an empty list, but then nothing is asked. The box shows its empty
// state while the request runs.
void MayKnownRelativesViewController::initUIRecommendedRelativesCollection()
{
    OLMayknowManager* m = manager();
    const bool empty = !m || m->mayknowList().isEmpty();
    showStrip(!empty);
    if (empty) {
        // Asked once more; a non-empty answer builds the strip.
        QPointer<MayKnownRelativesViewController> self(this);
        if (m)
            m->asyncGetMayknowList(OLAsyncCallback([self](const OLAsyncResult& r) {
                                       // The page may be destroyed before the answer comes. The
                                       // QPointer is null then, so it is tested before anything
                                       // else. A failed or empty answer leaves the box as it is.
                                       if (self && r.successed() && !r.result().value<QList<OLMayknowPtr>>().isEmpty())
                                           self->initUIRecommendedRelativesCollection();
                                   }),
                                   nullptr);
    }
}

void MayKnownRelativesViewController::showPeople(const QList<OLMayknowPtr>& people)
{
    // Called for its effect: it loads the view if needed, so that viewDidLoad has built the box
    // which showStrip works on.
    view();
    showStrip(!people.isEmpty());
    // With no people showStrip has left no strip to fill.
    if (m_strip)
        m_strip->setMayknownList(people);
}

// Always drops the current strip first, so calling it twice with true gives a fresh controller and
// not two strips on top of each other.
void MayKnownRelativesViewController::showStrip(bool shown)
{
    UIView* stripFrame = m_stripBox->viewWithTag(kTagStrip);
    stripFrame->setHidden(!shown);
    m_stripBox->viewWithTag(kTagEmptyImage)->setHidden(shown);
    m_stripBox->viewWithTag(kTagEmptyText)->setHidden(shown);
    if (m_strip) {
        m_strip->view()->removeFromSuperview();
        m_strip->removeFromParentViewController();
        // The controller is freed only when control returns to the event loop, so code of the
        // strip that is still running can finish. The pointer is cleared at once, which also marks
        // the empty state.
        m_strip->deleteLater();
        m_strip = nullptr;
    }
    if (!shown)
        return;
    m_strip = new RecommendedRelativesCollectionViewController;
    // Given before view() is called for the first time, so that the strip has its manager when its
    // view loads.
    m_strip->setMayknowManager(m_manager);
    addChildViewController(m_strip);
    // The frame can be used as it is because the placeholder and the strip's view have the same
    // parent, m_stripBox.
    m_strip->view()->setFrame(stripFrame->frame());
    m_strip->view()->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    m_strip->setDelegate(this);
    m_stripBox->addSubview(m_strip->view());
}

void MayKnownRelativesViewController::viewDidAppear(bool animated)
{
    BaseUIViewController::viewDidAppear(animated);
    OLAnalyticsBeginPage(kPageName);
}

void MayKnownRelativesViewController::viewDidDisappear(bool animated)
{
    BaseUIViewController::viewDidDisappear(animated);
    OLAnalyticsEndPage(kPageName);
}

UITableViewCell* MayKnownRelativesViewController::tableViewCellForRowAtIndexPath(UITableView* tableView, const NSIndexPath&)
{
    const QString id = QStringLiteral("MayKnownRow");
    UITableViewCell* cell = tableView->dequeueReusableCellWithIdentifier(id);
    if (!cell)
        cell = new UITableViewCell(UITableViewCellStyleDefault, id);
    cell->textLabel()->setFont(MayKnownPage::rowFont());
    cell->textLabel()->setText(QStringLiteral("手机通讯录"));
    cell->setAccessoryType(UITableViewCellAccessoryDisclosureIndicator);
    return cell;
}

CGFloat MayKnownRelativesViewController::tableViewHeightForRowAtIndexPath(UITableView*, const NSIndexPath&)
{
    return MayKnownPage::kRowHeight;
}

void MayKnownRelativesViewController::tableViewDidSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath)
{
    tableView->deselectRowAtIndexPath(indexPath, true);
    if (indexPath.row() != 0 || !navigationController())
        return;
    OLAnalyticsEvent(QStringLiteral("E1268"));
    // A page that was not made from a storyboard has none of its own, so the storyboard is then
    // loaded by name. If it or the page cannot be had, nothing is pushed.
    const UIStoryboardPtr board = storyboard() ? storyboard() : UIStoryboard::storyboardWithName(QStringLiteral("MayKnownRelatives"));
    if (UIViewController* page = board ? board->instantiateViewControllerWithIdentifier(QStringLiteral("RelativesFromPhoneBookView")) : nullptr)
        navigationController()->pushViewController(page, true);
}

void MayKnownRelativesViewController::doShowUserInfo(const OLBuddyPtr& buddy)
{
    OLAnalyticsEvent(QStringLiteral("E1263"));
    if (OrvaleFaceAppDelegate* a = OrvaleFaceAppDelegate::shared(); a && buddy)
        a->showBuddyInfo(this, buddy->friendId());
}

// Asks the buddy manager to add the person. An error can come in two ways, at once through the
// return value or later through the callback, and both end in handleAsyncError.
void MayKnownRelativesViewController::doAddUser(const OLBuddyPtr& buddy)
{
    OLAnalyticsEvent(QStringLiteral("E1262"));
    OLBuddyManager* m = ContactInvite::buddies();
    if (!buddy || !m)
        return;
    QPointer<MayKnownRelativesViewController> self(this);
    // The id is copied so that the callback can open the person's page without holding the buddy.
    const QString id = buddy->friendId();
    OLError error;
    const OLAsyncCallback done([self, id](const OLAsyncResult& r) {
        if (!self)
            return;
        if (!r.successed()) {
            self->handleAsyncError(r.error());
            return;
        }
        // Read from the page now and not captured earlier, because showStrip may have replaced or
        // removed the strip while the request ran.
        if (self->m_strip)
            self->m_strip->updateMayknowListUI();
        if (OrvaleFaceAppDelegate* a = OrvaleFaceAppDelegate::shared())
            a->showBuddyInfo(self, id);
    });
    // A false result means the request was not taken, so the reason is read from the local error
    // right away.
    if (!m->asyncAddBuddy(id, done, &error))
        handleAsyncError(error);
}

void MayKnownRelativesViewController::handleAsyncError(const OLError& error)
{
    // A null error has nothing to tell, so no empty alert appears.
    if (error.isNull())
        return;
    if (OrvaleFaceAppDelegate* a = OrvaleFaceAppDelegate::shared())
        a->showAlert(this, error.getDescription());
}
