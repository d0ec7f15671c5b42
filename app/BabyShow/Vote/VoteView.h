#pragma once
// One card of swipe voting filled from a contest entry: its picture (placed by its pixel size when it carries
// one), the author's portrait and name, the vote and flower counts, and the card's own buttons: vote (the toast
// "投票成功" and the new count, or the error's text; the card stays), send flowers and the flowers received.
#include "BabyShow/Vote/ui/VoteCardView.h"
#include "Manager/Model/OLShare.h"

class OLAsyncResult;
class OLError;

class VoteView : public VoteCardView {
    Q_OBJECT
public:
    explicit VoteView(const CGRect& frame = CGRect(0, 0, 260, 321));

    const OLSharePtr& share() const { return m_share; }
    void setShare(const OLSharePtr& share);
    void showShareInfo();
    // The entry's picture size, when it carries one at least 1 pixel both ways.
    static std::optional<CGSize> pictureSizeOf(const OLShare& share);

    void btnVotePressed();
    void asyncCallbackPraiseShare(const OLAsyncResult& result);
    void handleAsyncError(const OLError& error);
    void btnFlowerClicked();
    void btnFlowerDetailClicked();
    // The first controller along the chain of superviews.
    UIViewController* viewController() const;

private:
    OLSharePtr m_share;
};
