/*
 * Runs a panel in which the user picks a number of flowers and sends them for points. The step
 * buttons and typing both change the text field, and count reads it back, so the field is the only
 * store of the number. btnSendClicked checks the number against the current score, starts the
 * request and leaves the rest to sent, which closes the panel whatever the outcome. The opener
 * shows the panel's view and makes the panel its child controller, because the toasts go to that
 * parent's view.
 */
#include "SendFlowerViewController.h"

#include "BabyShow/SendFlower/SendFlowerStyle.h"
#include "Base/OLAsyncCallback.h"
#include "Base/OLFactory.h"
#include "Manager/OLBabyShareManger.h"
#include "Manager/OLMemberPointsManager.h"
#include "OrvaleFaceAppDelegate.h"
#include "uikit/UILayoutView.h"

#include <QRegularExpression>
#include <algorithm>

using namespace SendFlowerStyle;

namespace {

// Without a points manager the score is 0, so the allowance is 0 and every send is refused.
qint64 totalScore()
{
    OLMemberPointsManager* points = OLFactory::GetInstance()->memberPointsManager();
    return points ? points->totalScore() : 0;
}

UIButton* stepButton(const QString& title)
{
    UIButton* b = UIButton::buttonWithType(UIButtonTypeCustom);
    b->setTitle(title, UIControlStateNormal);
    b->setTitleColor(stepTitle(), UIControlStateNormal);
    b->titleLabel()->setFont(stepFont());
    b->layer()->setBorderWidth(kPanelBorder);
    b->layer()->setBorderColor(stepBorder());
    return b;
}

UIButton* panelButton(const QString& title, const UIColor& titleColor, const UIColor& background)
{
    UIButton* b = UIButton::buttonWithType(UIButtonTypeCustom);
    b->setTitle(title, UIControlStateNormal);
    b->setTitleColor(titleColor, UIControlStateNormal);
    b->setBackgroundColor(background);
    b->titleLabel()->setFont(buttonFont());
    b->layer()->setCornerRadius(kButtonCorner);
    return b;
}

} // namespace

// The root view is handed viewWillLayoutSubviews to call, where the frames are worked out from its
// bounds.
void SendFlowerViewController::loadView() { setView(new UILayoutView([this] { viewWillLayoutSubviews(); })); }

void SendFlowerViewController::viewDidLoad()
{
    UIViewController::viewDidLoad();
    view()->setBackgroundColor(dimming());
    m_viewContainer = new UIView(CGRectZero);
    m_viewContainer->setBackgroundColor(panelBackground());
    m_viewContainer->layer()->setCornerRadius(kPanelCorner);
    m_viewContainer->setClipsToBounds(true);
    m_viewContainer->layer()->setBorderWidth(kPanelBorder);
    m_viewContainer->layer()->setBorderColor(panelBorder());
    view()->addSubview(m_viewContainer);

    m_title = new UILabel;
    m_title->setText(QStringLiteral("送鲜花"));
    m_title->setFont(titleFont());
    m_title->setTextColor(titleColor());
    m_title->setTextAlignment(NSTextAlignmentCenter);
    m_lblCredit = new UILabel;
    m_lblCredit->setFont(creditFont());
    m_lblCredit->setTextColor(creditColor());
    // The score is read here once, when the view loads; btnSendClicked reads it afresh, so its
    // limit can differ from what this line shows.
    m_lblCredit->setText(QStringLiteral("我的积分:%1").arg(totalScore()));
    m_lblCredit->sizeToFit();
    m_txtCounts = new UITextField;
    m_txtCounts->setFont(countFont());
    m_txtCounts->setTextAlignment(NSTextAlignmentCenter);
    m_txtCounts->setKeyboardType(UIKeyboardTypeNumberPad);
    m_txtCounts->layer()->setBorderWidth(kPanelBorder);
    m_txtCounts->layer()->setBorderColor(stepBorder());
    m_txtCounts->setText(QStringLiteral("1"));
    m_btnSubtract = stepButton(QStringLiteral("-"));
    m_btnSubtract->addTarget(this, &SendFlowerViewController::btnSubtractClicked, UIControlEventTouchUpInside);
    m_btnAdd = stepButton(QStringLiteral("+"));
    m_btnAdd->addTarget(this, &SendFlowerViewController::btnAddClicked, UIControlEventTouchUpInside);
    m_btnCancel = panelButton(QStringLiteral("取消"), cancelTitle(), cancelBackground());
    m_btnCancel->addTarget(this, &SendFlowerViewController::btnCancelClicked, UIControlEventTouchUpInside);
    m_btnSend = panelButton(QStringLiteral("送出"), sendTitle(), sendBackground());
    m_btnSend->addTarget(this, &SendFlowerViewController::btnSendClicked, UIControlEventTouchUpInside);
    for (UIView* v : std::initializer_list<UIView*>{m_title, m_lblCredit, m_btnSubtract, m_txtCounts, m_btnAdd, m_btnCancel, m_btnSend})
        m_viewContainer->addSubview(v);
}

void SendFlowerViewController::viewWillLayoutSubviews()
{
    if (!m_viewContainer)
        return;
    const CGRect b = view()->bounds();
    // The box is 280 wide, or narrower where the window would leave less than a margin on either
    // side; its height is fixed.
    const CGFloat pw = std::min<CGFloat>(kPanelWidth, b.width() - 2 * kMargin);
    m_viewContainer->setFrame(CGRect((b.width() - pw) / 2, (b.height() - kPanelHeight) / 2, pw, kPanelHeight));
    CGFloat y = kMargin;
    m_title->setFrame(CGRect(kMargin, y, pw - 2 * kMargin, kLineHeight));
    y += kLineHeight + kGap;
    m_lblCredit->setFrame(CGRect(kMargin, y, pw - 2 * kMargin, kLineHeight));
    y += kLineHeight + kGap;
    // Two step buttons of 36, the field of 80 and two gaps: 152 plus the gaps, centred in the box.
    const CGFloat rowWidth = 2 * kStepButton + kCountWidth + 2 * kGap;
    const CGFloat x = (pw - rowWidth) / 2;
    m_btnSubtract->setFrame(CGRect(x, y, kStepButton, kStepButton));
    m_txtCounts->setFrame(CGRect(x + kStepButton + kGap, y, kCountWidth, kStepButton));
    m_btnAdd->setFrame(CGRect(x + kStepButton + kCountWidth + 2 * kGap, y, kStepButton, kStepButton));
    y += kStepButton + kMargin;
    const CGFloat bw = (pw - 3 * kMargin) / 2;
    m_btnCancel->setFrame(CGRect(kMargin, y, bw, kButtonHeight));
    m_btnSend->setFrame(CGRect(2 * kMargin + bw, y, bw, kButtonHeight));
}

// Whole division drops the points that do not pay for another flower.
qint64 SendFlowerViewController::allowance(qint64 score) { return score / OLBabyShareManger::kFlowerPoints; }

int SendFlowerViewController::count() const
{
    // The field's integer value: its leading digits, with a sign.
    static const QRegularExpression leading(QStringLiteral("^\\s*([+-]?\\d{1,9})"));
    // Reads "12ab" as 12, "-3" as -3, and an empty field or "ab" as 0. At most nine digits are
    // taken, so the value, and one more than it, fits an int.
    const QRegularExpressionMatch m = leading.match(m_txtCounts ? m_txtCounts->text() : QString());
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

// An empty field counts as 0 and becomes 1; a typed -5 becomes 1 as well, not -4.
void SendFlowerViewController::btnAddClicked() { m_txtCounts->setText(QString::number(std::max(1, count() + 1))); }

// From 1 the result would be 0, so the field stays at 1. Neither step button has an upper bound;
// btnSendClicked checks that.
void SendFlowerViewController::btnSubtractClicked() { m_txtCounts->setText(QString::number(std::max(1, count() - 1))); }

// Undoes both ties to the opener, the view and the child controller. Deletion waits for the event
// loop because this runs inside the action of the panel's own button.
void SendFlowerViewController::close()
{
    view()->removeFromSuperview();
    removeFromParentViewController();
    deleteLater();
}

void SendFlowerViewController::btnCancelClicked() { close(); }

void SendFlowerViewController::btnSendClicked()
{
    OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared();
    const int n = count();
    const qint64 most = allowance(totalScore());
    // A count below 1 would raise the points: it is refused like one the points cannot pay.
    if (n < 1 || n > most) {
        if (app)
            app->showAlert(this, QStringLiteral("您当前的积分最多能送出%1朵鲜花").arg(most));
        return;
    }
    OLBabyShareManger* contests = OLFactory::GetInstance()->babyShareManger();
    if (app)
        app->showWaiting(this, QString());
    // The callback must not touch a panel deleted in the meantime, so it goes through a tracked
    // pointer.
    QPointer<SendFlowerViewController> self(this);
    OLError error;
    const bool started = contests && contests->asyncSendFlower(m_share, n, OLAsyncCallback([self, n](const OLAsyncResult& r) {
        if (self)
            self->sent(n, r);
    }), &error);
    // A request that did not start takes the same path as a failed answer; otherwise the waiting
    // sign and the panel would stay.
    if (!started)
        sent(n, OLAsyncResult::failure(error));
}

void SendFlowerViewController::sent(int, const OLAsyncResult& result)
{
    OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared();
    if (app)
        app->hideWaiting(this);
    // Taken before removeFromParentViewController clears it. The toast goes on the parent's view
    // because the panel's own leaves the screen on the next line.
    UIViewController* caller = parentViewController();
    view()->removeFromSuperview();
    if (result.successed()) {
        if (caller)
            makeToast(caller->view(), QStringLiteral("鲜花发送成功"), kSentToastSeconds, QStringLiteral("center"));
        // Runs after a success only, while the panel is not yet detached from its parent
        // controller.
        if (m_sendBlock)
            m_sendBlock();
    } else if (caller) {
        QString text = result.error().getDescription();
        if (text.isEmpty())
            text = QStringLiteral("鲜花发送失败");
        makeToast(caller->view(), text);
    }
    removeFromParentViewController();
    deleteLater();
}
