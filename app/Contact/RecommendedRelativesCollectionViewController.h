#pragma once
// The sideways strip of recommended relatives: the people the user may know (the may-know manager's list), one
// item each with the round portrait (a tap shows the person) and the know button (adds the person; disabled for a
// number that already is a contact's). It shows the cached list at once and takes the service's list when a
// non-empty one arrives; failures keep what is shown. The items sit in one row of a collection that a sideways
// scroll view carries. The page that holds the strip acts on a person through its delegate.
#include "Manager/Model/OLBuddy.h"
#include "Manager/Model/OLMayknow.h"
#include "uikit/UIKit.h"

class OLAsyncResult;
class OLMayknowManager;
class RecommendedRelativesCollectionViewCell;

class RecommendedRelativesViewDelegate {
public:
    virtual ~RecommendedRelativesViewDelegate() = default;
    virtual void doShowUserInfo(const OLBuddyPtr& buddy) = 0;
    virtual void doAddUser(const OLBuddyPtr& buddy) = 0;
};

class RecommendedRelativesCellDelegate {
public:
    virtual ~RecommendedRelativesCellDelegate() = default;
    virtual void recommendedRelativesCellShowUserInfo(RecommendedRelativesCollectionViewCell* cell, const OLBuddyPtr& buddy) = 0;
    virtual void recommendedRelativesCellKnowUser(RecommendedRelativesCollectionViewCell* cell, const OLBuddyPtr& buddy) = 0;
};

// One person of the strip: portrait, name and the know button "认识".
class RecommendedRelativesCollectionViewCell : public UICollectionViewCell {
    Q_OBJECT
public:
    static inline const QString kIdentifier = QStringLiteral("recommendedRelativesCollectionViewCell");
    RecommendedRelativesCollectionViewCell();

    OLMayknowPtr mayknow() const { return m_mayknow; }
    // Fills the views; CONTACT_MOBILES are the numbers of the user's contacts (the button is disabled for them).
    void setMayknow(const OLMayknowPtr& mayknow, const QSet<QString>& contactMobiles);
    RecommendedRelativesCellDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(RecommendedRelativesCellDelegate* d) { m_delegate.set(d); }
    // The person handed on: a new record made from the entry.
    static OLBuddyPtr buddyOf(const OLMayknow& mayknow);

    UIImageView* imageviewPortrait() const { return m_portrait; }
    UILabel* labelName() const { return m_name; }
    UIButton* btnKnow() const { return m_know; }
    void headImageTapped();
    void btnKnowClicked();
    void layoutSubviews() override;

private:
    OLMayknowPtr m_mayknow;
    UIWeak<RecommendedRelativesCellDelegate> m_delegate;
    UIImageView* m_portrait;
    UILabel* m_name;
    UIButton* m_know;
};

class RecommendedRelativesCollectionViewController : public UIViewController,
                                                     public UICollectionViewDataSource,
                                                     public RecommendedRelativesCellDelegate {
    Q_OBJECT
public:
    RecommendedRelativesCollectionViewController();
    // The manager the strip reads and asks (the registry's unless a test hands another).
    void setMayknowManager(OLMayknowManager* m) { m_manager = m; }

    RecommendedRelativesViewDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(RecommendedRelativesViewDelegate* d) { m_delegate.set(d); }
    const QList<OLMayknowPtr>& mayknownList() const { return m_list; }
    void setMayknownList(const QList<OLMayknowPtr>& list);
    UICollectionView* collectionView() const { return m_collection; }

    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;
    void requestMayknowList();
    void asyncGetMayknowListCallback(const OLAsyncResult& result);
    void updateMayknowListUI();

    NSInteger collectionViewNumberOfItemsInSection(UICollectionView*, NSInteger) override;
    UICollectionViewCell* collectionViewCellForItemAtIndexPath(UICollectionView* collectionView, const NSIndexPath& indexPath) override;
    void recommendedRelativesCellShowUserInfo(RecommendedRelativesCollectionViewCell*, const OLBuddyPtr& buddy) override;
    void recommendedRelativesCellKnowUser(RecommendedRelativesCollectionViewCell*, const OLBuddyPtr& buddy) override;

private:
    OLMayknowManager* manager() const;
    void layoutStrip();

    OLMayknowManager* m_manager = nullptr;
    UIWeak<RecommendedRelativesViewDelegate> m_delegate;
    QList<OLMayknowPtr> m_list;
    UIScrollView* m_scroller = nullptr;
    UICollectionView* m_collection = nullptr;
};
