#pragma once
// PresentationCellView: the cell of an entry in the contest photo lists (reuse identifier "PresentationCell") over
// the drawn cell. It shows the entry (photo, author, votes, voters, flowers, its place in ranked lists) and lets the
// user vote (after the login prompt), send flowers, open the flowers it received, canvass votes and open the entry.
// A vote shows "投票成功" and the vote total the manager keeps for the entry (the answer already counts the vote);
// a refused one shows the manager's text ("今天已经赞过，明天再来吧!"...) as a toast.
// HotMomInfoCell (reuse identifier "HotMomInfoCell"), the cell of the hot-mom favourites, differs: it always offers
// votes and flowers, shows medals only, reports a vote in its vote number label and a refusal as an alert.
#include "BabyShow/Contest/ui/ContestPhotoCell.h"

#include "Base/OLAsyncCallback.h"
#include "Manager/Model/OLShare.h"

class PresentationCellDelegate {
public:
    virtual ~PresentationCellDelegate() = default;
    virtual void onTapBaby(const OLSharePtr& share) = 0;
    virtual void onShareBaby(const OLSharePtr&) {}
};
using HotMomCellDelegate = PresentationCellDelegate;

class PresentationCellView : public ContestPhotoCell {
    Q_OBJECT
public:
    explicit PresentationCellView(const CGRect& frame = CGRectZero);

    void setShowRank(bool s) { m_showRank = s; }
    bool showRank() const { return m_showRank; }
    // The 0-based place, shown as "rank1".."rank3" or "第N名" (showRank set first).
    void setRank(NSInteger rank);
    NSInteger rank() const { return m_rank; }
    void setEnablePraise(bool e) { m_enablePraise = e; }
    bool enablePraise() const { return m_enablePraise; }
    void setEnableSendFlower(bool e) { m_enableSendFlower = e; }
    bool enableSendFlower() const { return m_enableSendFlower; }
    void setDelegate(PresentationCellDelegate* d) { m_delegate = d; }
    const OLSharePtr& share() const { return m_share; }
    void setShare(const OLSharePtr& share);
    void showShareInfo();

    void imageTapped();
    void btnInvaitePressed();
    virtual void btnVotePressed();
    virtual void btnFlowerClicked();
    void btnFlowerDetailClicked();
    virtual void asyncCallbackPraiseShare(const OLAsyncResult& result);

protected:
    // Asks for the vote (after the login prompt); WAITING shows the overlay while it runs.
    void vote(bool waiting);
    // The send-flowers panel (or the not-enough-points one) for the entry; the counts are shown again after a send.
    void askForFlowers();
    // The owning screen (the nearest view controller above the cell).
    UIViewController* owner() const;
    virtual void handleAsyncError(const OLError& error);
    virtual bool medalsOnly() const { return false; }

    OLSharePtr m_share;
    PresentationCellDelegate* m_delegate = nullptr;
    NSInteger m_rank = 0;
    bool m_showRank = false;
    bool m_enablePraise = true;
    bool m_enableSendFlower = true;
};

class HotMomInfoCell : public PresentationCellView {
    Q_OBJECT
public:
    explicit HotMomInfoCell(const CGRect& frame = CGRectZero);

    // The vote number written after a successful vote (the entry's total as the manager keeps it).
    UILabel* lblVoteNum() const { return m_voteNum; }
    void setHotMomShare(const OLSharePtr&) {}
    void btnVotePressed() override { vote(false); }
    void btnFlowerClicked() override;
    void asyncCallbackPraiseShare(const OLAsyncResult& result) override;
    void layoutSubviews() override;

protected:
    void handleAsyncError(const OLError& error) override;
    bool medalsOnly() const override { return true; }

private:
    UILabel* m_voteNum;
};
