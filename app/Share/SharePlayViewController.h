#pragma once
// SharePlayViewController: a share's first picture on black. A picture share is shown at its own shape, at most
// 300 points on its longer side and centred; any other share keeps the scene's picture frame. A video share gets
// the play button over its picture, which opens its movie in the player, and "转发" in the bar, which opens the
// timeline posting screen to forward it. A share without pictures shows nothing.
#include "Common/BaseViewController.h"
#include "OLModelRefs.h"

class SharePlayViewController : public BaseUIViewController {
    Q_OBJECT
public:
    // The scene "SharePlayView" of the share storyboard.
    static SharePlayViewController* controllerFromStoryboard();
    explicit SharePlayViewController(QObject* parent = nullptr);

    OLSharePtr share() const { return m_share; }
    void setShare(const OLSharePtr& share) { m_share = share; }

    void viewDidLoad() override;
    // The root lays its pieces out again on every change of its size.
    void loadView() override;
    void viewWillLayoutSubviews() override;
    void updatePictureUI();
    // Where the picture goes: a picture share (type 2) of W x H pixels at its own shape inside VIEW, anything
    // else (and sizes below one point) at SCENE.
    static CGRect pictureFrame(int type, int w, int h, CGSize view, const CGRect& scene);

    UIImageView* imagePreview() const { return m_imagePreview; }
    // Null unless the share is a video share with a picture.
    UIButton* playButton() const { return m_playButton; }

private:
    void playVideo();
    void forwardVideo();

    OLSharePtr m_share;
    UIImageView* m_imagePreview = nullptr;
    UIButton* m_playButton = nullptr;
};
