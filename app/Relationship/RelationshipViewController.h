#pragma once
// The relationship screen: the user's family as a map. The centre portrait stands in the middle, the centre's
// confirmed relatives (and, around the user, the user's television, the family-group entry and the discovery
// entry) on a ring around it, each joined to it by a line, and a level axis near the bottom counts the steps
// walked from home. A tap on a relative opens the menu (RelationshipMenuVC); its walk entry moves that relative into
// the middle, whose own relatives then form the ring; the axis leads back. The scene is built once, on the first
// appearance, shown at once or with the opening animation (`animated`); directors of the scene engine
// (Engine/FRDirectors.h) play every change, and list or detail changes of the user's relatives that arrive while
// one runs are remembered and applied when it ends.
#include "Common/ui/SearchBarView.h"
#include "Engine/BackgroundMgr.h"
#include "Engine/FRDirectors.h"
#include "Engine/FRInteractiveCheck.h"
#include "Engine/GeometryHelper.h"
#include "Manager/Model/OLBuddy.h"
#include "RelationshipMenuVC.h"

#include <QPointer>

#include <functional>

#include <memory>
#include <optional>

class OLNotification;

class RelationshipViewController : public UIViewController, public RelationshipMenuDelegate, public SearchBaViewrDelegate {
    Q_OBJECT
public:
    // Special entries of the ring (user ids of their items).
    static inline const QString kFamilyGroupID = QStringLiteral("fr_id_family_group");
    static inline const QString kDiscoveryID = QStringLiteral("fr_id_discovery");
    static constexpr NSUInteger kMaxSlots = 10;

    // USER: a relative to walk to right after the first showing (animateTo), or null.
    explicit RelationshipViewController(QObject* parent = nullptr, OLBuddyPtr user = nullptr);
    ~RelationshipViewController() override;

    // Where the relatives come from: the registry's buddy manager unless a benchmark or the screenshots hand a
    // source. It answers the user's own list for SELF, else the cached list of USER_ID (none when never fetched).
    using RelativesSource = std::function<std::optional<QList<OLBuddyPtr>>(const QString& userID, bool self)>;
    void setRelativesSource(RelativesSource source) { m_source = std::move(source); }

    // Set before the view loads: NO builds and shows the scene at once, YES plays the opening on first appearance.
    bool animated() const { return m_animated; }
    void setAnimated(bool a) { m_animated = a; }
    // With `animated`, set before the view loads: the opening starts with the loading mask, the map sliding
    // behind a round window that then opens onto the whole map, before the ring arrives. The app's screens open
    // without it.
    bool opensWithLoading() const { return m_opensWithLoading; }
    void setOpensWithLoading(bool l) { m_opensWithLoading = l; }
    OLBuddyPtr animateTo() const { return m_animateTo; }
    void setAnimateTo(const OLBuddyPtr& b) { m_animateTo = b; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // Shows B as the centre: walks to it when it stands on the ring, else rebuilds around it. A walk waits for B's
    // own relatives when the buddy manager has not fetched them yet (as a tap on B's portrait fetches them).
    void showItemsForUserID(const OLBuddyPtr& b);
    // Rebuilds the ring around B (the logged-in user when null) and lets it appear.
    void refreshStageWithBuddy(const OLBuddyPtr& b);
    // The centre's user id (null without a centre) and the display name of the walk's last step ("我" at home).
    QString getCurrentUserID() const;
    QString getCurrentUserDisplayName() const;

    // Callbacks.
    void onTapPortrait(const std::shared_ptr<FRPortrait>& item);
    void onTapAxisNode(int node);
    void onTapView(UIGestureRecognizer* recognizer);
    // The container's touches go on to the tap checker (FRInteractiveCheck::touchesBegan and the others).
    bool eventFilter(QObject* watched, QEvent* event) override;
    void onClickMenuItem(NSInteger index) override;
    void SearchBarViewSearch(SearchBarView* bar, const QString& text) override;
    void btnShowListPressed(UIButton* button);
    void buddyListUpdate(const OLNotification& n);
    void buddysInfoChanged(const OLNotification& n);
    void onMessageInfoListUpdate(const OLNotification& n);

    // The number of unread family notices (message-box entries of type 601).
    static int getUnReadMsgCount();
    // Televisions (type 4) first, then confirmed relatives (type 1), then the others, each group in list order.
    static QList<OLBuddyPtr> sortBuddyList(const QList<OLBuddyPtr>& list);
    // The ring's slot count for N members: S0 slots are taken before the members (the item moving out and the two
    // special entries), at most kMaxSlots in all; a ring of only taken slots gets one more when there are members.
    static NSUInteger slotCount(NSUInteger members, NSUInteger s0, bool withSpecials);

    // What tests and screenshots read.
    const std::shared_ptr<FRStage>& stage() const { return m_stage; }
    const std::shared_ptr<FRAxis>& axis() const { return m_axis; }
    const std::shared_ptr<FRPortrait>& centerItem() const { return m_centerItem; }
    std::shared_ptr<FRPortrait> selectedItem() const { return m_selectedItem.lock(); }
    bool doingAnyAnimation() const { return m_doingAnyAnimation; }
    // The walk from home: the logged-in user's id first, then each relative walked to.
    QStringList relationChainIDs() const;
    UIView* viewContainer() const { return m_viewContainer; }
    SearchBarView* searchBar() const { return m_searchBar; }
    UIButton* btnList() const { return m_btnList; }
    RelationshipMenuVC* menuVC() const { return m_menuVC; }
    // The stage's portraits (special entries included) of USER_ID, in stage order.
    QList<std::shared_ptr<FRPortrait>> portraitsOf(const QString& userID) const;

private:
    // A step of the walk: the logged-in user (no record) or a relative.
    struct ChainStep {
        QString id;
        OLBuddyPtr buddy;
    };
    class TapForwarder;

    // Environment, built once.
    void createStage();
    void createBackgroundGrid();
    void createBackgroundItemAndMgr();
    void createAxis();
    void createLoadingMask();
    // The ring.
    void createCenterItem(const OLBuddyPtr& b);
    void createAroundItemsForItem(const std::shared_ptr<FRPortrait>& c, const std::shared_ptr<FRPortrait>& x, bool forNextStage);
    void removeAllItemsFromStage();
    QString getDisplayName(const OLBuddyPtr& b) const;
    bool isBuddySelf(const OLBuddyPtr& b) const;
    // The relatives of the user shown by C that may stand on the ring (types 1 and 4), sorted; null when that
    // user's list was never fetched.
    std::optional<QList<OLBuddyPtr>> ringSource(const QString& userID, bool self, bool sorted) const;
    std::optional<QList<OLBuddyPtr>> relativesOf(const QString& userID, bool self) const;
    void loadPortrait(const std::shared_ptr<FRPortrait>& item, const QString& url);

    // Directors.
    std::shared_ptr<FRShowSelfDirector> createShowSelfDirectorForUser(const QString& userID);
    void createLoadingDirector();
    void startAnimationWithLoading();
    void startOpening();
    void finishOpening();
    void destroyAllDirectors();
    void directorFinished();
    void showAllAtOnce();
    void showSearchBar();
    void onMoveToCenter();
    void reLayoutDesc();
    void checkShouldRefresh();
    void applyBuddysInfo(const QList<OLBuddyPtr>& changed);

    // The walk.
    void updateRelationChain(const ChainStep& step);
    void updateRelationChainToHome();
    bool updateRelationChainToLevel(int node);

    void showMenu(bool disableTalk);
    bool isMyBuddy(const QString& userID) const;
    std::optional<QList<OLBuddyPtr>> centreRelatives(const std::shared_ptr<FRPortrait>& c) const;
    void showMessageBoxUnReadBadge();
    void setAllMsgStatusToReaded();
    static QString userIDOf(const std::shared_ptr<FRItemBase>& item);

    RelativesSource m_source;
    bool m_animated = false;
    bool m_opensWithLoading = false;
    OLBuddyPtr m_animateTo;
    std::shared_ptr<TapForwarder> m_tapForwarder;
    FRInteractiveCheck m_interactiveCheck;
    std::shared_ptr<FRStage> m_stage;
    std::shared_ptr<FRAxis> m_axis;
    std::unique_ptr<GeometryHelper> m_geoHelper;
    std::unique_ptr<BackgroundMgr> m_backgroundMgr;
    std::shared_ptr<FRPortrait> m_centerItem;
    std::shared_ptr<FRShowSelfDirector> m_showSelfDirector;
    std::shared_ptr<FRLoadingDirector> m_loadingDirector;
    std::shared_ptr<FRToNeighborDirector> m_toNeighborDirector;
    UIImage m_defaultImage, m_defaultImageMyTV, m_defaultImageMale, m_defaultImageFemale, m_defaultImageConfirmed;
    QList<UIImage> m_specialImages;
    bool m_runAnimation = false;
    bool m_createResource = false;
    std::weak_ptr<FRPortrait> m_selectedItem;
    bool m_doingAnyAnimation = false;
    QList<ChainStep> m_relationChain;
    // Changes of the user's relatives that arrived while a director ran: a list change, and changed records.
    bool m_shouldRefresh = false;
    QList<OLBuddyPtr> m_changedWhileBusy;
    QPointer<RelationshipMenuVC> m_menuVC;
    UIView* m_viewContainer = nullptr;
    SearchBarView* m_searchBar = nullptr;
    UIButton* m_btnList = nullptr;
};
