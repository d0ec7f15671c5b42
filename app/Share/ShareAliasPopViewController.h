#pragma once
// The alias popup (scene "aliasPop" of "Share"): a small form over a dimmed backdrop in which the user sets or
// changes the alias that anonymous posts and comments may appear under (at most 5 characters). The application
// delegate opens it over the caller (showShareAliasPop) with two blocks; OK hides it and saves the alias with the
// account manager, then tells blockFinished, or blockFailed with the service's message; cancel only hides it.
#include "OLModelRefs.h"
#include "uikit/UIKit.h"

#include <QPointer>

class ShareAliasPopViewController : public UIViewController, public UITextFieldDelegate {
    Q_OBJECT
    Q_PROPERTY(OLTextBlock blockFinished READ blockFinished WRITE setBlockFinished)
    Q_PROPERTY(OLTextBlock blockFailed READ blockFailed WRITE setBlockFailed)
public:
    static constexpr int kAliasLimit = 5;

    ~ShareAliasPopViewController() override;
    OLTextBlock blockFinished() const { return m_finished; }
    void setBlockFinished(const OLTextBlock& b) { m_finished = b; }
    OLTextBlock blockFailed() const { return m_failed; }
    void setBlockFailed(const OLTextBlock& b) { m_failed = b; }
    UIViewController* showParent() const { return m_showParent.data(); }
    void setShowParent(UIViewController* parent);

    UIView* viewBG = nullptr;
    UIView* viewForm = nullptr;
    UITextField* textFieldAlias = nullptr;
    UIButton* btnOK = nullptr;
    UIButton* btnCancel = nullptr;

    void btnOKClicked();
    void btnCancelClicked();
    // The field's editing-changed action: a committed text of 6 or more characters (every "?" dropped) is cut to
    // its first 5; nothing changes while an input method composes.
    void limitLength();
    void Show();
    void Hide();
    bool IsShow() const;

protected:
    void loadView() override;
    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<UIViewController> m_showParent;
    OLTextBlock m_finished;
    OLTextBlock m_failed;
    bool m_composing = false;
};
