#pragma once
// DynamicInputViewController: the timeline's comment input bar. The timeline shows it for a comment on a post or an
// answer to a comment, with a starting text and the items of the action that asked for it; the bar then rides on
// the keyboard (it follows the keyboard's notices: up when the keyboard comes, along when its height changes, down
// when it goes), and on send hands the typed text and the kept items to its delegate.
//
// Its view sits in the opener's input container (the container's superview is the "parent"); the bar moves the
// container. States: hidden (0) -> moving up (2) on the keyboard's will-show -> shown (1) when the move ends ->
// moving down (3) on will-hide, a resign or a send -> hidden (0) when that move ends. A will-show during the move
// down starts the move up again, a will-hide during the move up the move down.
#include "Dynamic/ui/WeiboContent.h"
#include "uikit/UIKit.h"

class DynamicInputViewDelegate {
public:
    virtual ~DynamicInputViewDelegate() = default;
    virtual void sendMessage(const QString& text, const ObjDataList& params) = 0;
};

class DynamicInputViewController : public UIViewController, public UITextViewDelegate {
    Q_OBJECT
public:
    enum Status { kHidden = 0, kShown = 1, kMovingUp = 2, kMovingDown = 3 };

    explicit DynamicInputViewController(QObject* parent = nullptr);
    ~DynamicInputViewController() override;

    void setDelegate(DynamicInputViewDelegate* delegate) { m_delegate = delegate; }
    DynamicInputViewDelegate* delegate() const { return m_delegate; }

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    // Shows the bar with TEXT (empty when null) and keeps ITEMS; the text view takes the focus, which brings the
    // keyboard. Shown again while up, only the text and the items change.
    void showInputViewWithContent(const QString& text, const ObjDataList& items);
    // Without animation: hidden at once; with it: the move down.
    void hideInputViewHasAnimate(bool animate);
    // Takes the focus from the text view, then moves down.
    void resignInputView();
    void showInputView();
    void hideInputView();
    void changeInputView();
    void btnSendClicked();

    void keyboardWillShow(const NSNotification& n);
    void keyboardWillHide(const NSNotification& n);
    void keyboardDidChange(const NSNotification& n);

    int status() const { return m_status; }
    int keyboardHeight() const { return m_keyboardHeight; }
    ObjDataList params() const { return m_params; }
    UIView* containerView() const;
    UIView* parentView() const;

    UITextView* textViewContent = nullptr;
    UIButton* btnSend = nullptr;

private:
    void placeContainer(CGFloat top, CGFloat height);

    DynamicInputViewDelegate* m_delegate = nullptr;
    ObjDataList m_params;
    int m_keyboardHeight;
    int m_status = kHidden;
    double m_animateDuration;
    int m_animationCurveShow;
    int m_animationCurveHide;
};
