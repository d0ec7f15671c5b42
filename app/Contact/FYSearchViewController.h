#pragma once
// The search page: looks a person up by mobile number or user id and tells whether the person already is a
// relative, already asked, possibly related (a relative in common) or without an account, then sends the relation
// request, or for a number without an account the request and an SMS invitation. Five layouts: searching (the
// ring turns over the default portrait), found, failed (the tip says why), invite and already requested. Only the
// answer of the latest search is shown: answers of searches started before it are dropped. The own number and a
// text the service cannot take end in the failed layout with an alert; a search whose only fault is that nobody
// has the number ("ERROR_00001") ends in the invite layout, any other failure shows its text. Under the result,
// the strip of recommended relatives.
#include "Common/BaseViewController.h"
#include "Common/ui/SearchBarView.h"
#include "Manager/Model/OLBuddy.h"
#include "RecommendedRelativesCollectionViewController.h"
#include "sms/MFMessageComposeViewController.h"

class OLAsyncResult;
class OLError;

class FYSearchViewController : public BaseUIViewController,
                               public SearchBaViewrDelegate,
                               public RecommendedRelativesViewDelegate,
                               public MFMessageComposeViewControllerDelegate {
    Q_OBJECT
public:
    enum class Layout { None, Searching, Successed, Failed, Invite, AlreadyRequested };
    static inline const QString kSearching = QStringLiteral("正在查找您与该号码之间的关系，请耐心等待...");

    FYSearchViewController();
    ~FYSearchViewController() override;

    QString searchText() const { return m_searchText; }
    void setSearchText(const QString& text) { m_searchText = text; }
    Layout layout() const { return m_layout; }
    OLBuddyPtr searchBuddy() const { return m_searchBuddy; }

    void viewDidLoad() override;
    void SearchBarViewSearch(SearchBarView* bar, const QString& text) override;

    void beginSearch();
    void doSearch();
    void queryBuddyCallback(const OLAsyncResult& result);

    void doSearchingLayout();
    void doSearchSuccessedLayout();
    void doSearchFailedLayout();
    void doInviteLayout();
    void doAlreadyRequestedLayout();
    void setSearchTipText(const QString& text);
    void showBuddyInfo();

    void btnDetailClicked();
    void btnAddFriendClick();
    void btnChangeRecommendedRelativesClicked();
    void doShowUserInfo(const OLBuddyPtr& buddy) override;
    void doAddUser(const OLBuddyPtr& buddy) override;
    void handleAsyncError(const OLError& error);

    void sendMFMessage();
    void displaySMSComposerSheet();
    void messageComposeViewControllerDidFinishWithResult(MFMessageComposeViewController* controller,
                                                         MessageComposeResult result) override;
    void initUIRecommendedRelativesCollection();

    UILabel* txtSearchTip() const { return m_tip; }
    UIImageView* imgPortrait() const { return m_portrait; }
    UIImageView* imgMatchingMask() const { return m_ring; }
    SearchBarView* searchBar() const { return m_searchBar; }
    UILabel* lblUserName() const { return m_name; }
    UIButton* btnDetail() const { return m_detail; }
    UIButton* btnAddFriend() const { return m_add; }
    UIButton* btnChange() const { return m_change; }
    UIView* viewRecommendedRelatives() const { return m_recommended; }
    RecommendedRelativesCollectionViewController* controllerRecomendedRelatives() const { return m_strip; }

private:
    void alert(const QString& text);
    void layoutViews(bool ring, bool defaultPortrait, bool name, bool detail, bool add);

    QString m_searchText;
    Layout m_layout = Layout::None;
    OLBuddyPtr m_searchBuddy;
    UIImage m_defaultImage;
    // Each search has its number; an answer carries the number of the search that asked and is dropped when a
    // newer search has started since.
    quint64 m_searchSerial = 0;
    UIScrollView* m_page = nullptr;
    SearchBarView* m_searchBar = nullptr;
    UIImageView* m_portrait = nullptr;
    UIImageView* m_ring = nullptr;
    UILabel* m_name = nullptr;
    UILabel* m_tip = nullptr;
    UIButton* m_detail = nullptr;
    UIButton* m_add = nullptr;
    UIButton* m_change = nullptr;
    UIView* m_recommended = nullptr;
    RecommendedRelativesCollectionViewController* m_strip = nullptr;
};
