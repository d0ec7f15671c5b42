/*
 * Shows the first picture of a share and, for a video, the controls to play and forward it.
 * viewDidLoad builds the preview and hands over to updatePictureUI, which picks the image source,
 * adds the video controls and asks for a layout. Each layout pass works out the picture's frame
 * again from the share and the view's size, then centres the play button on it.
 */
#include "Share/SharePlayViewController.h"

#include "Common/UIImageView+Indicator.h"
#include "Manager/Model/OLShare.h"
#include "OrvaleFaceAppDelegate.h"
#include "Share/ShareStyle.h"
#include "uikit/UILayoutView.h"
#include "Share/VideoPlayerViewController.h"

#include <cmath>

namespace {
constexpr int kTypePicture = 2;
constexpr int kTypeVideo = 3;

bool isWebAddress(const QString& p) { return p.startsWith(QLatin1String("http:")) || p.startsWith(QLatin1String("https:")); }
} // namespace

SharePlayViewController* SharePlayViewController::controllerFromStoryboard()
{
    OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared();
    UIStoryboardPtr story = app ? app->shareStory() : UIStoryboard::storyboardWithName(QStringLiteral("Share"));
    UIViewController* vc = story ? story->instantiateViewControllerWithIdentifier(QStringLiteral("SharePlayView")) : nullptr;
    if (auto* screen = qobject_cast<SharePlayViewController*>(vc))
        return screen;
    // A scene of another class is of no use here, so it is deleted and a plain instance takes its
    // place; the caller never gets null.
    delete vc;
    return new SharePlayViewController;
}

SharePlayViewController::SharePlayViewController(QObject* parent) : BaseUIViewController(parent) {}

CGRect SharePlayViewController::pictureFrame(int type, int w, int h, CGSize view, const CGRect& scene)
{
    // A picture without a size (or one the service sent as 0) has no shape to keep.
    if (type != kTypePicture || w < 1 || h < 1)
        return scene;
    // With a limit of 300, 1200 x 800 has ratio 1.5 and becomes 300 x 200, while 400 x 800 skips
    // the width step and becomes 150 x 300. A picture of 100 x 50 is within the limit and is not
    // enlarged.
    const double ratio = double(w) / double(h);
    double fw = w;
    double fh = h;
    if (ratio > 1) {
        fw = std::min<double>(fw, ShareStyle::kSharePlayMaxSide);
        fh = std::trunc(fw / ratio);
    }
    if (fh > ShareStyle::kSharePlayMaxSide) {
        fh = ShareStyle::kSharePlayMaxSide;
        fw = std::trunc(ratio * ShareStyle::kSharePlayMaxSide);
    }
    // Truncation can flatten a very long strip to nothing: 3000 x 1 gives a height of 0.1, cut to
    // 0, and falls back to the scene's frame.
    if (fw < 1 || fh < 1)
        return scene;
    return CGRectMake(std::trunc((view.width() - fw) / 2), std::trunc((view.height() - fh) / 2), fw, fh);
}

void SharePlayViewController::loadView() { setView(new UILayoutView([this] { viewWillLayoutSubviews(); })); }

void SharePlayViewController::viewDidLoad()
{
    BaseUIViewController::viewDidLoad();
    initBackButton(this);
    view()->setBackgroundColor(ShareStyle::sharePlayBackground());
    m_imagePreview = new UIImageView;
    m_imagePreview->setContentMode(UIViewContentModeScaleAspectFit);
    view()->addSubview(m_imagePreview);
    updatePictureUI();
}

// setShare only stores the share, so one set after loading appears when this is called again. It
// needs the preview that viewDidLoad creates.
void SharePlayViewController::updatePictureUI()
{
    if (!m_share || m_share->pictures().isEmpty())
        return;
    const QString first = m_share->pictures().first();
    if (isWebAddress(first))
        setImageWithURL(m_imagePreview, QUrl(first), UIActivityIndicatorViewStyleGray);
    else
        m_imagePreview->setImage(UIImage::imageWithContentsOfFile(first));
    // The check for an existing button keeps a repeated call from adding a second one.
    if (m_share->type() == kTypeVideo && !m_playButton) {
        m_playButton = new UIButton;
        m_playButton->setObjectName(QStringLiteral("sharePlayVideo"));
        m_playButton->setImage(UIImage::imageNamed(QStringLiteral("video_icon")), UIControlStateNormal);
        m_playButton->addTarget(this, &SharePlayViewController::playVideo, UIControlEventTouchUpInside);
        view()->addSubview(m_playButton);
        navigationItem()->setRightBarButtonItem(new UIBarButtonItem(QStringLiteral("转发"), UIBarButtonItemStylePlain, this,
                                                                    [this](UIBarButtonItem*) { forwardVideo(); }));
    }
    viewWillLayoutSubviews();
}

// The picture's place follows the view's size: the scene's square, or the picture share's own shape in it.
void SharePlayViewController::viewWillLayoutSubviews()
{
    // The root view's layout callback is in place from loadView on, before the preview exists.
    if (!m_imagePreview)
        return;
    const CGSize size = view()->bounds().size();
    const CGRect scene = ShareStyle::sharePlayPictureFrame(size);
    m_imagePreview->setFrame(m_share && !m_share->pictures().isEmpty()
                                 ? pictureFrame(m_share->type(), m_share->horizontalPixel(), m_share->verticalPixel(), size, scene)
                                 : scene);
    if (!m_playButton)
        return;
    const CGFloat side = ShareStyle::kSharePlayButtonSide;
    const CGPoint c = m_imagePreview->center();
    m_playButton->setFrame(CGRectMake(c.x() - side / 2, c.y() - side / 2, side, side));
}

// The share is read at the tap, so the movie is that of the share held then.
void SharePlayViewController::playVideo()
{
    if (!m_share || m_share->videoUrl().isEmpty() || !navigationController())
        return;
    navigationController()->pushViewController(new VideoPlayerViewController(VideoPlayerViewController::urlOfShareVideo(m_share->videoUrl())), true);
}

void SharePlayViewController::forwardVideo()
{
    if (OrvaleFaceAppDelegate* nav = OrvaleFaceAppDelegate::shared())
        nav->showDynamicText(this, QString(), m_share);
}
