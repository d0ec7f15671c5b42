/*
 * Runs the screens that bind a mobile number during login, either plainly or with a lottery draw
 * attached. The start screen leads to the plain bind screen or to the lottery one. The lottery
 * screen asks for a code, confirms it, draws, and pushes a prize or consolation screen. Both paths
 * end in continueLogin(), the plain one as soon as the number is bound and the lottery one from
 * the button of its result screen. Screens are built with local texts and pictures first, and the
 * lottery configuration held by the login manager replaces these when there is one.
 */
#include "BindMobileViewControllers.h"

#include "Manager/OLFormPost.h"
#include "Manager/OLLoginManager.h"
#include "Utils/OLAnalytics.h"

using namespace BindStyle;

namespace {

// Both bind screens report under this one page name, so the analytics do not tell them apart.
const QString kBindPage = QStringLiteral("P1002绑定手机号");
const QString kCodeSent = QStringLiteral("验证码已发送，请耐心等待");
constexpr int kLotteryCodeSeconds = 60;

// A picture of the service's lottery, showing the local picture PLACEHOLDER until the service's one arrives.
UIImageView* pictureView(UIView* parent, const CGRect& frame, const QString& placeholder)
{
    auto* v = new UIImageView(frame);
    v->setContentMode(UIViewContentModeScaleAspectFit);
    v->setImage(UIImage::imageNamed(placeholder));
    parent->addSubview(v);
    return v;
}

// Resumes the login that was held up for the binding. Without a login manager it does nothing.
void continueLogin()
{
    if (OLLoginManager* login = OLBindLoginManager())
        login->continueLoginAfterBindMobile();
}

} // namespace

// Returns the five lowest decimal digits, units first, which is the order of the counter labels.
// 12345 gives 5, 4, 3, 2, 1. A smaller count is filled up with zeros, and from 100000 on the
// higher digits are dropped, so 123456 gives 6, 5, 4, 3, 2.
QList<int> OLLotteryDigits(qint64 count)
{
    QList<int> digits;
    qint64 power = 1;
    for (int i = 0; i < 5; ++i, power *= 10)
        digits.append(int((count / power) % 10));
    return digits;
}

// Puts the prize title in place of the first mark only. In "You won ###title###!" the mark starts
// at 8 and is 11 characters long, so the title "Phone" gives "You won Phone!". A text without the
// mark comes back unchanged, and an empty title just removes the mark.
QString OLLotteryHitText(const QString& text, const QString& title)
{
    const QString mark = QStringLiteral("###title###");
    const qsizetype at = text.indexOf(mark);
    if (at < 0)
        return text;
    QString out = text;
    return out.replace(at, mark.size(), title);
}

// Replaces the view's picture once the download has arrived and decoded. On an empty address, a
// transport error or data that is no image, the picture already shown stays, which is why callers
// set a local one first.
void OLLoadWebImage(UIImageView* view, const QString& address)
{
    if (!view || address.isEmpty())
        return;
    // The reply comes later, when the screen may be gone; the guarded pointer turns null with the
    // view.
    QPointer<UIImageView> target(view);
    OLGetAddress(view, address, [target](const OLFormReply& reply) {
        if (!target || !reply.transportError.isNull())
            return;
        const UIImage image = UIImage::imageWithData(reply.body);
        if (!image.isNull())
            target->setImage(image);
    });
}

// ---------------------------------------------------------------------------------------------------------
// The plain bind screen

void WXBindPhoneVController::viewDidLoad()
{
    setTitle(QStringLiteral("绑定手机号"));
    UIView* root = view();
    root->setBackgroundColor(background());
    const CGFloat w = OLBindContentWidth(this);
    // The running top edge of the next row; each row adds its own height and gap, so inserting one
    // moves everything below it.
    CGFloat y = 20;
    m_lbDesc = OLBindLabel(root, CGRect(kMargin, y, w, 44), QStringLiteral("绑定手机号，保护您的帐户安全，方便找回密码。"));
    y += 56;
    m_txtMobile = OLBindField(root, CGRect(kMargin, y, w - 110, kFieldHeight), QStringLiteral("手机号码"));
    m_txtMobile->setKeyboardType(UIKeyboardTypeNumberPad);
    // The field is 110 narrower than the content and the button is 100 wide at the right edge,
    // which leaves a gap of 10 between them.
    m_sendCode = OLBindMainButton(root, CGRect(kMargin + w - 100, y, 100, kFieldHeight), QStringLiteral("获取验证码"));
    m_sendCode->addTarget(this, &WXBindPhoneVController::btnSendCodeClicked, UIControlEventTouchUpInside);
    y += kFieldHeight + kRowGap;
    m_txtVerCode = OLBindField(root, CGRect(kMargin, y, w, kFieldHeight), QStringLiteral("验证码"));
    m_txtVerCode->setKeyboardType(UIKeyboardTypeNumberPad);
    y += kFieldHeight + 2 * kRowGap;
    m_bindButton = OLBindMainButton(root, CGRect(kMargin, y, w, kButtonHeight), QStringLiteral("绑定"));
    m_bindButton->addTarget(this, &WXBindPhoneVController::btnBindMoblieClicked, UIControlEventTouchUpInside);
}

void WXBindPhoneVController::viewWillAppear(bool) { OLAnalyticsBeginPage(kBindPage); }
void WXBindPhoneVController::viewWillDisappear(bool) { OLAnalyticsEndPage(kBindPage); }

void WXBindPhoneVController::btnSendCodeClicked()
{
    // The button stays usable: a new request may be sent at once.
    OLBindRequestCode(this, m_txtMobile->text(), OLAsyncCallback(this, &WXBindPhoneVController::cbSendCodeback));
}

void WXBindPhoneVController::cbSendCodeback(const OLAsyncResult& result)
{
    if (result.successed())
        OLBindShowAlert(this, kCodeSent);
    else
        OLBindErrorAlert(result.error());
}

void WXBindPhoneVController::btnBindMoblieClicked()
{
    OLBindConfirm(this, m_txtMobile->text(), m_txtVerCode->text(), OLAsyncCallback(this, &WXBindPhoneVController::cbVerMobileback));
}

void WXBindPhoneVController::cbVerMobileback(const OLAsyncResult& result)
{
    // The waiting overlay goes first, on either outcome, so that it covers neither the alert nor
    // the continuing login.
    OLBindHideWaiting(this);
    if (result.successed())
        continueLogin();
    else
        OLBindErrorAlert(result.error());
}

// ---------------------------------------------------------------------------------------------------------
// Lottery start

void LotStartVController::viewDidLoad()
{
    setTitle(QStringLiteral("绑定手机抽大奖"));
    UIView* root = view();
    root->setBackgroundColor(OLPalette::warmBackground());
    const CGFloat w = OLBindContentWidth(this);
    CGFloat y = 20;
    m_lbTitle = OLBindLabel(root, CGRect(kMargin, y, w, 30), QStringLiteral("绑定手机号，即可参加抽奖"), 18, orange());
    m_lbTitle->setTextAlignment(NSTextAlignmentCenter);
    y += 40;
    // Three equal columns, each picture 6 narrower than its column. With a content width of 300
    // they start at 0, 100 and 200 from the margin and are 94 wide.
    for (int i = 0; i < 3; ++i) {
        m_imgReward[i] = pictureView(root, CGRect(kMargin + i * (w / 3), y, w / 3 - 6, 90), QStringLiteral("lottery_reward"));
    }
    // Lies over the same area as the three local pictures. RefreshData() swaps the two, so only
    // one set is visible at a time.
    m_imgRewardWeb = pictureView(root, CGRect(kMargin, y, w, 140), QStringLiteral("lottery_gifts"));
    m_imgRewardWeb->setHidden(true);
    y += 150;
    OLBindLabel(root, CGRect(kMargin, y, w, 22), QStringLiteral("已有人数："), 14);
    y += 26;
    const CGFloat box = 36;
    // Centres the counter: five boxes of 36 and four gaps of 8 take 212, so a content width of 300
    // leaves 44 on each side.
    const CGFloat left = kMargin + (w - 5 * box - 4 * 8) / 2;
    // lbnum5 (ten-thousands) on the left ... lbnum1 (units) on the right.
    for (int i = 0; i < 5; ++i) {
        auto* label = OLBindLabel(root, CGRect(left + (4 - i) * (box + 8), y, box, box), QStringLiteral("0"), 22, OLPalette::textPrimary());
        label->setTextAlignment(NSTextAlignmentCenter);
        label->setBackgroundColor(OLPalette::background());
        label->layer()->setBorderWidth(1);
        label->layer()->setBorderColor(OLPalette::formGrey());
        label->layer()->setCornerRadius(4);
        m_lbnum[i] = label;
    }
    y += box + 30;
    m_btnRecomend = OLBindMainButton(root, CGRect(kMargin, y, w, kButtonHeight), QStringLiteral("绑定手机，立即抽奖"));
    m_btnRecomend->addTarget(this, &LotStartVController::btnRecomend, UIControlEventTouchUpInside);
    y += kButtonHeight + kRowGap;
    m_btnScan = new UIButton(CGRect(kMargin, y, w, 30));
    m_btnScan->setTitle(QStringLiteral("不抽奖，直接绑定"), UIControlStateNormal);
    m_btnScan->setTitleColor(textGrey(), UIControlStateNormal);
    m_btnScan->addTarget(this, &LotStartVController::btnScanClicked, UIControlEventTouchUpInside);
    root->addSubview(m_btnScan);

    OLError error;
    OLLoginManager* login = OLBindLoginManager();
    // If the request cannot be started no callback will follow, so the refresh runs directly with
    // whatever configuration the manager already has.
    if (!login || !login->asyncLotteryGetConfig(1, OLAsyncCallback(this, &LotStartVController::cbGetConfig), &error))
        RefreshData();
}

// The outcome is not looked at: after a failure the refresh still uses a configuration the manager
// holds, or leaves the built-in look.
void LotStartVController::cbGetConfig(const OLAsyncResult&) { RefreshData(); }

void LotStartVController::RefreshData()
{
    OLLoginManager* login = OLBindLoginManager();
    // The configuration is kept in a member and may be null, in which case the local title,
    // pictures and zeros stay.
    m_lotConfig = login ? login->getLotteryConfig() : nullptr;
    if (!m_lotConfig)
        return;
    m_lbTitle->setText(m_lotConfig->lotteryTitle());
    for (UIImageView* v : m_imgReward)
        v->setHidden(true);
    m_imgRewardWeb->setHidden(false);
    OLLoadWebImage(m_imgRewardWeb, m_lotConfig->lotteryGifts());
    const QList<int> digits = OLLotteryDigits(m_lotConfig->rewardCount());
    // Digit i and label i both count from the units, so no reversal is needed; the mirrored
    // placement in viewDidLoad() puts the units on the right.
    for (int i = 0; i < 5; ++i)
        m_lbnum[i]->setText(QString::asprintf("%d", digits[i]));
}

void LotStartVController::btnRecomend()
{
    // Does nothing when the scene cannot be made or the screen sits in no navigation controller.
    if (UIViewController* next = OLBindSceneFrom(this, QStringLiteral("LotBindPhone")); next && navigationController())
        navigationController()->pushViewController(next, true);
}

void LotStartVController::btnScanClicked()
{
    if (UIViewController* next = OLBindSceneFrom(this, QStringLiteral("WXBindPhone")); next && navigationController())
        navigationController()->pushViewController(next, true);
}

// ---------------------------------------------------------------------------------------------------------
// Lottery bind screen

void LotBindVController::viewDidLoad()
{
    setTitle(QStringLiteral("绑定手机号"));
    navigationItem()->setHidesBackButton(true); // the flow has no way back into the login
    UIView* root = view();
    root->setBackgroundColor(OLPalette::warmBackground());
    const CGFloat w = OLBindContentWidth(this);
    CGFloat y = 16;
    m_lbTitle = OLBindLabel(root, CGRect(kMargin, y, w, 30), QStringLiteral("绑定手机号即可抽奖"), 17, orange());
    m_lbTitle->setTextAlignment(NSTextAlignmentCenter);
    y += 40;
    // The number field's frame is its own view (the field look), the field sits inside with the padding.
    m_imgPhone = new UIImageView(CGRect(kMargin, y, w - 110, kFieldHeight));
    OLStyleFieldFrame(m_imgPhone);
    root->addSubview(m_imgPhone);
    m_txtMobile = new UITextField(CGRect(kMargin + OLSpacing::kFieldPadding, y, w - 110 - 2 * OLSpacing::kFieldPadding, kFieldHeight));
    OLStyleTextField(m_txtMobile);
    m_txtMobile->setPlaceholder(QStringLiteral("手机号码"));
    m_txtMobile->setKeyboardType(UIKeyboardTypeNumberPad);
    root->addSubview(m_txtMobile);
    m_btnVerCode = new UIButton(CGRect(kMargin + w - 100, y, 100, kFieldHeight));
    m_btnVerCode->setTitle(QStringLiteral("获取验证码"), UIControlStateNormal);
    OLStylePrimaryButton(m_btnVerCode);
    m_btnVerCode->titleLabel()->setFont(OLType::bold(OLType::kBody));
    m_btnVerCode->addTarget(this, &LotBindVController::btnSendCodeClicked, UIControlEventTouchUpInside);
    // Both buttons start disabled, and the editing handlers registered below enable them as the
    // fields fill up.
    m_btnVerCode->setEnabled(false);
    root->addSubview(m_btnVerCode);
    y += kFieldHeight + kRowGap;
    m_txtVerCode = OLBindField(root, CGRect(kMargin, y, w, kFieldHeight), QStringLiteral("验证码"));
    m_txtVerCode->setKeyboardType(UIKeyboardTypeNumberPad);
    y += kFieldHeight + 2 * kRowGap;
    m_bindButton = OLBindMainButton(root, CGRect(kMargin, y, w, kButtonHeight), QStringLiteral("绑定并抽奖"));
    m_bindButton->addTarget(this, &LotBindVController::btnBindMoblieClicked, UIControlEventTouchUpInside);
    m_bindButton->setEnabled(false);
    y += kButtonHeight + 30;
    m_lbADTitle = OLBindLabel(root, CGRect(kMargin, y, w, 24), QString(), 14);
    y += 28;
    m_lbADImage = pictureView(root, CGRect(kMargin, y, w, 80), QStringLiteral("lottery_ad"));

    m_txtMobile->addTarget(this, &LotBindVController::updateNumberTextField, UIControlEventEditingChanged);
    m_txtVerCode->addTarget(this, &LotBindVController::updateVercodeTextField, UIControlEventEditingChanged);
    // A tap on the background closes the keyboard, since the number pad has no return key to do
    // it.
    auto* tap = new UITapGestureRecognizer(this, [this](UIGestureRecognizer*) { viewsTapped(); });
    root->addGestureRecognizer(tap);
    RefreshData();
}

void LotBindVController::RefreshData()
{
    // No request is made here; the screen takes the configuration the manager already has and
    // keeps its local texts if there is none.
    OLLoginManager* login = OLBindLoginManager();
    OLLotteryConfigPtr config = login ? login->getLotteryConfig() : nullptr;
    if (!config)
        return;
    m_lbTitle->setText(config->lotteryHitWord2());
    m_lbADTitle->setText(config->adTitle());
    OLLoadWebImage(m_lbADImage, config->adImg());
}

void LotBindVController::viewWillAppear(bool) { OLAnalyticsBeginPage(kBindPage); }
void LotBindVController::viewWillDisappear(bool) { OLAnalyticsEndPage(kBindPage); }

void LotBindVController::viewsTapped()
{
    m_txtMobile->resignFirstResponder();
    m_txtVerCode->resignFirstResponder();
}

void LotBindVController::updateNumberTextField()
{
    // Not while the countdown runs: a new code may be asked for only at its end.
    if (!m_timerTiming)
        m_btnVerCode->setEnabled(m_txtMobile->text().size() == kOLMobileLength);
}

// The code needs at least the expected length, whereas the mobile number must match its length
// exactly.
void LotBindVController::updateVercodeTextField() { m_bindButton->setEnabled(m_txtVerCode->text().size() >= kOLSmsCodeLength); }

void LotBindVController::btnSendCodeClicked()
{
    // The button is blocked only when a request really went out. If none did, no callback would
    // come to enable it again.
    if (OLBindRequestCode(this, m_txtMobile->text(), OLAsyncCallback(this, &LotBindVController::cbSendCodeback)))
        m_btnVerCode->setEnabled(false);
}

void LotBindVController::cbSendCodeback(const OLAsyncResult& result)
{
    if (!result.successed()) {
        // A failed request starts no countdown, so the button is given back here for another try.
        m_btnVerCode->setEnabled(true);
        OLBindErrorAlert(result.error());
        return;
    }
    OLBindShowAlert(this, kCodeSent);
    m_nTime = kLotteryCodeSeconds;
    // An earlier timer has to stop first, or two would count down the same number and halve the
    // wait.
    if (m_timerTiming)
        m_timerTiming->invalidate();
    m_timerTiming = NSTimer::scheduledTimerWithTimeInterval(1.0, this, [this](NSTimer*) { timerFireMethod(); }, true);
}

void LotBindVController::timerFireMethod()
{
    // The old value is tested and the new one shown. Starting from 60, the first tick shows 59,
    // the 59th shows 1, and the 60th finds 1 and ends the countdown.
    const int before = m_nTime--;
    if (before > 1) {
        // Written for the disabled state only, so the enabled button keeps its normal wording.
        m_btnVerCode->setTitle(QStringLiteral("%1秒").arg(m_nTime), UIControlStateDisabled);
        return;
    }
    m_btnVerCode->setTitle(QStringLiteral("获取验证码"), UIControlStateNormal);
    if (m_timerTiming)
        m_timerTiming->invalidate();
    // The null pointer is also the sign that no countdown runs; updateNumberTextField() reacts to
    // typing again from here on.
    m_timerTiming = nullptr;
    m_btnVerCode->setEnabled(true);
}

void LotBindVController::btnBindMoblieClicked()
{
    OLBindConfirm(this, m_txtMobile->text(), m_txtVerCode->text(), OLAsyncCallback(this, &LotBindVController::cbVerMobileback));
}

void LotBindVController::cbVerMobileback(const OLAsyncResult& result)
{
    if (!result.successed()) {
        OLBindHideWaiting(this);
        OLBindErrorAlert(result.error());
        return;
    }
    // The number is bound: the draw follows with the overlay still up.
    OLLoginManager* login = OLBindLoginManager();
    // Without a configuration the draw is still requested, with an empty lottery id.
    OLLotteryConfigPtr config = login ? login->getLotteryConfig() : nullptr;
    OLError error;
    // A draw that cannot be started is passed on as a failed result, so the overlay is removed and
    // the next screen chosen in one place.
    if (!login || !login->asyncLottery(config ? config->lotId() : QString(), OLAsyncCallback(this, &LotBindVController::cbLotteryOver), &error))
        cbLotteryOver(OLAsyncResult::failure(error));
}

void LotBindVController::cbLotteryOver(const OLAsyncResult& result)
{
    OLBindHideWaiting(this);
    // A failed draw counts as no prize: the number is bound already, and the consolation screen's button lets the
    // login finish (staying here would leave the login waiting with nothing left to do).
    const OLRewardPtr reward = result.successed() ? result.result().value<OLRewardPtr>() : nullptr;
    // A successful draw that carries no reward also leads to the consolation screen.
    push(reward ? QStringLiteral("LotSuccess") : QStringLiteral("LotFailed"), reward);
}

void LotBindVController::push(const QString& scene, const OLRewardPtr& reward)
{
    UIViewController* next = OLBindSceneFrom(this, scene);
    // The reward must be set before the push, because the result screen reads it when its view
    // loads. The cast also copes with a scene that could not be made.
    if (auto* result = qobject_cast<LotResultVController*>(next))
        result->setReward(reward);
    if (next && navigationController())
        navigationController()->pushViewController(next, true);
}

// ---------------------------------------------------------------------------------------------------------
// Prize and consolation

void LotResultVController::viewDidLoad()
{
    setTitle(m_hit ? QStringLiteral("恭喜中奖") : QStringLiteral("抽奖结果"));
    navigationItem()->setHidesBackButton(true);
    UIView* root = view();
    root->setBackgroundColor(OLPalette::warmBackground());
    const CGFloat w = OLBindContentWidth(this);
    CGFloat y = 24;
    m_lbTitle = OLBindLabel(root, CGRect(kMargin, y, w, 30), m_hit ? QStringLiteral("恭喜您中奖了") : QStringLiteral("很遗憾，没有中奖"), 18, orange());
    m_lbTitle->setTextAlignment(NSTextAlignmentCenter);
    y += 40;
    // The prize picture exists only on a hit and the second title only on a miss. Code that
    // touches either has to test m_hit first, as RefreshData() does.
    if (m_hit) {
        m_imgReward = pictureView(root, CGRect(kMargin, y, w, 140), QStringLiteral("lottery_reward"));
        y += 150;
    } else {
        m_lbTitle2 = OLBindLabel(root, CGRect(kMargin, y, w, 24), QStringLiteral("下次好运"), 15);
        m_lbTitle2->setTextAlignment(NSTextAlignmentCenter);
        y += 40;
    }
    m_bindButton = OLBindMainButton(root, CGRect(kMargin, y, w, kButtonHeight), QStringLiteral("进入托维玛"));
    m_bindButton->addTarget(this, &LotResultVController::btnRecomend, UIControlEventTouchUpInside);
    y += kButtonHeight + 30;
    m_lbADTitle = OLBindLabel(root, CGRect(kMargin, y, w, 24), QString(), 14);
    y += 28;
    m_lbADImage = pictureView(root, CGRect(kMargin, y, w, 80), QStringLiteral("lottery_ad"));
    RefreshData();
}

void LotResultVController::RefreshData()
{
    OLLoginManager* login = OLBindLoginManager();
    OLLotteryConfigPtr config = login ? login->getLotteryConfig() : nullptr;
    // The prize picture depends on the reward alone, so it is loaded even when there is no
    // configuration.
    if (m_hit && m_reward)
        OLLoadWebImage(m_imgReward, m_reward->pic());
    if (!config)
        return;
    if (m_hit) {
        // A hit without a reward fills the mark with an empty title, so the raw mark does not
        // show.
        m_lbTitle->setText(OLLotteryHitText(config->lotteryHitWord1(), m_reward ? m_reward->title() : QString()));
    } else {
        m_lbTitle->setText(config->lotteryMissWord1());
        m_lbTitle2->setText(config->lotteryMissWord2());
    }
    m_lbADTitle->setText(config->adTitle());
    OLLoadWebImage(m_lbADImage, config->adImg());
}

void LotResultVController::btnRecomend()
{
    // Disabled before the login goes on, so a second tap cannot resume it twice.
    m_bindButton->setEnabled(false);
    continueLogin();
}
