/*
 * Presents the outcome of one answered question and leads on to the next question, the answer list
 * or a share. The question screen fills the setters before the view loads, because viewDidLoad
 * reads them at once to write the texts, start the hold on the next-question button and, after a
 * miss, ask for the right option. The next question itself is fetched by the delegate, which also
 * slides this screen away. A share to a relative runs through a picker in its own navigation
 * controller: onSelectBuddy hands the choice to the sender, whose callback lays the share-result
 * page over the picker. That page reports its two buttons back here. Pointers to screens that may
 * go first are QPointers and are tested before use.
 */
#include "QuesionResultViewController.h"

#include "Base/OLAsyncResult.h"
#include "Base/OLEventHandler.h"
#include "Base/OLFactory.h"
#include "Group/GroupStyle.h"
#include "Group/QuesionTableViewController.h"
#include "Group/QuizShareSender.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLConfigManager.h"
#include "Manager/OLGroupGameManager.h"
#include "OrvaleFaceAppDelegate.h"
#include "Relationship/RelationshipListViewController.h"
#include "uikit/UILayoutView.h"

#include <QUrl>
#include <QUrlQuery>

using namespace GroupStyle;

namespace {
const QString kRotationKey = QStringLiteral("rotationAnimation");
constexpr double kTurnSeconds = 2.0;
// At 2 seconds a turn, a million turns last about 23 days, so in practice the picture spins until
// waitingDone stops it.
constexpr double kTurns = 1000000;

// A type 3 question holds its answer as the text itself. A type 2 question holds only the option's
// key, so the matching option is looked up: with the answer "B" and an option "B" reading "Paris",
// the result is "Paris". A missing question, another type or a key that matches no option gives a
// null text.
QString rightAnswerText(const OLQuestion* q)
{
    if (!q)
        return QString();
    if (q->type() == 3)
        return q->answer();
    if (q->type() != 2)
        return QString();
    for (const OLQuestionItemPtr& item : q->items())
        if (item && item->option() == q->answer())
            return item->content();
    return QString();
}

// Without an own account the id is a null text, and callers go on with it.
QString ownUserId()
{
    const OLAccountPtr own = OLOwnAccountOf(OLFactory::GetInstance()->accountManager());
    return own ? own->userId() : QString();
}
} // namespace

// Only a right answer reads the answer record, and a missing record counts as 0 points. Any result
// value other than right or wrong takes the late wording. While the right option is still unknown,
// the second line ends after its colon, until fetchRightAnswer has the lines written again.
QuesionResultViewController::Lines QuesionResultViewController::resultLines(const OLQuestion* q, int answerResult,
                                                                            const OLQesAnswer* info)
{
    if (answerResult == QuesionTableViewController::ResultRight)
        return {QStringLiteral("恭喜你答对了，获得%1积分").arg(info ? info->userScore() : 0),
                QStringLiteral("你帮助本群获得%1积分").arg(info ? info->groupScore() : 0), QStringLiteral("quesiton_right")};
    const QString right = QStringLiteral("正确答案:%1").arg(rightAnswerText(q));
    if (answerResult == QuesionTableViewController::ResultWrong)
        return {QStringLiteral("你答错了，没有获得积分"), right, QStringLiteral("quesiton_errro")};
    return {QStringLiteral("你回答慢了，没有获得积分"), right, QStringLiteral("quesiton_errro")};
}

// The query is read from the base address first, so parameters it already carries stay in front of
// the four added here.
QString QuesionResultViewController::shareLink(const QString& base, const QString& userId, const QString& groupId,
                                               const OLQuestion& q)
{
    if (base.isEmpty())
        return QString();
    QUrl url(base);
    QUrlQuery query(url);
    // The ids are percent-encoded before they are added, because QUrlQuery takes its items as
    // already encoded. An id "a&b" goes in as "a%26b"; added raw, its "&" would split it into two
    // parameters. The time is a plain number and needs no encoding.
    query.addQueryItem(QStringLiteral("userId"), QString::fromLatin1(QUrl::toPercentEncoding(userId)));
    query.addQueryItem(QStringLiteral("groupId"), QString::fromLatin1(QUrl::toPercentEncoding(groupId)));
    query.addQueryItem(QStringLiteral("qId"), QString::fromLatin1(QUrl::toPercentEncoding(q.Id())));
    query.addQueryItem(QStringLiteral("qTime"), QString::number(q.thisTime()));
    url.setQuery(query);
    return url.toString(QUrl::FullyEncoded);
}

// A missing option adds an empty text instead of being skipped, so three options with the middle
// one missing give "a,,c".
QString QuesionResultViewController::shareDescription(const OLQuestion& q)
{
    QStringList texts;
    for (const OLQuestionItemPtr& item : q.items())
        texts << (item ? item->content() : QString());
    return texts.join(QLatin1Char(','));
}

// Counts from the local time stored with the question. With a wait of 10000 ms and 4000 ms gone,
// 6000 are left; with 12000 gone the result is 0, which viewDidLoad takes as no hold at all.
qint64 QuesionResultViewController::remainingWaitMs(const OLQuestion& q, qint64 nowMs)
{
    const qint64 elapsed = nowMs - q.localCreateTime();
    const qint64 wait = q.waitMs();
    return elapsed < wait ? wait - elapsed : 0;
}

QuesionResultViewController::QuesionResultViewController() = default;

QuesionResultViewController::~QuesionResultViewController()
{
    // The picker and its share-result page go with the result.
    if (m_navFamilyViewController)
        m_navFamilyViewController->deleteLater();
}

// The view calls back into viewWillLayoutSubviews, where the frames are worked out; viewDidLoad
// therefore creates the controls without placing them.
void QuesionResultViewController::loadView()
{
    setView(new UILayoutView([this] { viewWillLayoutSubviews(); }));
}

// The labels, the picture and the next button must exist before the last block runs, since
// showAnswerResultInfo and showWaitingAnimate write to them without a null check.
void QuesionResultViewController::viewDidLoad()
{
    BaseUIViewController::viewDidLoad();
    view()->setBackgroundColor(quizResultBackground());
    m_imgbg = new UIImageView;
    m_imgbg->setContentMode(UIViewContentModeScaleAspectFit);
    view()->addSubview(m_imgbg);
    m_lblResult = new UILabel;
    m_lblResult->setFont(quizResultFont());
    m_lblResult->setTextColor(quizText());
    m_lblResult->setTextAlignment(NSTextAlignmentCenter);
    view()->addSubview(m_lblResult);
    m_lblAnswerInfo = new UILabel;
    m_lblAnswerInfo->setFont(quizResultInfoFont());
    m_lblAnswerInfo->setTextColor(OLPalette::textSecondary());
    m_lblAnswerInfo->setTextAlignment(NSTextAlignmentCenter);
    m_lblAnswerInfo->setNumberOfLines(2);
    view()->addSubview(m_lblAnswerInfo);

    m_btnLastQuestion = UIButton::buttonWithType(UIButtonTypeCustom);
    m_btnLastQuestion->setTitle(QStringLiteral("立即抢答"), UIControlStateNormal);
    m_btnLastQuestion->setTitleColor(OLPalette::onAccent(), UIControlStateNormal);
    m_btnLastQuestion->setBackgroundImage(UIImage::imageNamed(QStringLiteral("group_quesiton_next")), UIControlStateNormal);
    m_btnLastQuestion->titleLabel()->setFont(quizOptionFont());
    m_btnLastQuestion->addTarget(this, &QuesionResultViewController::btnLastQuestionClicked, UIControlEventTouchUpInside);
    view()->addSubview(m_btnLastQuestion);

    m_btnShare = UIButton::buttonWithType(UIButtonTypeCustom);
    m_btnShare->setTitle(QStringLiteral("分享"), UIControlStateNormal);
    m_btnShare->setTitleColor(OLPalette::accent(), UIControlStateNormal);
    m_btnShare->titleLabel()->setFont(quizResultInfoFont());
    m_btnShare->layer()->setBorderWidth(1);
    m_btnShare->layer()->setBorderColor(OLPalette::accent());
    m_btnShare->layer()->setCornerRadius(2);
    m_btnShare->addTarget(this, &QuesionResultViewController::btnShareClicked, UIControlEventTouchUpInside);
    view()->addSubview(m_btnShare);

    m_btnAnswers = UIButton::buttonWithType(UIButtonTypeCustom);
    m_btnAnswers->setTitle(QStringLiteral("最快答题"), UIControlStateNormal);
    m_btnAnswers->setTitleColor(OLPalette::link(), UIControlStateNormal);
    m_btnAnswers->titleLabel()->setFont(quizResultInfoFont());
    m_btnAnswers->addTarget(this, &QuesionResultViewController::btnAnswersClicked, UIControlEventTouchUpInside);
    view()->addSubview(m_btnAnswers);

    showAnswerResultInfo();
    // The sender gets a callback and not the page itself: tryShowViewTip decides on each call
    // whether there is still a picker to cover.
    m_sender = new QuizShareSender(this, [this] { tryShowViewTip(); });
    if (m_question) {
        const qint64 left = remainingWaitMs(*m_question, UIClock::currentDateTime().toMSecsSinceEpoch());
        if (left > 0)
            showWaitingAnimate(left);
    }
    fetchRightAnswer();
}

// Nothing is asked after a right answer, whose lines don't name the answer, nor for a type 3
// question, whose answer is already text, nor when the option's key is known.
void QuesionResultViewController::fetchRightAnswer()
{
    // The service tells a choice question's right option only once its turn has ended: a miss shown without it
    // asks for the turn's detail, which has it by then.
    OLGroupGameManager* game = OLFactory::GetInstance()->groupGameManager();
    if (!game || !m_question || m_answerResult == QuesionTableViewController::ResultRight || m_question->type() != 2
        || !m_question->answer().isEmpty())
        return;
    QPointer<QuesionResultViewController> self(this);
    // The callback holds the question it asked about, so the question outlives the request and the
    // reply can be compared with the one shown now. A failed reply or one that still has no answer
    // leaves the lines as they are.
    const OLQuestionPtr asked = m_question;
    game->AsyncGetQesDetail(m_groupId, asked->Id(), asked->thisTime(), OLAsyncCallback([self, asked](const OLAsyncResult& r) {
        const OLQuestionPtr detail = r.successed() ? r.result().value<OLQuestionPtr>() : nullptr;
        if (!self || self->m_question != asked || !detail || detail->answer().isEmpty())
            return;
        // The key is stored in the question itself, not in a copy, so rightAnswerText finds the
        // option when the lines are built again. The question screen handed over this same object
        // and sees the answer too.
        asked->setAnswer(detail->answer());
        self->showAnswerResultInfo();
    }));
}

// Stacks the controls downwards, with y as the top of the next one. The spinning picture must be
// placed after the next button, because waitingFrame is derived from that button's frame.
void QuesionResultViewController::viewWillLayoutSubviews()
{
    BaseUIViewController::viewWillLayoutSubviews();
    const CGFloat w = view()->bounds().width();
    CGFloat y = kQuizResultTop;
    m_imgbg->setFrame(CGRect((w - kQuizResultPicture) / 2, y, kQuizResultPicture, kQuizResultPicture));
    y += kQuizResultPicture + OLSpacing::kLarge;
    m_lblResult->setFrame(CGRect(OLSpacing::kMargin, y, w - 2 * OLSpacing::kMargin, kQuizResultLine));
    y += kQuizResultLine;
    m_lblAnswerInfo->setFrame(CGRect(OLSpacing::kMargin, y, w - 2 * OLSpacing::kMargin, kQuizResultLine * 1.5));
    y += kQuizResultLine * 1.5 + OLSpacing::kLarge;
    m_btnLastQuestion->setFrame(CGRect((w - kQuizNextWidth) / 2, y, kQuizNextWidth, OLSpacing::kControlHeight));
    if (m_waitingView)
        m_waitingView->setFrame(waitingFrame());
    y += OLSpacing::kControlHeight + OLSpacing::kLarge;
    // The two small buttons together are as wide as the next button, with kSmall between them.
    // With a view 320 wide, a button 200 wide and a gap of 10, each half is 95: the left one spans
    // 60 to 155, the right one 165 to 260.
    const CGFloat half = (kQuizNextWidth - OLSpacing::kSmall) / 2;
    m_btnShare->setFrame(CGRect((w - kQuizNextWidth) / 2, y, half, kQuizSmallButtonHeight));
    m_btnAnswers->setFrame(CGRect((w + OLSpacing::kSmall) / 2, y, half, kQuizSmallButtonHeight));
}

// Can be called again at any time after viewDidLoad has made the controls: it rebuilds all three
// parts from the current question, result and answer record.
void QuesionResultViewController::showAnswerResultInfo()
{
    const Lines lines = resultLines(m_question.get(), m_answerResult, m_answerInfo.get());
    m_lblResult->setText(lines.result);
    m_lblAnswerInfo->setText(lines.info);
    m_imgbg->setImage(UIImage::imageNamed(lines.image));
}

// Turns the next button into a disabled waiting state for ms milliseconds. waitingDone undoes each
// of these settings, so a property changed here has to be restored there.
void QuesionResultViewController::showWaitingAnimate(qint64 ms)
{
    m_btnLastQuestion->setEnabled(false);
    m_btnLastQuestion->setTitle(QStringLiteral("准备抢答"), UIControlStateNormal);
    m_btnLastQuestion->setTitleColor(OLPalette::barTitle(), UIControlStateNormal);
    m_btnLastQuestion->setBackgroundImage(UIImage::imageNamed(QStringLiteral("group_question_waiting_bg")), UIControlStateNormal);
    if (!m_waitingView) {
        m_waitingView = new UIImageView(UIImage::imageNamed(QStringLiteral("group_question_waiting")));
        m_waitingView->setContentMode(UIViewContentModeScaleAspectFit);
        m_waitingView->setUserInteractionEnabled(false);
        view()->addSubview(m_waitingView);
    }
    // When called from viewDidLoad the button has no laid-out frame yet; viewWillLayoutSubviews
    // sets the picture's frame again once it has.
    m_waitingView->setFrame(waitingFrame());
    UIRotationAnimation::add(m_waitingView, kRotationKey, kTurnSeconds, kTurns);
    UIClock::schedule(this, ms, [this] { waitingDone(); });
}

CGRect QuesionResultViewController::waitingFrame() const
{
    // A square at the button's left end, clear of its title.
    const CGRect b = m_btnLastQuestion->frame();
    return CGRect(b.x() + OLSpacing::kSmall, b.y(), b.height(), b.height());
}

// Restores the title, colour and background that viewDidLoad gave the button; the two places must
// stay alike.
void QuesionResultViewController::waitingDone()
{
    if (m_waitingView) {
        UIRotationAnimation::removeAll(m_waitingView);
        // Deleting the view clears the QPointer, so later layouts skip it and another
        // showWaitingAnimate would create a new picture.
        delete m_waitingView.data();
    }
    m_btnLastQuestion->setEnabled(true);
    m_btnLastQuestion->setTitle(QStringLiteral("立即抢答"), UIControlStateNormal);
    m_btnLastQuestion->setTitleColor(OLPalette::onAccent(), UIControlStateNormal);
    m_btnLastQuestion->setBackgroundImage(UIImage::imageNamed(QStringLiteral("group_quesiton_next")), UIControlStateNormal);
}

// This screen does not close itself: goNextQuestion slides it away once a new question has
// arrived, and on a failure it stays with the button still usable.
void QuesionResultViewController::btnLastQuestionClicked()
{
    if (m_delegate)
        m_delegate->goNextQuestion();
}

void QuesionResultViewController::btnAnswersClicked()
{
    OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared();
    // This controller is added as a child of the question screen, so when it finds no navigation
    // controller of its own, the question screen's is used.
    UINavigationController* nav = navigationController() ? navigationController()
                                                         : (m_delegate ? m_delegate->navigationController() : nullptr);
    if (!app || !nav)
        return;
    UIViewController* detail = app->groupViewStory()->instantiateViewControllerWithIdentifier(QStringLiteral("QuesionDetail"));
    if (!detail)
        return;
    // The page is created by its identifier and filled through named Qt properties, so its class
    // is not needed here. Both values are set before the push, so that they are there when the
    // page comes up.
    detail->setProperty("isDetail", false);
    detail->setProperty("question", QVariant::fromValue(m_question));
    nav->pushViewController(detail, true);
}

// The order of the four titles is a contract with share(), which gets only the index: 0 moments, 1
// a friend, 2 a group, 3 a relative.
void QuesionResultViewController::btnShareClicked()
{
    auto* sheet = new UIActionSheet(QString(), nullptr, QStringLiteral("取消"), QString(),
                                    {QStringLiteral("分享到微信朋友圈"), QStringLiteral("分享给微信好友"),
                                     QStringLiteral("分享到我的群"), QStringLiteral("分享给我的亲友")});
    QPointer<QuesionResultViewController> self(this);
    connect(sheet, &UIButtonSheetBase::clickedButtonAtIndex, this, [self](NSInteger i) {
        if (self)
            self->share(i);
    });
    // The sheet is shown in the window when there is one, so it is not confined to this view's
    // area.
    UIView* window = view()->window() ? qobject_cast<UIView*>(view()->window()) : nullptr;
    sheet->showInView(window ? window : view());
}

// Indexes outside 0 to 3 do nothing, and so does a missing question, which the WeChat branch
// dereferences.
void QuesionResultViewController::share(NSInteger index)
{
    if (!m_question || index < 0 || index > 3)
        return;
    if (m_shareImage.isNull())
        m_shareImage = UIImage::imageNamed(QStringLiteral("question_guess"));
    OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared();
    if (index <= 1) {
        OLConfigManager* config = OLFactory::GetInstance()->configManager();
        const QString link = shareLink(config ? config->serverConfig().groupQuestionH5Url() : QString(), ownUserId(),
                                       m_groupId, *m_question);
        // shareLink gives a null text only for an empty base address, in which case nothing is
        // sent. The last argument tells the two WeChat targets apart: 1 for moments (index 0), 0
        // for a friend (index 1).
        if (app && !link.isNull())
            app->doWeiXinLink(m_question->title(), shareDescription(*m_question), m_shareImage, link, index == 0 ? 1 : 0);
        return;
    }
    if (index == 2) {
        if (app)
            app->showGroupShareList(this, m_question);
        return;
    }
    shareToFamily();
}

// Opens the user's own relation list as a picker. A choice comes back through onSelectBuddy, and
// the left bar button through goBack. The navigation controller is kept so that the share-result
// page can cover it and the destructor can delete it.
void QuesionResultViewController::shareToFamily()
{
    UIStoryboardPtr story = UIStoryboard::storyboardWithName(QStringLiteral("RelationshipList"));
    auto* list = story ? qobject_cast<RelationshipListViewController*>(
                             story->instantiateViewControllerWithIdentifier(QStringLiteral("RelationshipListViewController")))
                       : nullptr;
    if (!list)
        return;
    list->setUserID(ownUserId());
    list->setUserDisplayName(QStringLiteral("我"));
    list->setShowNoFamilyTip(true);
    list->setDelegate(this);
    list->setShowAddFamilyView(false);
    list->setShowFamilyDetail(false);
    list->setFixedTitle(QStringLiteral("选择我的亲友"));
    list->navigationItem()->setLeftBarButtonItem(
        new UIBarButtonItem(QStringLiteral("<返回"), UIBarButtonItemStylePlain, this, [this](UIBarButtonItem*) { goBack(); }));
    m_navFamilyViewController = new UINavigationController(list);
    presentViewController(m_navFamilyViewController, true);
}

// Ignores a tap while the share-result page is up, so one choice is not sent again underneath it.
// The relative is remembered because shareResultComein needs the id after the picker has gone.
void QuesionResultViewController::onSelectBuddy(const OLBuddyPtr& buddy)
{
    if (!buddy || !m_question || m_resultController)
        return;
    m_selectedBuddy = buddy;
    UIViewController* picker = m_navFamilyViewController ? m_navFamilyViewController->topViewController() : nullptr;
    m_sender->send(buddy->friendId(), 1, QVariant::fromValue(m_question), picker, QString());
}

void QuesionResultViewController::tryShowViewTip()
{
    // Once per screen: a late event or delay never brings the page back after it was closed.
    if (m_tipShown || !m_navFamilyViewController)
        return;
    // Set before the page is created, so a failure further down also uses up the one attempt.
    m_tipShown = true;
    OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared();
    // The waiting display is taken off the picker's top controller, the same one onSelectBuddy
    // gave the sender, before the page covers it.
    if (app && m_navFamilyViewController->topViewController())
        app->hideWaiting(m_navFamilyViewController->topViewController());
    UIStoryboardPtr board = UIStoryboard::storyboardWithName(QStringLiteral("Group"));
    auto* page = board ? qobject_cast<ShareResultViewController*>(board->instantiateViewControllerWithIdentifier(QStringLiteral("ShareResult")))
                       : nullptr;
    if (!page)
        return;
    page->setDeletege(this);
    // The page becomes a child of the navigation controller and takes its whole bounds, so it
    // covers the picker's navigation bar as well as the list.
    m_navFamilyViewController->addChildViewController(page);
    page->view()->setFrame(m_navFamilyViewController->view()->bounds());
    m_navFamilyViewController->view()->addSubview(page->view());
    // The titles can only be set now: the buttons are created in the page's viewDidLoad, which the
    // first call of view() above has run. Before that, btnBack() and btnComein() return null.
    page->btnBack()->setTitle(QStringLiteral("继续抢答"), UIControlStateNormal);
    page->btnComein()->setTitle(QStringLiteral("进入聊天"), UIControlStateNormal);
    m_resultController = page;
}

void QuesionResultViewController::goBack()
{
    if (m_navFamilyViewController)
        m_navFamilyViewController->dismissViewControllerAnimated(true);
}

// Forgets the page, then dismisses the picker together with it, since the page is the navigation
// controller's child. The dismissal is not animated, unlike goBack's, because shareResultComein
// opens the chat directly afterwards.
void QuesionResultViewController::shareResultGoBack()
{
    m_resultController = nullptr;
    if (m_navFamilyViewController)
        m_navFamilyViewController->dismissViewControllerAnimated(false);
}

// The picker has to go first so that the chat does not open while it still covers this screen.
// shareResultGoBack leaves m_selectedBuddy alone, so the id is still at hand.
void QuesionResultViewController::shareResultComein()
{
    shareResultGoBack();
    OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared();
    if (app && m_selectedBuddy)
        app->makeChatUserId(this, m_selectedBuddy->friendId());
}

void ShareResultViewController::loadView()
{
    setView(new UILayoutView([this] { viewWillLayoutSubviews(); }));
}

// The two buttons get the same look but no titles; whoever shows the page sets those after the
// view has loaded.
void ShareResultViewController::viewDidLoad()
{
    BaseUIViewController::viewDidLoad();
    view()->setBackgroundColor(OLPalette::dimming());
    m_lbTip = new UILabel;
    m_lbTip->setText(QStringLiteral("分享成功"));
    m_lbTip->setFont(quizResultFont());
    m_lbTip->setTextColor(OLPalette::onAccent());
    m_lbTip->setTextAlignment(NSTextAlignmentCenter);
    view()->addSubview(m_lbTip);
    m_btnBack = UIButton::buttonWithType(UIButtonTypeCustom);
    m_btnComein = UIButton::buttonWithType(UIButtonTypeCustom);
    for (UIButton* b : {m_btnBack, m_btnComein}) {
        b->setTitleColor(OLPalette::onAccent(), UIControlStateNormal);
        b->setBackgroundColor(OLPalette::accent());
        b->titleLabel()->setFont(quizOptionFont());
        b->layer()->setCornerRadius(OLSpacing::kCorner);
        view()->addSubview(b);
    }
    m_btnBack->addTarget(this, &ShareResultViewController::btnbackClicked, UIControlEventTouchUpInside);
    m_btnComein->addTarget(this, &ShareResultViewController::btnComeinClicked, UIControlEventTouchUpInside);
}

// The buttons end at the middle of the view and the tip stands above them. With a height of 600
// and a control height of 40 the buttons span 260 to 300, and the tip's lower edge is kLarge above
// 260.
void ShareResultViewController::viewWillLayoutSubviews()
{
    BaseUIViewController::viewWillLayoutSubviews();
    const CGRect b = view()->bounds();
    const CGFloat y = b.height() / 2 - OLSpacing::kControlHeight;
    m_lbTip->setFrame(CGRect(OLSpacing::kMargin, y - kQuizResultLine - OLSpacing::kLarge, b.width() - 2 * OLSpacing::kMargin, kQuizResultLine));
    const CGFloat half = (kQuizNextWidth - OLSpacing::kSmall) / 2;
    m_btnBack->setFrame(CGRect((b.width() - kQuizNextWidth) / 2, y, half, OLSpacing::kControlHeight));
    m_btnComein->setFrame(CGRect((b.width() + OLSpacing::kSmall) / 2, y, half, OLSpacing::kControlHeight));
}

// The page only reports the tap. Its delegate dismisses it, and if the result screen has gone the
// tap does nothing.
void ShareResultViewController::btnbackClicked()
{
    if (m_delegate)
        m_delegate->shareResultGoBack();
}

void ShareResultViewController::btnComeinClicked()
{
    if (m_delegate)
        m_delegate->shareResultComein();
}
