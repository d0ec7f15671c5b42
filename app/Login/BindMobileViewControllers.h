#pragma once
// The bind-mobile step of a first WeChat login ("FirstNavigation" of the login storyboard): the lottery start
// screen, its bind screen, the prize or consolation screen, and the plain bind screen. Every path ends in the login
// manager's continueLoginAfterBindMobile; a failed draw after a confirmed binding shows the consolation screen, so
// the login can always finish.
#include "Base/OLAsyncCallback.h"
#include "Common/BaseViewController.h"
#include "Login/OLInputFilters.h"
#include "Login/RegisterCommon.h"
#include "Manager/Model/OLLoginRecords.h"

class WXBindPhoneVController : public UIViewController {
    Q_OBJECT
public:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void btnSendCodeClicked();
    void cbSendCodeback(const OLAsyncResult& result);
    void btnBindMoblieClicked();
    void cbVerMobileback(const OLAsyncResult& result);

    UITextField* txtMobile() const { return m_txtMobile; }
    UITextField* txtVerCode() const { return m_txtVerCode; }
    UIButton* bindButton() const { return m_bindButton; }
    UIButton* sendCodeButton() const { return m_sendCode; }

private:
    UITextField* m_txtMobile = nullptr;
    UITextField* m_txtVerCode = nullptr;
    UIButton* m_bindButton = nullptr;
    UIButton* m_sendCode = nullptr;
    UIImageView* m_img1 = nullptr;
    UIImageView* m_img2 = nullptr;
    UILabel* m_lbDesc = nullptr;
};

class LotStartVController : public UIViewController {
    Q_OBJECT
public:
    void viewDidLoad() override;
    void cbGetConfig(const OLAsyncResult& result);
    void RefreshData();
    void btnRecomend();
    // Binding without the draw: the plain bind screen.
    void btnScanClicked();

    OLLotteryConfigPtr lotConfig() const { return m_lotConfig; }
    UILabel* lbTitle() const { return m_lbTitle; }
    UILabel* lbnum(int i) const { return m_lbnum[i - 1]; }
    UIImageView* imgRewardWeb() const { return m_imgRewardWeb; }
    UIButton* btnRecomendButton() const { return m_btnRecomend; }
    UIButton* btnScan() const { return m_btnScan; }

private:
    OLLotteryConfigPtr m_lotConfig;
    UILabel* m_lbTitle = nullptr;
    UIImageView* m_imgReward[3] = {};
    UIImageView* m_imgRewardWeb = nullptr;
    UILabel* m_lbnum[5] = {};
    UIButton* m_btnRecomend = nullptr;
    UIButton* m_btnScan = nullptr;
};

class LotBindVController : public UIViewController {
    Q_OBJECT
public:
    void viewDidLoad() override;
    void RefreshData();
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewsTapped();
    void updateNumberTextField();
    void updateVercodeTextField();
    void btnSendCodeClicked();
    void cbSendCodeback(const OLAsyncResult& result);
    void timerFireMethod();
    void btnBindMoblieClicked();
    void cbVerMobileback(const OLAsyncResult& result);
    void cbLotteryOver(const OLAsyncResult& result);

    int nTime() const { return m_nTime; }
    UITextField* txtMobile() const { return m_txtMobile; }
    UITextField* txtVerCode() const { return m_txtVerCode; }
    UIButton* btnVerCode() const { return m_btnVerCode; }
    UIButton* bindButton() const { return m_bindButton; }
    UILabel* lbTitle() const { return m_lbTitle; }

private:
    void push(const QString& scene, const OLRewardPtr& reward);
    int m_nTime = 0;
    QPointer<NSTimer> m_timerTiming;
    UILabel* m_lbTitle = nullptr;
    UIImageView* m_imgPhone = nullptr;
    UITextField* m_txtMobile = nullptr;
    UITextField* m_txtVerCode = nullptr;
    UIButton* m_btnVerCode = nullptr;
    UIButton* m_bindButton = nullptr;
    UILabel* m_lbADTitle = nullptr;
    UIImageView* m_lbADImage = nullptr;
};

// The prize screen (a reward) and the consolation screen (none); their button lets the login continue.
class LotResultVController : public UIViewController {
    Q_OBJECT
public:
    explicit LotResultVController(bool hit) : m_hit(hit) {}
    bool isHit() const { return m_hit; }
    OLRewardPtr reward() const { return m_reward; }
    void setReward(const OLRewardPtr& r) { m_reward = r; }
    void viewDidLoad() override;
    void RefreshData();
    void btnRecomend();

    UILabel* lbTitle() const { return m_lbTitle; }
    UILabel* lbTitle2() const { return m_lbTitle2; }
    UIButton* bindButton() const { return m_bindButton; }

private:
    bool m_hit;
    OLRewardPtr m_reward;
    UILabel* m_lbTitle = nullptr;
    UILabel* m_lbTitle2 = nullptr;
    UIImageView* m_imgReward = nullptr;
    UIButton* m_bindButton = nullptr;
    UILabel* m_lbADTitle = nullptr;
    UIImageView* m_lbADImage = nullptr;
};

class LotSuccessVController : public LotResultVController {
    Q_OBJECT
public:
    LotSuccessVController() : LotResultVController(true) {}
};

class LotFailedVController : public LotResultVController {
    Q_OBJECT
public:
    LotFailedVController() : LotResultVController(false) {}
};

// The digits of COUNT shown by the start screen's five labels: units first, then tens... ten-thousands.
QList<int> OLLotteryDigits(qint64 count);
// The prize text: the first "###title###" of TEXT replaced by TITLE (an absent title counts as empty).
QString OLLotteryHitText(const QString& text, const QString& title);
// Shows the picture at ADDRESS in VIEW once it has loaded (nothing when it does not load).
void OLLoadWebImage(UIImageView* view, const QString& address);
