// The relationship screen's scene: the fixed environment (stage, map tiles and grid, level axis, loading mask),
// the centre portrait and the ring around a centre item. Ring members are the centre's relatives of type 1 (a
// confirmed relative) or 4 (a television), televisions first; around the logged-in user the family-group and
// discovery entries take the first two free slots. Slot 0 belongs to the item moving out when a walk builds the
// next ring. Items start transparent: a director or the show-all path makes them visible.
#include "RelationshipViewController.h"

#include "Base/OLFactory.h"
#include "Common/OLBuddy+Ext.h"
#include "Manager/Model/OLAccount.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLBuddyManager.h"
#include "RelationshipStyle.h"

namespace {

OLAccountPtr ownAccount() { return OLOwnAccountOf(OLFactory::GetInstance()->accountManager()); }
QString ownUserID() { return OLOwnUserIdOf(OLFactory::GetInstance()->accountManager()); }

// Makes a new data object on each call, so two portraits of the same user do not share one.
std::shared_ptr<FRUserData_Portrait> portraitData(const QString& userID)
{
    auto data = std::make_shared<FRUserData_Portrait>();
    data->userID = userID;
    return data;
}

// Builds an item with its size, centre and alpha set, but does not register it: the caller still
// has to hand it to the stage with addSubItem. Lines pass their LineInfo here as the geometry and
// set the two end points themselves.
template <class Item>
std::shared_ptr<Item> placed(const CATreeLayerPtr& parent, const GeometryInfo& g, qreal alpha)
{
    auto item = std::make_shared<Item>(parent, g.size);
    item->setCenter(g.anchroPos);
    item->setSize(g.size);
    item->setAlpha(alpha);
    return item;
}

} // namespace

// --- environment

void RelationshipViewController::createStage()
{
    // createStage has to run before the other create functions, since they parent layers on
    // m_stage->layer() or add their items to m_stage.
    m_viewContainer->setClipsToBounds(true);
    const GeometryInfo g = m_geoHelper->getStageGeometry();
    const CATreeLayerPtr root = CATreeLayer::layerOfView(m_viewContainer);
    m_stage = std::make_shared<FRStage>(root, g.size);
    m_stage->setCenter(g.anchroPos);
    m_stage->setSize(g.size);
    root->addSublayer(m_stage->layer());
}

void RelationshipViewController::createBackgroundGrid()
{
    auto grid = placed<FRBackgroundGrid>(m_stage->layer(), m_geoHelper->getBackgroundItemGeometry(), 1);
    grid->setBackgroundImg(UIImage::imageNamed(QStringLiteral("background_map_grid")).pixmap().toImage());
    auto data = std::make_shared<FRUserData_Background>();
    // The grid and the map tiles carry the same data type; this flag tells the grid apart.
    data->isGrid = true;
    grid->setUserData(data);
    m_stage->addSubItem(grid);
}

void RelationshipViewController::createBackgroundItemAndMgr()
{
    const GeometryInfo g = m_geoHelper->getBackgroundItemGeometry();
    const UIImage tile = UIImage::imageNamed(QStringLiteral("background_map_alpha"));
    std::vector<FRItemPtr> tiles;
    // The four tiles take the image's own size, not the geometry's, and start stacked on one
    // centre. Their index in the user data tells them apart, and spreading them is left to
    // BackgroundMgr, which receives them with the stage's size.
    for (int i = 0; i < 4; ++i) {
        auto item = std::make_shared<FRBackground>(m_stage->layer(), tile.size());
        item->setSize(tile.size());
        item->setCenter(g.anchroPos);
        item->setAlpha(1);
        item->setBackgroundImg(tile.pixmap().toImage());
        auto data = std::make_shared<FRUserData_Background>();
        data->index = i;
        item->setUserData(data);
        m_stage->addSubItem(item);
        tiles.push_back(item);
    }
    m_backgroundMgr = std::make_unique<BackgroundMgr>(std::move(tiles), m_stage->size());
}

void RelationshipViewController::createAxis()
{
    m_axis = placed<FRAxis>(m_stage->layer(), m_geoHelper->getAxisGeometry(), 0);
    m_stage->addSubItem(m_axis);
}

void RelationshipViewController::createLoadingMask()
{
    auto mask = placed<FRLoadingMask>(m_stage->layer(), m_geoHelper->getBackgroundItemGeometry(), 0);
    m_stage->addSubItem(mask);
    // No image setter is called on the mask, so it has to be drawn explicitly.
    mask->redrawItem();
}

// --- small operations

QList<OLBuddyPtr> RelationshipViewController::sortBuddyList(const QList<OLBuddyPtr>& list)
{
    // One pass per group keeps the source order inside each group, so equal members do not swap
    // places between rings. Types 1, 4, 2, 1 come out as 4, 1, 1, 2.
    QList<OLBuddyPtr> out;
    for (int pass = 0; pass < 3; ++pass)
        for (const OLBuddyPtr& b : list) {
            const int t = b->relationType();
            const int group = t == 4 ? 0 : t == 1 ? 1 : 2;
            if (group == pass)
                out.append(b);
        }
    return out;
}

NSUInteger RelationshipViewController::slotCount(NSUInteger members, NSUInteger s0, bool withSpecials)
{
    // The specials count towards the cap, so on the logged-in user's ring they leave two places
    // fewer for members.
    NSUInteger n = std::min<NSUInteger>(members + (withSpecials ? 2 : 0), kMaxSlots);
    // Without this step, a count equal to the reserved slots would leave members no slot. On the
    // logged-in user's ring during a walk s0 is 3: one member gives 1 + 2 = 3, which is raised to
    // 4. With no members the count stays at s0.
    if (s0 == n)
        n = members > 0 ? s0 + 1 : s0;
    return n;
}

QString RelationshipViewController::getDisplayName(const OLBuddyPtr& b) const
{
    return isBuddySelf(b) ? QStringLiteral("我") : displayName(*b);
}

// A null buddy stands for the logged-in user. getDisplayName relies on this: it dereferences the
// buddy after this test has ruled null out.
bool RelationshipViewController::isBuddySelf(const OLBuddyPtr& b) const { return !b || b->friendId() == ownUserID(); }

std::optional<QList<OLBuddyPtr>> RelationshipViewController::relativesOf(const QString& userID, bool self) const
{
    // A source that has been set replaces the buddy manager completely, for the logged-in user's
    // list as well as for others.
    if (m_source)
        return m_source(userID, self);
    OLBuddyManager* buddies = OLFactory::GetInstance()->buddyManager();
    if (!buddies)
        return std::nullopt;
    // The logged-in user's list comes back as a value even when empty, while another user's may be
    // nullopt until it has been fetched.
    return self ? std::optional(buddies->buddyList()) : buddies->getRelationBuddyList(userID);
}

std::optional<QList<OLBuddyPtr>> RelationshipViewController::ringSource(const QString& userID, bool self, bool sorted) const
{
    const std::optional<QList<OLBuddyPtr>> source = relativesOf(userID, self);
    // Nullopt is passed on instead of an empty list, so a caller can tell "not known yet" from "no
    // relatives".
    if (!source)
        return std::nullopt;
    QList<OLBuddyPtr> kept;
    for (const OLBuddyPtr& b : sorted ? sortBuddyList(*source) : *source)
        if (b && (b->relationType() == 1 || b->relationType() == 4))
            kept.append(b);
    return kept;
}

void RelationshipViewController::loadPortrait(const std::shared_ptr<FRPortrait>& item, const QString& url)
{
    if (url.isEmpty())
        return;
    // The stage may drop the item while the image is loading. The weak pointer keeps the request
    // from holding it alive, and a late or null image is ignored, which leaves the placeholder in
    // place.
    std::weak_ptr<FRPortrait> weak = item;
    UIWebImageManager::sharedManager()->loadImageWithURL(QUrl(url), UIWebImageOptionsNone, nullptr,
                                                         [weak](const UIImage& image, const QString&, UIImageCacheType) {
                                                             if (const auto p = weak.lock(); p && !image.isNull())
                                                                 p->setPortraitImg(image);
                                                         });
}

// --- the ring

void RelationshipViewController::createCenterItem(const OLBuddyPtr& b)
{
    using namespace RelationshipStyle;
    // With a null buddy the id, the name, the self flag and the portrait address all fall back to
    // the logged-in user's. If there is no account either, the address is empty and the default
    // image stays.
    const GeometryInfo g = m_geoHelper->getMainItemGeometry();
    auto item = placed<FRPortrait>(CATreeLayer::layerOfView(m_viewContainer), g, 0);
    const OLAccountPtr own = ownAccount();
    item->setUserData(portraitData(b ? b->friendId() : ownUserID()));
    item->setDescImageName(QStringLiteral("background_desc_confirmed"));
    item->setDesc(getDisplayName(b));
    item->setIsSelf(isBuddySelf(b));
    item->setRingWidth(kCenterRingWidth);
    item->setRingColor(ringConfirmed());
    m_stage->addSubItem(item);
    item->setPortraitImg(m_defaultImageConfirmed); // draws the item once, with everything set
    m_centerItem = item;
    loadPortrait(item, b ? b->portrait() : own ? own->portrait() : QString());
}

void RelationshipViewController::removeAllItemsFromStage()
{
    // Counting down keeps the indexes still to be visited valid, because a removal shifts just the
    // items above it. An empty stage skips the loop, with no unsigned wrap before the test.
    for (std::size_t i = m_stage->getAllSubItemCount(); i-- > 0;) {
        const FRItemPtr child = m_stage->getSubItemAtIndex(i);
        // The cast also catches classes derived from FRPortrait, whereas typeid matches FRLine
        // exactly, so an item of a class derived from FRLine would stay on the stage.
        if (std::dynamic_pointer_cast<FRPortrait>(child) || typeid(*child) == typeid(FRLine))
            m_stage->removeSubItemAtIndex(i);
    }
}

void RelationshipViewController::createAroundItemsForItem(const std::shared_ptr<FRPortrait>& c,
                                                          const std::shared_ptr<FRPortrait>& x, bool forNextStage)
{
    using namespace RelationshipStyle;
    const QString u = userIDOf(c);
    const QString xID = x ? userIDOf(x) : QString();
    const bool self = c->isSelf();
    // A list that is not known yet is treated as empty: the ring is built without members, and
    // this function does not ask for a fetch.
    const QList<OLBuddyPtr> members = ringSource(u, self, true).value_or(QList<OLBuddyPtr>());
    // The first slot open to members: 0 on another user's ring, 1 there during a walk, 2 on the
    // logged-in user's own ring, 3 there during a walk.
    const NSUInteger s0 = (x ? 1 : 0) + (self ? 2 : 0);
    const NSUInteger count = slotCount(NSUInteger(members.size()), s0, self);
    const CGPoint a = m_geoHelper->getMainItemGeometry().anchroPos;
    // Mirrors c's present centre through the main position a. With a at (160, 200) and c at (260,
    // 200) the reference is (60, 200). During a walk the ring is laid out around a, not around
    // where c stands now.
    const CGPoint reference = a * 2 - c->center();
    const auto itemGeo = [&](NSUInteger i) {
        return x ? m_geoHelper->getItemGeoWithIndex(i, count, a, reference) : m_geoHelper->getItemGeoWithIndex(i, count, c->center());
    };
    // Has to use the same count, centre and reference as itemGeo, or the lines would no longer
    // meet their portraits.
    const auto lineGeo = [&](NSUInteger i) {
        return x ? m_geoHelper->getMainItemToNeighborItemLineInfo(i, count, a, reference)
                 : m_geoHelper->getMainItemToNeighborItemLineInfo(i, count, c->center());
    };
    const CATreeLayerPtr parent = CATreeLayer::layerOfView(m_viewContainer);
    const auto addLine = [&](NSUInteger slot, const QString& to, bool solid) {
        const LineInfo g = lineGeo(slot);
        auto line = placed<FRLine>(parent, g, 0);
        line->setLineWidth(kLineWidth);
        line->setPtStart(g.ptStart);
        line->setPtEnd(g.ptEnd);
        line->setIsSolidLine(solid);
        line->setLineColor(solid ? ringConfirmed() : ringPending());
        auto data = std::make_shared<FRUserData_Line>();
        data->fromUserID = u;
        data->toUserID = to;
        line->setUserData(data);
        line->setForNextStage(forNextStage);
        m_stage->addSubItem(line);
        line->redrawItem();
    };
    // The members that get a slot, each with its slot, in list order.
    QList<std::pair<NSUInteger, OLBuddyPtr>> placedMembers;
    // Slots are handed out once here, so the line loop and the portrait loop below agree on them.
    // Members beyond the count get neither.
    NSUInteger next = s0;
    for (const OLBuddyPtr& b : members) {
        if (next >= count)
            break;
        // Skipped members use up no slot. On another user's ring with s0 = 1, the members A, x, B
        // give a count of 3, with A in slot 1 and B in slot 2; x already holds slot 0.
        if (b->friendId() == xID || b->friendId() == u)
            continue;
        placedMembers.append({next++, b});
    }

    // The special entries.
    if (self) {
        const int unread = getUnReadMsgCount();
        for (int p = 0; p < FRSpecialItem::itemIDs().size(); ++p) {
            // Shifted by one when x holds slot 0; the loop that draws the lines to these entries
            // needs the same shift.
            const GeometryInfo g = itemGeo(NSUInteger(p) + (x ? 1 : 0));
            auto item = placed<FRSpecialItem>(parent, g, 0);
            item->setDescImageName(QStringLiteral("background_desc_confirmed"));
            item->setUserData(portraitData(FRSpecialItem::itemIDs()[p]));
            item->setRingWidth(kRingWidth);
            item->setRingColor(ringConfirmed());
            item->setForNextStage(forNextStage);
            item->setDescOnBottom(g.descBottom);
            item->setShowBadge(FRSpecialItem::itemIDs()[p] == kFamilyGroupID && unread > 0);
            m_stage->addSubItem(item);
            item->setPortraitImg(m_specialImages.value(p)); // draws the item
        }
    }
    // The lines: to the special entries, then to each member.
    if (self)
        for (int p = 0; p < FRSpecialItem::itemIDs().size(); ++p)
            addLine(NSUInteger(p) + (x ? 1 : 0), FRSpecialItem::itemIDs()[p], true);
    // The list holds types 1 and 4 alone, so the line that is not solid is the one to a television
    // on another user's ring.
    for (const auto& [slot, b] : placedMembers)
        addLine(slot, b->friendId(), b->relationType() == 1 || (b->relationType() == 4 && self));
    // The members' portraits.
    for (const auto& [slot, b] : placedMembers) {
        const GeometryInfo g = itemGeo(slot);
        auto item = placed<FRPortrait>(parent, g, 0);
        item->setDesc(getDisplayName(b));
        item->setUserData(portraitData(b->friendId()));
        item->setRingWidth(kRingWidth);
        UIImage placeholder;
        if (b->relationType() == 4 && self) {
            placeholder = m_defaultImageMyTV;
            item->setDesc(QStringLiteral("我的电视"));
            item->setRingColor(ringConfirmed());
            item->setDescImageName(QStringLiteral("background_desc_confirmed"));
        } else if (b->relationType() == 1) {
            placeholder = m_defaultImageConfirmed;
            item->setRingColor(ringConfirmed());
            item->setDescImageName(QStringLiteral("background_desc_confirmed"));
        } else {
            // Reached by a television on another user's ring, since ringSource lets no other types
            // through. A gender other than 0 or 1 gets the neutral image.
            placeholder = b->gender() == 0 ? m_defaultImageFemale : b->gender() == 1 ? m_defaultImageMale : m_defaultImage;
            item->setRingColor(ringPending());
            item->setDescImageName(QStringLiteral("background_desc"));
        }
        item->setForNextStage(forNextStage);
        item->setDescOnBottom(g.descBottom);
        // The logged-in user can turn up as a member of a relative's ring, and the flag marks that
        // portrait.
        item->setIsSelf(isBuddySelf(b));
        m_stage->addSubItem(item);
        item->setPortraitImg(placeholder); // draws the item
        // Runs after the placeholder is set; the other way round, an image delivered at once would
        // be overwritten by it.
        loadPortrait(item, b->portrait());
    }
}
