#pragma once
// The new comments others left on the user's shares in one feed, scene "RealtimeCommentView" of "Share": the
// family feed (category 0), the anonymous feed (7) or the contests of the baby show (4), each read from, marked,
// deleted and cleared in its own manager. The unread ones show first; "more" below the list shows them all,
// newest first. A tap opens the commented share (the contest page for category 4; fetched when the feed's cache
// does not hold it) and marks every new comment of that share read; a swipe deletes one; "清空" clears the list.
// Another category lists nothing.
#include "Common/BaseViewController.h"
#include "Manager/Model/OLShare.h"

class OLAsyncResult;
class OLFeedPager;
class OLNotification;

class RealtimeCommentViewController : public BaseUIViewController, public UITableViewDataSource, public UITableViewDelegate {
    Q_OBJECT
    Q_PROPERTY(int category READ category WRITE setCategory)
public:
    RealtimeCommentViewController();
    ~RealtimeCommentViewController() override;

    int category() const { return m_category; }
    void setCategory(int category) { m_category = category; }

    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

    void refreshTableView();
    // The rows: all new comments newest first once "more" was tapped, else the unread ones.
    QList<OLRealTimeCommentPtr> getRealtimeCommentList() const;
    QList<OLRealTimeCommentPtr> getUnreadRealtimeCommentList() const;
    static QList<OLRealTimeCommentPtr> sortRealtimeCommentListByTime(QList<OLRealTimeCommentPtr> list);
    void showMoreCommentUI(bool show);
    // Every unread new comment of COMMENT's share becomes read.
    void updateRealtimeCommentRead(const OLRealTimeCommentPtr& comment);
    bool showsAll() const { return m_showAll; }

    void btnMoreRealtimeCommentClicked();
    void btnClearClicked();
    void btnBackClicked();

    NSInteger tableViewNumberOfRowsInSection(UITableView* tableView, NSInteger section) override;
    UITableViewCell* tableViewCellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;
    bool tableViewCanEditRowAtIndexPath(UITableView*, const NSIndexPath&) override { return true; }
    void tableViewCommitEditingStyle(UITableView* tableView, UITableViewCellEditingStyle style,
                                     const NSIndexPath& indexPath) override;
    CGFloat tableViewHeightForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;

    // What tests and screenshots read.
    UITableView* tableView() const { return m_tableView; }
    UIView* viewMoreComment() const { return m_viewMoreComment.data(); }
    UIButton* btnMore() const { return m_btnMore.data(); }
    UIButton* btnClear() const { return m_btnClear; }

    // The message a failed anonymous share request shows, by the service's code.
    static QString shareErrorMessage(qint64 serverCode, const QString& description);

private:
    void onUnReadCountChanged(const OLNotification& n);
    OLFeedPager* feed() const;
    void openShare(const OLRealTimeCommentPtr& comment);

    int m_category = 0;
    bool m_showAll = false;
    int m_floorIcon = 1;
    QList<OLRealTimeCommentPtr> m_unread;
    UITableView* m_tableView = nullptr;
    QPointer<UIView> m_viewMoreComment; // goes with the table's footer once all are shown
    QPointer<UIButton> m_btnMore;
    UIButton* m_btnClear = nullptr;
};
