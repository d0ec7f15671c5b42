// The group header of a group chat: back button, picture, name, points and rank, the quiz summary and the answer
// button.
#include "GroupVC.h"

#include "Base/OLAsyncCallback.h"
#include "Base/OLFactory.h"
#include "Chat/ChatStyle.h"
#include "Common/NSString+UI.h"
#include "Common/OLStyle.h"
#include "Common/UIImageView+Indicator.h"
#include "Common/UILabelEx.h"
#include "Manager/Model/OLQuestion.h"
#include "Manager/OLGroupGameManager.h"
#include "OrvaleFaceAppDelegate.h"
#include "uikit/DTAttributedLabel.h"
#include "uikit/NSHTMLAttributedString.h"
#include "uikit/UIWebImage.h"

namespace {
// The header under the status bar: the back button, the group's picture beside it and the answer button at the
// right; between them the name, then the points and rank, then the quiz summary.
constexpr CGFloat kHeaderHeight = ChatStyle::kQuizHeaderHeight;
// Left clear at the top of the header for the status bar; the vertical centring in
// buildGroupHeader counts from here, not from 0.
constexpr CGFloat kHeaderTop = 20;
constexpr CGFloat kPictureSide = 40;
constexpr CGFloat kAnswerSide = 50;
constexpr CGFloat kNameTop = 22, kNameHeight = 22;
constexpr CGFloat kInfoTop = 48;
constexpr CGFloat kSummaryTop = 68, kSummaryHeight = 36;
// A function-local static, so one counter is shared by every GroupVC in the process and keeps its
// place when a header is closed and another opened. It starts at 1 because the picture names count
// from 01.
int& frameCounter()
{
    static int n = 1;
    return n;
}
} // namespace

// Gives the frame that the next timer tick will draw, not the one on screen, since onLoadingTimer
// increments after drawing. It can read 26, which the next tick turns back into 1.
int GroupVC::loadingFrame() { return frameCounter(); }

// Lays the header out from left to right, each part placed from the right edge of the one before,
// so the back button must have its frame before the picture and the picture before the texts. The
// title is read here, which covers a setTitle that came before the label existed.
void GroupVC::buildGroupHeader()
{
    const CGFloat W = view()->bounds().width();
    m_viewTop = new UIView(CGRect(0, 0, W, kHeaderHeight));
    m_viewTop->setBackgroundColor(ChatStyle::quizBarBackground());
    // The application's one back-button look (there is no picture of its own for this header).
    UIButton* back = OLStyleBackButton();
    back->setFrame(CGRect(0, kHeaderTop, qMax<CGFloat>(44, back->frame().width()), 44));
    back->addTarget(this, &GroupVC::btnReturnPressed, UIControlEventTouchUpInside);
    m_viewTop->addSubview(back);
    const CGFloat pictureLeft = back->frame().right() + OLSpacing::kSmall / 2;
    // Centres the picture in the part below the status bar. With a header 104 high that part is
    // 84, so the top is 20 + (84 - 40) / 2 = 42.
    const CGFloat middleTop = kHeaderTop + (kHeaderHeight - kHeaderTop - kPictureSide) / 2;
    m_imgViewGroup = new UIImageView(CGRect(pictureLeft, middleTop, kPictureSide, kPictureSide));
    m_imgViewGroup->setClipsToBounds(true);
    // Half of kPictureSide, which makes the square picture a circle; the two have to change
    // together.
    m_imgViewGroup->layer()->setCornerRadius(20);
    m_viewTop->addSubview(m_imgViewGroup);
    // Made without a frame: showGroupQuesionInfo sizes it to its text and centres it under the
    // name, so it takes no room until that has run.
    m_lblGroupInfo = new UILabel;
    m_lblGroupInfo->setFont(ChatStyle::quizInfoFont());
    m_lblGroupInfo->setTextColor(ChatStyle::quizAccent());
    m_lblGroupInfo->setUserInteractionEnabled(true);
    m_lblGroupInfo->addGestureRecognizer(new UITapGestureRecognizer(this, [this](UIGestureRecognizer*) { onGroupInfoClicked(); }));
    m_viewTop->addSubview(m_lblGroupInfo);
    const CGFloat textLeft = m_imgViewGroup->frame().right() + OLSpacing::kSmall;
    // What remains between the picture and the answer button with a small gap on both sides of the
    // button. The floor of 0 keeps a very narrow view from giving a negative width.
    const CGFloat textWidth = qMax<CGFloat>(0, W - textLeft - kAnswerSide - 2 * OLSpacing::kSmall);
    m_lblGroupName = new UILabel(CGRect(textLeft, kNameTop, textWidth, kNameHeight));
    m_lblGroupName->setFont(OLType::bold(OLType::kButton));
    m_lblGroupName->setTextColor(OLPalette::barTitle());
    m_lblGroupName->setTextAlignment(NSTextAlignmentCenter);
    m_lblGroupName->setLineBreakMode(NSLineBreakByTruncatingTail);
    m_lblGroupName->setText(title());
    m_viewTop->addSubview(m_lblGroupName);
    m_lblGroupQuesionInfo = new DTAttributedLabel(CGRect(textLeft, kSummaryTop, textWidth, kSummaryHeight));
    m_lblGroupQuesionInfo->setBackgroundColor(UIColor::clearColor());
    m_viewTop->addSubview(m_lblGroupQuesionInfo);
    auto* answer = new UIButton(CGRect(W - kAnswerSide - OLSpacing::kSmall, kHeaderTop + (kHeaderHeight - kHeaderTop - kAnswerSide) / 2,
                                       kAnswerSide, kAnswerSide));
    answer->addTarget(this, &GroupVC::btnAnswerClicked, UIControlEventTouchUpInside);
    m_lblAnswerQuestion = new WaitingLabel(answer->bounds());
    m_lblAnswerQuestion->setTextAlignment(NSTextAlignmentCenter);
    m_lblAnswerQuestion->setNumberOfLines(2);
    m_lblAnswerQuestion->setFont(ChatStyle::quizAnswerFont());
    m_lblAnswerQuestion->setTextColor(UIColor::whiteColor());
    // The label and the loading picture lie over the button, so both give up touches; otherwise
    // they could take the tap meant for btnAnswerClicked.
    m_lblAnswerQuestion->setUserInteractionEnabled(false);
    answer->addSubview(m_lblAnswerQuestion);
    m_imgViewLoading = new UIImageView(answer->bounds());
    m_imgViewLoading->setUserInteractionEnabled(false);
    answer->addSubview(m_imgViewLoading);
    m_viewTop->addSubview(answer);
    view()->addSubview(m_viewTop);
    // Has to come last: it checks the answer label for null but uses the loading picture
    // unchecked, so both must exist by now.
    showLastAnswerInfo();
}

void GroupVC::setTitle(const QString& title)
{
    UIViewController::setTitle(title);
    // There is no such label in a one-to-one chat, nor in a group before buildGroupHeader has run.
    if (m_lblGroupName)
        m_lblGroupName->setText(title);
}

void GroupVC::refeshGroupNavigaitonHeader()
{
    if (!m_forGroup)
        return;
    // The group header takes the place of the navigation bar; viewWillDisappear brings the bar
    // back for the next screen.
    if (navigationController())
        navigationController()->setNavigationBarHidden(true, false);
    const QString pic = m_handler->getSpeakTargetPortrait();
    const UIImage placeholder = UIImage::imageNamed(QStringLiteral("DefaultPortrait"));
    // Anything but a web address, an empty string included, shows the default portrait straight
    // away and starts no request.
    if (pic.startsWith(QLatin1String("http://")) || pic.startsWith(QLatin1String("https://")))
        loadImageWithURL(m_imgViewGroup, QUrl(pic), placeholder, 0, nullptr, nullptr);
    else
        m_imgViewGroup->setImage(placeholder);
    if (OLGroupGameManager* game = OLFactory::GetInstance()->groupGameManager(); game && m_group) {
        // The answer may come after the screen is closed, so the callback holds a QPointer, which
        // turns null when the object is destroyed.
        QPointer<GroupVC> self(this);
        game->AsyncQesPreView(m_group, OLAsyncCallback([self](const OLAsyncResult& r) {
                                  if (self && r.successed())
                                      self->showGroupQuesionInfo(r.result().value<OLQuestionPtr>());
                              }));
    }
    // Does not wait for the request above: the button's state comes from the manager's last
    // question and the clock.
    showLastAnswerInfo();
}

// Fills the points and the summary from a question object. A null one is allowed and shows zeros,
// as happens when initTalkInfo finds no group; in a one-to-one chat the label is missing and
// nothing is done.
void GroupVC::showGroupQuesionInfo(const OLQuestionPtr& q)
{
    if (!m_lblGroupInfo)
        return;
    const int score = q ? q->groupScore() : 0, rank = q ? q->groupRank() : 0;
    const int groups = q ? q->groupCount() : 0, users = q ? q->userCount() : 0;
    m_lblGroupInfo->setClipsToBounds(true);
    m_lblGroupInfo->layer()->setCornerRadius(4);
    m_lblGroupInfo->layer()->setBorderColor(m_lblGroupInfo->textColor());
    m_lblGroupInfo->layer()->setBorderWidth(0.5);
    m_lblGroupInfo->setText(QStringLiteral("  群积分:%1 群排名:%2  ").arg(score).arg(rank));
    // The width must be known before the label can be centred. With the name at x 100 and 150
    // wide, a text 90 wide goes to 100 + (150 - 90) / 2 = 130.
    m_lblGroupInfo->sizeToFit();
    const CGRect f = m_lblGroupInfo->frame();
    const CGRect text = m_lblGroupName ? m_lblGroupName->frame() : CGRect(0, 0, view()->bounds().width(), 0);
    m_lblGroupInfo->setFrame(CGRect(text.x() + (text.width() - f.width()) / 2, kInfoTop, f.width(), qMax<CGFloat>(f.height(), 18)));
    // Our own HTML: only numbers are filled in.
    const QString html = QStringLiteral("正有<font color=#FEA23F>%1</font>个群在奋战，<font color=#FEA23F>%2</font>人为群抢积分").arg(groups).arg(users);
    NSHTMLOptions options;
    // The summary borrows the font of the line above it, so a change of quizInfoFont reaches both.
    options.defaultFontFamily = m_lblGroupInfo->font().family();
    options.defaultFontSize = m_lblGroupInfo->font().pixelSize();
    options.textSizeMultiplier = 1.0;
    m_lblGroupQuesionInfo->setAttributedString(NSAttributedStringFromHTML(html.toUtf8(), options));
}

// Sets the button to "answer now" first and changes it to the waiting look only if the last
// question was answered and its wait is still running. Each early return therefore leaves the
// ready look, and the method can be called again at any time to redraw the state.
void GroupVC::showLastAnswerInfo()
{
    if (!m_lblAnswerQuestion)
        return;
    m_lblAnswerQuestion->setText(QStringLiteral("立即\r\n抢答"));
    m_lblAnswerQuestion->setAnimate(false);
    m_lblAnswerQuestion->setClipsToBounds(true);
    m_lblAnswerQuestion->layer()->setCornerRadius(4);
    m_lblAnswerQuestion->setBackgroundColor(ChatStyle::quizAccent());
    m_imgViewLoading->setHidden(true);
    m_imgViewLoading->setFrame(m_lblAnswerQuestion->frame());
    OLGroupGameManager* game = OLFactory::GetInstance()->groupGameManager();
    const OLQuestionPtr q = game ? game->lastQuestion() : nullptr;
    if (!q || !q->hasAnswered())
        return;
    // The age of the question is measured on this device's clock alone, while next and current are
    // used only as a difference, so a server clock that runs ahead or behind cancels out.
    const qint64 elapsedMs = UIClock::currentDateTime().toMSecsSinceEpoch() - q->localCreateTime();
    const qint64 waitMs = q->next() - q->current();
    if (elapsedMs >= waitMs)
        return;
    m_lblAnswerQuestion->setText(QStringLiteral("准备\r\n抢答"));
    m_lblAnswerQuestion->setAnimate(true);
    m_lblAnswerQuestion->setBackgroundColor(UIColor::grayColor());
    m_imgViewLoading->setHidden(false);
    // viewWillAppear can lead here again during one wait, so a running timer is kept; a second one
    // would advance the shared counter twice as fast. Firing at once draws the first picture
    // without waiting 0.05 seconds.
    if (!m_loadingTimer) {
        m_loadingTimer = NSTimer::scheduledTimerWithTimeInterval(0.05, this, [this](NSTimer*) { onLoadingTimer(); }, true);
        m_loadingTimer->fire();
    }
    // Wakes when the wait is over: with a wait of 60000 ms and 15000 ms gone, that is 45 seconds
    // from now. The timer is dropped first, because btnAnswerClicked reads it as "still waiting",
    // and then the state is worked out afresh.
    performSelectorAfterDelay(this, [this] {
        if (m_loadingTimer)
            m_loadingTimer->invalidate();
        m_loadingTimer = nullptr;
        showLastAnswerInfo();
    }, double(waitMs - elapsedMs) / 1000.0);
}

void GroupVC::onLoadingTimer()
{
    int& n = frameCounter();
    if (n >= 26)
        n = 1;
    m_imgViewLoading->setImage(UIImage::imageNamed(QStringLiteral("dialog_chat_group_loading_%1").arg(n, 2, 10, QLatin1Char('0'))));
    ++n;
}

void GroupVC::btnAnswerClicked()
{
    // The running timer doubles as the flag that the next question is not open yet; a tap then
    // gets a toast and no request.
    if (m_loadingTimer) {
        makeToast(view(), QStringLiteral("请等待下一题抢答!"), 0.5, QStringLiteral("center"));
        return;
    }
    OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared();
    OLGroupGameManager* game = OLFactory::GetInstance()->groupGameManager();
    if (!game)
        return;
    if (app)
        app->showWaiting(this, QString());
    QPointer<GroupVC> self(this);
    game->AsyncQesGetQuestion(m_toID, OLAsyncCallback([self, app](const OLAsyncResult& r) {
                                  if (!self)
                                      return;
                                  // Hidden before the result is looked at, so a failed request
                                  // does not leave the waiting view up.
                                  if (app)
                                      app->hideWaiting(self);
                                  // The user may have left the navigation stack while the request
                                  // ran; then there is nothing to push onto.
                                  if (!r.successed() || !self->navigationController() || !app)
                                      return;
                                  UIViewController* vc = app->groupStory()->instantiateViewControllerWithIdentifier(QStringLiteral("QuestionView"));
                                  vc->setProperty("groupId", self->m_toID);
                                  // The callback's own result serves only as success or failure;
                                  // the question itself is read from the manager, the same object
                                  // showLastAnswerInfo looks at.
                                  if (OLGroupGameManager* g = OLFactory::GetInstance()->groupGameManager())
                                      vc->setProperty("question", QVariant::fromValue(g->lastQuestion()));
                                  self->navigationController()->pushViewController(vc, true);
                              }));
}

void GroupVC::onGroupInfoClicked()
{
    OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared();
    if (!app || !navigationController())
        return;
    UIViewController* vc = app->groupViewStory()->instantiateViewControllerWithIdentifier(QStringLiteral("QuesionRankTab"));
    // Given before the push, so the page already knows its group when it is shown.
    vc->setProperty("groupId", m_toID);
    navigationController()->pushViewController(vc, true);
}
