#pragma once
// The send-flowers panel ("SenfFlower" of "ChildrenPresentation"): flowers to a contest entry, paid with member
// points (OLBabyShareManger::kFlowerPoints each). It covers the whole window as a child of the calling screen and
// closes by removing itself. The count starts at 1; minus and plus keep it at 1 or more. "送出" sends the count
// when the points allow it ("您当前的积分最多能送出%d朵鲜花" otherwise, the panel stays); a count below 1 is refused
// the same way, never sent. The send closes the panel: success toasts "鲜花发送成功" on the calling screen and hands
// sendBlock the news; a failure toasts the error's own text. The panel holds the entry itself, so an entry the
// lists drop while the send is under way still gets its flowers.
#include "Manager/Model/OLShare.h"
#include "OLModelRefs.h"
#include "uikit/UIKit.h"

class OLAsyncResult;

class SendFlowerViewController : public UIViewController {
    Q_OBJECT
    Q_PROPERTY(OLSharePtr share READ share WRITE setShare)
    Q_PROPERTY(OLBlock sendBlock READ sendBlock WRITE setSendBlock)
public:
    SendFlowerViewController() = default;
    void loadView() override;
    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;

    const OLSharePtr& share() const { return m_share; }
    void setShare(const OLSharePtr& share) { m_share = share; }
    const OLBlock& sendBlock() const { return m_sendBlock; }
    void setSendBlock(const OLBlock& block) { m_sendBlock = block; }

    // How many flowers SCORE points pay for.
    static qint64 allowance(qint64 score);
    // The count as the field holds it: its leading integer, 0 for none.
    int count() const;

    UILabel* creditLabel() const { return m_lblCredit; }
    UITextField* countsField() const { return m_txtCounts; }
    UIButton* addButton() const { return m_btnAdd; }
    UIButton* subtractButton() const { return m_btnSubtract; }
    UIButton* sendButton() const { return m_btnSend; }
    UIButton* cancelButton() const { return m_btnCancel; }

    void btnAddClicked();
    void btnSubtractClicked();
    void btnCancelClicked();
    void btnSendClicked();

private:
    void close();
    void sent(int count, const OLAsyncResult& result);

    OLSharePtr m_share;
    OLBlock m_sendBlock;
    UIView* m_viewContainer = nullptr;
    UILabel* m_title = nullptr;
    UILabel* m_lblCredit = nullptr;
    UITextField* m_txtCounts = nullptr;
    UIButton* m_btnAdd = nullptr;
    UIButton* m_btnSubtract = nullptr;
    UIButton* m_btnSend = nullptr;
    UIButton* m_btnCancel = nullptr;
};
