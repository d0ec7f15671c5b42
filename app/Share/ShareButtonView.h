#pragma once
// ShareButtonView: a small floating button that unfolds to the left into a row of new-share buttons (video,
// picture, photo and, when showTextButton, text) over a dimmed screen and tells its delegate which one was tapped.
// A tap on the dimmed screen or on the dimmed navigation bar, or a choice, folds it again. A photo-only panel
// unfolds into the photo button alone.
#include "uikit/UIKit.h"

#include <QPointer>

class ShareButtonViewDelegate {
public:
    virtual ~ShareButtonViewDelegate() = default;
    virtual void doNewPicture() {}
    virtual void doNewPhoto() {}
    virtual void doNewVideo() {}
    virtual void doNewText() {}
};

class ShareButtonView : public UIView {
    Q_OBJECT
public:
    static constexpr CGFloat kSide = 40;

    explicit ShareButtonView(const CGRect& frame = CGRectZero);

    bool showTextButton() const { return m_showTextButton; }
    void setShowTextButton(bool show) { m_showTextButton = show; }
    // Unfolds into the photo button alone (a contest album takes one photo).
    bool photoOnly() const { return m_photoOnly; }
    void setPhotoOnly(bool v) { m_photoOnly = v; }
    ShareButtonViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(ShareButtonViewDelegate* d) { m_delegate = d; }
    bool isFolded() const { return m_newStatus; }
    int mediaType = 0; // carried, not used

    UIButton* btnTakePhotoShare = nullptr;
    UIButton* btnNewImageShare = nullptr;
    UIButton* btnNewVideoShare = nullptr;
    UIButton* btnNewShare = nullptr;
    UIButton* btnNewText = nullptr;
    UIView* maskView() const { return m_maskView; }
    UIView* navigationMaskView() const { return m_navigationMaskView; }

    void btnNewShareClicked();
    void startNewShare();
    void cancelNewShare();

private:
    void initButtons();
    void showMaskView();
    void hideMaskView();
    void choose(const char* event, void (ShareButtonViewDelegate::*choice)());

    CGRect m_orginRect = CGRectZero;
    bool m_newStatus = true;
    bool m_showTextButton = true;
    bool m_photoOnly = false;
    QPointer<UIView> m_maskView;
    QPointer<UIView> m_navigationMaskView;
    ShareButtonViewDelegate* m_delegate = nullptr;
};
