/*
 * Shows may-know people as a strip that scrolls sideways, first from the manager's cached list and
 * then from the service's answer. A new list goes through setMayknownList, which stores it,
 * recomputes the strip's width and reloads the cells; width and cells both depend on the same
 * list, so they must be refreshed together. Taps travel up in two steps: the cell turns its person
 * into an OLBuddy and tells the controller, which passes it to its own delegate. Neither step
 * opens a page or adds a contact itself.
 */
#include "RecommendedRelativesCollectionViewController.h"

#include "Base/OLAsyncCallback.h"
#include "Base/OLFactory.h"
#include "Common/UIImage+Stretch.h"
#include "ContactStyle.h"
#include "Manager/OLBuddyManager.h"
#include "Manager/OLMayknowManager.h"
#include "uikit/UIWebImage.h"

#include <QSet>

using namespace ContactStyle::Search;

namespace {

QString placeholderOf(int gender)
{
    return gender != 0 ? QStringLiteral("contacthead_male_default") : QStringLiteral("contacthead_female_default");
}

// Collects the numbers of the user's contacts for a quick lookup. Contacts without a number are
// left out, as an empty entry would match people whose number is unknown. Without a buddy manager
// the set is empty, so nobody counts as a contact.
QSet<QString> contactMobiles()
{
    QSet<QString> out;
    if (OLBuddyManager* buddies = OLFactory::GetInstance()->buddyManager())
        for (const OLBuddyPtr& b : buddies->buddyList())
            if (b && !b->mobile().isEmpty())
                out.insert(b->mobile());
    return out;
}

} // namespace

RecommendedRelativesCollectionViewCell::RecommendedRelativesCollectionViewCell()
    : UICollectionViewCell(CGRect(0, 0, kStripItemWidth, kStripItemHeight))
{
    m_portrait = new UIImageView(CGRect(0, 0, kStripPortraitSide, kStripPortraitSide));
    m_portrait->layer()->setCornerRadius(kStripPortraitSide / 2);
    m_portrait->setClipsToBounds(true);
    m_portrait->layer()->setBorderColor(portraitBorder());
    m_portrait->layer()->setBorderWidth(0.5);
    // Image views ignore touches by default; without this the tap recognizer below would never
    // fire.
    m_portrait->setUserInteractionEnabled(true);
    // The handler holds the cell weakly and tests it, so a tap delivered after the cell is gone
    // does nothing.
    QPointer<RecommendedRelativesCollectionViewCell> self(this);
    m_portrait->addGestureRecognizer(new UITapGestureRecognizer(this, [self](UIGestureRecognizer*) {
        if (self)
            self->headImageTapped();
    }));
    contentView()->addSubview(m_portrait);
    m_name = new UILabel(CGRectZero);
    m_name->setFont(stripNameFont());
    m_name->setTextAlignment(NSTextAlignmentCenter);
    contentView()->addSubview(m_name);
    m_know = new UIButton(CGRectZero);
    m_know->setTitle(QStringLiteral("认识"), UIControlStateNormal);
    m_know->titleLabel()->setFont(stripNameFont());
    m_know->setBackgroundImage(stretchableImageByCenter(UIImage::imageNamed(QStringLiteral("messagebox_btn_know"))), UIControlStateNormal);
    m_know->setBackgroundImage(stretchableImageByCenter(UIImage::imageNamed(QStringLiteral("messagebox_btn_know_down"))),
                               UIControlStateHighlighted);
    // The grey look belongs to the disabled state, which setMayknow switches on for people already
    // among the contacts.
    m_know->setBackgroundImage(stretchableImageByCenter(UIImage::imageNamed(QStringLiteral("btn_bg_gray"))), UIControlStateDisabled);
    m_know->setTitleColor(knowTitle(), UIControlStateNormal);
    m_know->setTitleColor(knowTitlePressed(), UIControlStateHighlighted);
    m_know->setTitleColor(knowTitleDisabled(), UIControlStateDisabled);
    m_know->addTarget(this, &RecommendedRelativesCollectionViewCell::btnKnowClicked, UIControlEventTouchUpInside);
    contentView()->addSubview(m_know);
    setNeedsLayout(); // made at its item size: no resize lays it out
}

// Stacks portrait, name and button with 2 points between them. With a portrait of 50 and a button
// height of 20, the name would run from 52 to 72 and the button from 74 to 94.
void RecommendedRelativesCollectionViewCell::layoutSubviews()
{
    UICollectionViewCell::layoutSubviews();
    const CGFloat w = bounds().width();
    m_portrait->setFrame(CGRect((w - kStripPortraitSide) / 2, 0, kStripPortraitSide, kStripPortraitSide));
    m_name->setFrame(CGRect(0, kStripPortraitSide + 2, w, kStripButtonHeight));
    m_know->setFrame(CGRect(kGap, kStripPortraitSide + 4 + kStripButtonHeight, w - 2 * kGap, kStripButtonHeight));
}

// Makes a fresh OLBuddy that is not entered in the buddy manager. It carries the id, number, name,
// pinyin and portrait; the gender is not copied, so a receiver should not rely on it.
OLBuddyPtr RecommendedRelativesCollectionViewCell::buddyOf(const OLMayknow& m)
{
    auto b = std::make_shared<OLBuddy>();
    b->setFriendId(m.userId());
    b->setMobile(m.mobileNo());
    b->setName(m.name());
    b->setNamePinyin(m.pinyin());
    b->setPortrait(m.portraitUrl());
    return b;
}

// The set of contact numbers comes from the caller, so the cell needs no manager. A null person
// leaves the former content showing but makes both taps do nothing.
void RecommendedRelativesCollectionViewCell::setMayknow(const OLMayknowPtr& mayknow, const QSet<QString>& mobiles)
{
    m_mayknow = mayknow;
    if (!mayknow)
        return;
    const UIImage placeholder = UIImage::imageNamed(placeholderOf(mayknow->gender()));
    // The prefix test also accepts "https". An empty or other address gets the placeholder, which
    // in a reused cell also replaces the previous person's portrait.
    if (mayknow->portraitUrl().startsWith(QLatin1String("http")))
        loadImageWithURL(m_portrait, QUrl(mayknow->portraitUrl()), placeholder, 0, {}, {});
    else
        m_portrait->setImage(placeholder);
    m_name->setText(mayknow->name());
    // Someone already in the contacts cannot be added again. With contacts 100 and 200, number 100
    // disables the button and 300 enables it; a person without a number stays enabled, because
    // nothing can be compared.
    m_know->setEnabled(!mobiles.contains(mayknow->mobileNo()) || mayknow->mobileNo().isEmpty());
}

void RecommendedRelativesCollectionViewCell::headImageTapped()
{
    if (RecommendedRelativesCellDelegate* d = delegate(); d && m_mayknow)
        d->recommendedRelativesCellShowUserInfo(this, buddyOf(*m_mayknow));
}

void RecommendedRelativesCollectionViewCell::btnKnowClicked()
{
    if (RecommendedRelativesCellDelegate* d = delegate(); d && m_mayknow)
        d->recommendedRelativesCellKnowUser(this, buddyOf(*m_mayknow));
}

RecommendedRelativesCollectionViewController::RecommendedRelativesCollectionViewController() = default;

// A manager that was set wins over the factory's. The result may be null, and callers test for it.
OLMayknowManager* RecommendedRelativesCollectionViewController::manager() const
{
    return m_manager ? m_manager : OLFactory::GetInstance()->mayknowManager();
}

void RecommendedRelativesCollectionViewController::viewDidLoad()
{
    UIViewController::viewDidLoad();
    view()->setBackgroundColor(stripBackground());
    m_scroller = new UIScrollView(view()->bounds());
    m_scroller->setShowsHorizontalScrollIndicator(false);
    m_scroller->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    view()->addSubview(m_scroller);
    UICollectionViewFlowLayout layout;
    layout.itemSize = CGSize(kStripItemWidth, kStripItemHeight);
    layout.minimumInteritemSpacing = kGap;
    // The insets and the spacing use the same kGap as the width computed in layoutStrip; change
    // them together or the items no longer fit their row.
    layout.sectionInset = UIEdgeInsetsMake(kGap, kGap, kGap, kGap);
    m_collection = new UICollectionView(view()->bounds(), layout);
    m_collection->setBackgroundColor(stripBackground());
    m_collection->registerClassForCellWithReuseIdentifier<RecommendedRelativesCollectionViewCell>(
        RecommendedRelativesCollectionViewCell::kIdentifier);
    m_collection->setDataSource(this);
    m_scroller->addSubview(m_collection);
    // The cached list must be read before layoutStrip, which takes the strip's width from the
    // number of people. With a manager at hand this replaces a list set before the view was
    // loaded.
    if (OLMayknowManager* m = manager())
        m_list = m->mayknowList();
    layoutStrip();
    m_collection->reloadData();
    // Asked for last, when the collection exists: updateMayknowListUI does nothing without it.
    requestMayknowList();
}

// The strip takes its height and least width from the view, so it is measured again whenever the
// view is laid out.
void RecommendedRelativesCollectionViewController::viewWillLayoutSubviews() { layoutStrip(); }

// One row: the collection is as wide as its items and the scroll view carries it sideways.
void RecommendedRelativesCollectionViewController::layoutStrip()
{
    // The view can be asked to lay out before viewDidLoad has made the scroll view.
    if (!m_scroller)
        return;
    const CGRect b = view()->bounds();
    static_cast<UIView*>(m_scroller)->setFrame(b);
    const CGFloat items = CGFloat(m_list.size());
    // One leading gap, then an item and a gap per person. With items of 60 and gaps of 8, five
    // people need 8 + 5 * 68 = 348 and scroll in a view 320 wide; three need 212 and get the full
    // 320. An empty list also gets the view's width.
    const CGFloat width = qMax(b.width(), kGap + items * (kStripItemWidth + kGap));
    static_cast<UIView*>(m_collection)->setFrame(CGRect(0, 0, width, b.height()));
    m_scroller->setContentSize(CGSize(width, b.height()));
}

// Can be called before the view is loaded: the list is kept, and the screen is touched just when
// the collection exists.
void RecommendedRelativesCollectionViewController::setMayknownList(const QList<OLMayknowPtr>& list)
{
    m_list = list;
    updateMayknowListUI();
}

void RecommendedRelativesCollectionViewController::requestMayknowList()
{
    if (OLMayknowManager* m = manager())
        m->asyncGetMayknowList(OLAsyncCallback(this, &RecommendedRelativesCollectionViewController::asyncGetMayknowListCallback),
                               nullptr);
}

void RecommendedRelativesCollectionViewController::asyncGetMayknowListCallback(const OLAsyncResult& result)
{
    const auto list = result.result().value<QList<OLMayknowPtr>>();
    // A failed or empty answer is dropped, so the cached people stay visible instead of giving way
    // to an empty strip.
    if (result.successed() && !list.isEmpty())
        setMayknownList(list);
}

void RecommendedRelativesCollectionViewController::updateMayknowListUI()
{
    if (!m_collection)
        return;
    // The width comes first, so that the reloaded items are laid out in a frame wide enough for
    // one row.
    layoutStrip();
    m_collection->reloadData();
}

NSInteger RecommendedRelativesCollectionViewController::collectionViewNumberOfItemsInSection(UICollectionView*, NSInteger)
{
    return m_list.size();
}

UICollectionViewCell* RecommendedRelativesCollectionViewController::collectionViewCellForItemAtIndexPath(UICollectionView* collectionView,
                                                                                                       const NSIndexPath& indexPath)
{
    auto* cell = qobject_cast<RecommendedRelativesCollectionViewCell*>(
        collectionView->dequeueReusableCellWithReuseIdentifier(RecommendedRelativesCollectionViewCell::kIdentifier, indexPath));
    if (cell && indexPath.item() >= 0 && indexPath.item() < m_list.size()) {
        // Set on each fill because the cell may be new or reused; without a delegate its taps lead
        // nowhere.
        cell->setDelegate(this);
        // The contact numbers are gathered anew for each cell, so the button reflects the contacts
        // at the time of filling. A contact added later shows after the next reload.
        cell->setMayknow(m_list.at(int(indexPath.item())), contactMobiles());
    }
    return cell;
}

void RecommendedRelativesCollectionViewController::recommendedRelativesCellShowUserInfo(RecommendedRelativesCollectionViewCell*,
                                                                                       const OLBuddyPtr& buddy)
{
    if (RecommendedRelativesViewDelegate* d = delegate())
        d->doShowUserInfo(buddy);
}

// Just passes the wish on. The button is not changed here; it turns grey when the cell is filled
// again and the person's number is found among the contacts.
void RecommendedRelativesCollectionViewController::recommendedRelativesCellKnowUser(RecommendedRelativesCollectionViewCell*,
                                                                                   const OLBuddyPtr& buddy)
{
    if (RecommendedRelativesViewDelegate* d = delegate())
        d->doAddUser(buddy);
}
