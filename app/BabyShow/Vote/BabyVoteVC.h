#pragma once
// Swipe voting over a contest's entries: the entries lie as a stack of cards (VoteView, at most four views in
// the container, each 10 % smaller and 5 points lower than the one in front). The top card follows the finger,
// turning with the drag while the cards behind grow and a badge shows; a throw to the right votes for it, to the
// left passes it (the channel's ignore list), a tap opens the entry's page. Three buttons (pass, entry page,
// vote) do the same, and the bar's two open the ranking and the own entries. A swipe vote the service refuses
// shows the error's text; the entry then stays on the voting list and comes back on the next visit. The first
// drag each way asks once per account, and the first visit of an account shows the overlay.
#include "BabyShow/Vote/GlideGestureRecognizer.h"
#include "Manager/Model/OLChannel.h"
#include "Manager/Model/OLShare.h"

#include <QPointer>

class OLAsyncResult;
class VoteView;
class VoteMaskVC;
class NoPhotoTipView;

class BabyVoteVC : public UIViewController, public UIAlertViewDelegate, public UIGestureRecognizerDelegate {
    Q_OBJECT
    Q_PROPERTY(qint64 channel READ channel WRITE setChannel)
    Q_PROPERTY(int showRole READ showRole WRITE setShowRole)
    Q_PROPERTY(OLSharePtr currentShare READ currentShare WRITE setCurrentShare)
public:
    static constexpr NSInteger kTagFirstLeft = 234;
    static constexpr NSInteger kTagFirstRight = 235;
    static constexpr int kRefreshCount = 400;

    qint64 channel() const { return m_channel; }
    void setChannel(qint64 c) { m_channel = c; }
    int showRole() const { return m_showRole; }
    void setShowRole(int r) { m_showRole = r; }
    const OLSharePtr& currentShare() const { return m_currentShare; }
    void setCurrentShare(const OLSharePtr& s) { m_currentShare = s; }

    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

    // What tests and screenshots read. The container covers the screen's view (a card thrown or turned is never
    // cut at its edges); the stack lies in stackFrame, whose size is the top card's.
    UIView* viewContainer() const { return m_viewContainer; }
    CGRect stackFrame() const { return m_stackFrame; }
    UIButton* btnIgnore() const { return m_btnIgnore; }
    UIButton* btnDetail() const { return m_btnDetail; }
    UIButton* btnVote() const { return m_btnVote; }
    UIImageView* imgViewDecorateBottom() const { return m_imgViewDecorateBottom; }
    // The top card, or null when the top of the stack is the tip or nothing.
    VoteView* topCard() const;
    NoPhotoTipView* tipView() const { return m_tipView; }
    const QList<OLSharePtr>& shareList() const { return m_shareList; }
    VoteMaskVC* voteMask() const { return m_voteMaskVC; }
    bool isThrowing() const { return m_doingAnimation; }

    // The list.
    void loadShareList();
    void asyncGetShareListCallback(const OLAsyncResult& result);
    void asyncGetShareDetailCallback(const OLAsyncResult& result);
    // The entries of FRESH whose shareId HELD lacks, in FRESH's order: what a refresh appends.
    static QList<OLSharePtr> entriesNotHeld(const QList<OLSharePtr>& held, const QList<OLSharePtr>& fresh);

    // The stack.
    void createAndLayoutVoteView();
    void createNextView();
    void popVoteView();
    void layoutSubView(UIView* view, int index);
    void updateBottomViewsSizeForRatio(CGFloat ratio);

    // The drag: the recogniser's reports; a change moves the card by the finger's way since the drag began, turns
    // it, grows the cards behind and shows its badge.
    void handleGlideView(GlideGestureRecognizer* recognizer);
    void followFinger(VoteView* card, const CGPoint& moved);
    // The visit's list replaced by ENTRIES and the stack built again from the first (pictures of the screen).
    void showShareList(const QList<OLSharePtr>& entries);
    bool gestureRecognizerShouldReceiveTouch(UIGestureRecognizer* recognizer, const CGPoint& at) override;

    // The buttons and the answers to the first-use questions.
    void btnIgnorePressed();
    void btnVotePressed();
    void btnDetailPressed();
    void btnRankClicked();
    void btnMineClicked();
    void alertViewClickedButtonAtIndex(UIAlertView* alert, NSInteger index) override;

    // First use, per account: each answers true once (and records it), never while nobody is logged in.
    bool checkFirstUse();
    bool checkFirstMoveLeft();
    bool checkFirstMoveRight();

private:
    // Places the stack, the bottom decoration and the buttons for the view's size (and the stack's cards when
    // its size changed).
    void layoutScreen();
    void onMoveBegin(GlideGestureRecognizer* recognizer);
    void startMoveBackAnimationForView(UIView* view);
    void startMoveOutAnimationForView(UIView* view, const CGPoint& from, const CGPoint& to, int moveDir);
    void startMoveHorizontalAnimationForView(UIView* view, bool moveLeft);
    void startIgnoreAnimation();
    void startVoteAnimation();
    void afterMoveOut();
    void ignoreShare(const OLSharePtr& share);
    void praiseShare(const OLSharePtr& share);
    void showPhoto(bool tapped);
    void showVoteMask();
    void showAlertViewWithMsg(const QString& message, NSInteger tag);
    bool checkFirst(const QString& format);
    void createNoPhotoTipView(int depth);
    void updateDecorateBottomPicture();
    void layoutForIphone4S();
    void initRightBarButtons();

    qint64 m_channel = 0;
    int m_showRole = 20;
    OLSharePtr m_currentShare;
    int m_currentIndex = -1;
    int m_schemeIndex = -1;
    CGPoint m_ptBegin;
    CGPoint m_ptCurrent;
    CGPoint m_currentViewCenter;
    bool m_alreadyCreateTipView = false;
    bool m_doingAnimation = false;
    bool m_validGesStart = false;
    bool m_maskPending = false;
    QList<OLSharePtr> m_shareList;
    OLChannelPara m_para;
    QList<UIImage> m_decorateBottomImages;
    VoteMaskVC* m_voteMaskVC = nullptr;
    NoPhotoTipView* m_tipView = nullptr;
    UIView* m_viewContainer = nullptr;
    CGRect m_stackFrame;
    CGSize m_laidOutSize;
    UIImageView* m_imgViewDecorateBottom = nullptr;
    UIButton* m_btnIgnore = nullptr;
    UIButton* m_btnDetail = nullptr;
    UIButton* m_btnVote = nullptr;
};
