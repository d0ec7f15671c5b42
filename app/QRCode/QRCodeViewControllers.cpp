/*
 * Shows the user's own code and reads other people's through the camera. A scanner builds its
 * views, frames them and starts the camera while loading; appearing then fits them to the final
 * size and starts the line. Each delivery from the output passes through the base class, which
 * drops it unless m_scanning is set, and otherwise stops the camera and hands the text to the
 * subclass's codeRead. The sign-in scanner passes it to a block and can be held back by the help
 * page, while the television scanner pops itself and tells a delegate.
 */
#include "QRCodeViewControllers.h"

#include "Common/OLStyle.h"
#include "QRCode/QRCodeStyle.h"
#include "Utils/OLAnalytics.h"
#include "Utils/OLAppInfo.h"
#include "Utils/OLLibUtils.h"
#include "Utils/OLUserDefaults.h"
#include "qr/QRCodeGenerator.h"
#include "uikit/UIWebImage.h"

namespace {

const char* const kScanAnimationKey = "scanAnimation";
constexpr int kScanLineMs = 2000;
// Practically endless: 2000 ms times 1000000 loops is 2000000000 ms, about 23 days, and still fits
// the 32-bit int in which Qt counts an animation's total duration.
constexpr int kScanLineRepeats = 1000000;

UIView* maskView(UIView* parent)
{
    auto* v = new UIView;
    v->setBackgroundColor(OLPalette::dimming());
    parent->addSubview(v);
    return v;
}

} // namespace

QString OLFriendCodeAddress() { return OLAppInfo::stringValue(QStringLiteral("webServerAddress")); }

// --- the own code

void MyQRCodeViewController::viewDidLoad()
{
    BaseUIViewController::viewDidLoad();
    setTitle(QStringLiteral("我的二维码"));
    initBackButton(this);
    UIView* root = view();
    root->setBackgroundColor(OLPalette::groupedBackground());
    // A view without a size yet is laid out for 320 points: the card is then 280 x 360, the code
    // 240 x 240 at y 80 inside it, and the hint starts at y 396.
    const CGFloat w = root->bounds().width() > 0 ? root->bounds().width() : 320;
    auto* card = new UIView(CGRect(20, 24, w - 40, w + 40));
    card->setBackgroundColor(OLPalette::background());
    card->layer()->setCornerRadius(OLSpacing::kCorner);
    root->addSubview(card);
    m_imgPortrait = new UIImageView(CGRect(16, 16, 48, 48));
    m_imgPortrait->layer()->setCornerRadius(QRCodeStyle::kPortraitCorner);
    m_imgPortrait->layer()->setMasksToBounds(true);
    card->addSubview(m_imgPortrait);
    m_lblName = new UILabel(CGRect(76, 28, card->bounds().width() - 92, 24));
    m_lblName->setFont(OLType::bold(OLType::kHeadline));
    m_lblName->setTextColor(OLPalette::textPrimary());
    card->addSubview(m_lblName);
    const CGFloat side = card->bounds().width() - 40;
    m_imgQRCode = new UIImageView(CGRect(20, 80, side, side));
    card->addSubview(m_imgQRCode);
    auto* hint = new UILabel(CGRect(0, card->frame().bottom() + 12, w, 20));
    hint->setText(QStringLiteral("扫一扫上面的二维码，加我为联系人"));
    hint->setFont(OLType::font(OLType::kFootnote));
    hint->setTextColor(OLPalette::textPlaceholder());
    hint->setTextAlignment(NSTextAlignmentCenter);
    root->addSubview(hint);

    // The portrait joins the code once it has loaded; without it the code stays plain.
    QPointer<MyQRCodeViewController> self(this);
    // The address is read only here, so it must be set before the view loads. The load may finish
    // after the page is gone, hence the guarded pointer instead of a bare this.
    loadImageWithURL(m_imgPortrait, QUrl(m_portraitURL), UIImage(), 0, nullptr,
                     [self](const UIImage& image, const QString& error, UIImageCacheType) {
                         if (!self || !error.isEmpty() || image.isNull())
                             return;
                         self->m_portraitCache = image;
                         self->refreshQRCode(image);
                     });
}

void MyQRCodeViewController::viewWillAppear(bool)
{
    // Name and user ID are taken at each appearance, so values set after loading still show. The
    // cached portrait is empty until the load succeeds, which gives a plain code.
    m_lblName->setText(m_name);
    refreshQRCode(m_portraitCache);
}

QString MyQRCodeViewController::getQRCodeString() const { return OLLibUtils::friendQRCode(OLFriendCodeAddress(), m_userID); }

// Draws the code anew from the current user ID at the image view's width. The centre image is not
// stored: a picture passed in from outside lasts until the next viewWillAppear, which draws with
// m_portraitCache again.
void MyQRCodeViewController::refreshQRCode(const UIImage& centre)
{
    m_imgQRCode->setImage(QRCodeGenerator::qrImageForString(getQRCodeString(), float(m_imgQRCode->bounds().width()), centre));
}

void MyQRCodeViewController::btnBackPressed()
{
    if (navigationController())
        navigationController()->popViewControllerAnimated(true);
}

// --- both scanners

QRScannerBase::~QRScannerBase()
{
    // The output has this object as its delegate and the preview was given a plain pointer to the
    // session, so the session is stopped while the members still exist. It is null if the view
    // never loaded.
    if (m_session)
        m_session->stopRunning();
}

// Creates the views without frames; updateCornerLocation must follow. The line is a child of the
// scan window, which clips it, and the title is a child of the bottom mask, so both are placed in
// their parent's coordinates.
void QRScannerBase::buildScannerViews()
{
    UIView* root = view();
    root->setBackgroundColor(QRCodeStyle::scannerBackground());
    m_viewTop = maskView(root);
    m_viewLeft = maskView(root);
    m_viewRight = maskView(root);
    m_viewBottom = maskView(root);
    m_viewLook = new UIView;
    m_viewLook->setBackgroundColor(OLPalette::clear());
    m_viewLook->layer()->setBorderWidth(1);
    m_viewLook->layer()->setBorderColor(QRCodeStyle::scanWindowBorder());
    m_viewLook->layer()->setMasksToBounds(true);
    root->addSubview(m_viewLook);
    m_imgScanLine = new UIImageView(UIImage::imageNamed(QStringLiteral("qr_scan_line")));
    m_viewLook->addSubview(m_imgScanLine);
    m_lblTitle = new UILabel;
    m_lblTitle->setTextColor(OLPalette::onAccent());
    m_lblTitle->setFont(QRCodeStyle::scannerTitleFont());
    m_lblTitle->setTextAlignment(NSTextAlignmentCenter);
    m_viewBottom->addSubview(m_lblTitle);
}

// Lays the four masks around a square window. A 400 x 800 view gives top 120, side 247.2 and
// margins of 76.4 left and right. It needs the views from buildScannerViews and has to run again
// when the view's size changes.
void QRScannerBase::updateCornerLocation()
{
    const CGRect b = view()->bounds();
    const double W = b.width(), H = b.height();
    const double top = H * 0.15, side = W * 0.618, margin = (W - side) / 2;
    m_viewTop->setFrame(CGRect(0, 0, W, top));
    m_viewLeft->setFrame(CGRect(0, top, margin, side));
    m_viewRight->setFrame(CGRect(margin + side, top, margin, side));
    m_viewBottom->setFrame(CGRect(0, top + side, W, H - side));
    m_viewLook->setFrame(CGRect(margin, top, side, side));
    m_imgScanLine->setFrame(CGRect(0, 0, side, 5));
    m_lblTitle->setFrame(CGRect(0, 24, W, 24));
}

void QRScannerBase::startCamera()
{
    m_device = AVCaptureDevice::defaultDeviceWithMediaType(AVMediaTypeVideo);
    QString error;
    m_input = AVCaptureDeviceInput::deviceInputWithDevice(m_device, &error);
    m_output = std::make_shared<AVCaptureMetadataOutput>();
    m_output->setMetadataObjectsDelegate(this);
    m_session = std::make_unique<AVCaptureSession>();
    m_session->setSessionPreset(QString::fromLatin1(AVCaptureSessionPresetHigh));
    // Without a camera (or access to it) nothing is added: the preview stays dark and no code is read.
    if (m_input && m_session->canAddInput(m_input))
        m_session->addInput(m_input);
    if (m_session->canAddOutput(m_output))
        m_session->addOutput(m_output);
    // Set after the output has joined the session, because in AVFoundation the types an output
    // offers depend on the session it belongs to.
    m_output->setMetadataObjectTypes({QString::fromLatin1(AVMetadataObjectTypeQRCode)});
    m_preview = new AVCaptureVideoPreviewLayer(m_session.get());
    m_preview->setVideoGravity(QString::fromLatin1(AVLayerVideoGravityResizeAspectFill));
    m_preview->setFrame(view()->bounds());
    // Index 0 puts the picture behind the masks, the scan window and the title, which were added
    // earlier.
    view()->insertSubviewAtIndex(m_preview, 0);
    m_session->startRunning();
}

// The session is kept, not released, so that resumeScanning can start the same one again.
void QRScannerBase::stopCamera()
{
    if (m_session)
        m_session->stopRunning();
}

void QRScannerBase::startScanAnimation()
{
    // The flag makes a second call harmless: resuming and appearing can both ask for the line, and
    // two animations would move the same view.
    if (m_doScanAnimation)
        return;
    m_doScanAnimation = true;
    auto* animation = new QVariantAnimation(m_imgScanLine);
    animation->setObjectName(QString::fromLatin1(kScanAnimationKey));
    animation->setStartValue(0.0);
    // The travel is fixed when the animation starts, so the window must have its frame by then.
    animation->setEndValue(double(m_viewLook->bounds().height()));
    animation->setDuration(kScanLineMs);
    animation->setLoopCount(kScanLineRepeats);
    QPointer<UIImageView> line(m_imgScanLine);
    QObject::connect(animation, &QVariantAnimation::valueChanged, animation, [line](const QVariant& y) {
        if (line)
            line->setFrame(CGRect(CGPoint(0, y.toDouble()), line->frame().size()));
    });
    m_scanAnimation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void QRScannerBase::stopScanAnimation()
{
    m_doScanAnimation = false;
    for (QVariantAnimation* a : m_imgScanLine->findChildren<QVariantAnimation*>(QString(), Qt::FindDirectChildrenOnly))
        a->stop();
    // Stopping only schedules the deletion (DeleteWhenStopped uses deleteLater), so the pointer is
    // cleared by hand; otherwise scanAnimation() would still return the stopped animation until
    // the event loop runs.
    m_scanAnimation = nullptr;
}

void QRScannerBase::viewWillAppear(bool animated)
{
    BaseUIViewController::viewWillAppear(animated);
    // The view has its final size by now (a navigation stack sizes it after loading): the window follows it.
    if (m_preview && m_preview->frame() != view()->bounds()) {
        m_preview->setFrame(view()->bounds());
        updateCornerLocation();
    }
    // Both calls read the window's frame, so they come after the resizing above.
    startScanAnimation();
    updateRectOfInterest();
}

// Limits reading to the scan window. The vertical share goes into x and the horizontal into y: a
// 400 x 800 preview with its window at (76.4, 120) and side 247.2 gives x 0.15, y 0.191, width
// 0.309 and height 0.618. Empty frames are skipped, which also avoids a division by zero.
void QRScannerBase::updateRectOfInterest()
{
    const CGRect preview = m_preview ? m_preview->frame() : CGRect();
    const CGRect look = m_viewLook->frame();
    if (!preview.isEmpty() && !look.isEmpty()) {
        // The window in the output's rotated unit space.
        m_output->setRectOfInterest(QRectF((look.top() - preview.top()) / preview.height(), (look.left() - preview.left()) / preview.width(),
                                           look.height() / preview.height(), look.width() / preview.width()));
    }
}


void QRScannerBase::viewWillDisappear(bool animated)
{
    BaseUIViewController::viewWillDisappear(animated);
    stopCamera();
    stopScanAnimation();
}

void QRScannerBase::captureOutputDidOutputMetadataObjects(AVCaptureMetadataOutput*,
                                                          const QList<AVMetadataMachineReadableCodeObject>& objects)
{
    // Codes can arrive while the help page is open, since the camera keeps running behind it; they
    // are dropped here.
    if (!m_scanning)
        return;
    // Only the first code is read, and only once: the camera stops until the opener resumes it.
    const QString text = objects.isEmpty() ? QString() : objects.first().stringValue;
    m_session->stopRunning();
    stopScanAnimation();
    // Comes last because the receiver may call resumeScanning from within it, and the two stops
    // above would undo that if they followed.
    codeRead(text);
}

void QRScannerBase::resumeScanning()
{
    m_scanning = true;
    if (m_session)
        m_session->startRunning();
    startScanAnimation();
}

// --- the sign-in and contact scanner

void QRCodeViewController::viewDidLoad()
{
    BaseUIViewController::viewDidLoad();
    if (navigationController())
        navigationController()->setNavigationBarHidden(false);
    navigationItem()->setLeftBarButtonItem(new UIBarButtonItem(QStringLiteral("返回"), UIBarButtonItemStylePlain, this,
                                                               [this](UIBarButtonItem*) { btnBackClicked(); }));
    navigationItem()->setRightBarButtonItem(new UIBarButtonItem(QStringLiteral("帮助"), UIBarButtonItemStylePlain, this,
                                                                [this](UIBarButtonItem*) { btnTipPressed(); }));
    // The order matters: the views must exist before they are framed, and they must be in place
    // before startCamera slips the preview beneath them. Mode and title are read during loading,
    // so the opener sets them beforehand.
    buildScannerViews();
    m_doScanAnimation = false;
    m_scanning = false;
    if (!title().isEmpty())
        m_lblTitle->setText(title());
    updateCornerLocation();
    startCamera();
    // The help page comes first on the first use of each mode; codes wait until it is closed.
    const OLUserDefaults defaults = OLUserDefaults::standardUserDefaults();
    // Only modes 0 and 1 open the help page by themselves; with another mode scanning starts at
    // once and the page comes only through the help button.
    const bool firstUse = (m_mode == 0 && defaults.stringForKey(QString::fromLatin1(kOLScanHelpLoginKey)) != QStringLiteral("yes"))
                          || (m_mode == 1 && defaults.stringForKey(QString::fromLatin1(kOLScanHelpFriendKey)) != QStringLiteral("yes"));
    if (firstUse) {
        showQRHelpVC();
        // Leaves m_scanning false although the camera already runs; handleQRHelpBlock sets it when
        // the page is closed.
        return;
    }
    m_scanning = true;
}

// Leaves m_scanning set: the stopped camera is what holds back further codes until resumeScanning.
// Without a block the text is dropped.
void QRCodeViewController::codeRead(const QString& text)
{
    if (m_qrBlock)
        m_qrBlock(text);
}

void QRCodeViewController::btnBackClicked()
{
    // Leaving this way does not go through btnClosePressed, so "yes" is not stored and a first-use
    // help page appears again next time.
    if (m_qrHelpVC) {
        m_qrHelpVC->view()->removeFromSuperview();
        m_qrHelpVC->deleteLater();
        m_qrHelpVC = nullptr;
    }
    if (navigationController())
        navigationController()->popViewControllerAnimated(true);
}

void QRCodeViewController::btnTipPressed()
{
    m_scanning = false;
    showQRHelpVC();
}

void QRCodeViewController::showQRHelpVC()
{
    if (m_qrHelpVC)
        return;
    UIStoryboardPtr board = UIStoryboard::storyboardWithName(QStringLiteral("QRCode"));
    // Falls back to direct construction when the storyboard is not found or the scene yields no
    // QRHelpViewController.
    auto* help = board ? qobject_cast<QRHelpViewController*>(board->instantiateViewControllerWithIdentifier(QStringLiteral("QRHelpViewController")))
                       : nullptr;
    if (!help)
        help = new QRHelpViewController;
    help->setParent(this);
    // Must precede the first use of the page's view, because its viewDidLoad picks the picture by
    // mode.
    help->setMode(m_mode);
    QPointer<QRCodeViewController> self(this);
    help->setQrBlock([self] {
        if (self)
            self->handleQRHelpBlock();
    });
    m_qrHelpVC = help;
    const CGRect b = view()->bounds();
    // Starts 100 points below the bottom edge and slides up over the scanner: in a view 800 high,
    // y goes from 900 to 0 in 0.4 seconds.
    help->view()->setFrame(CGRect(0, b.height() + 100, b.width(), b.height()));
    // The page covers the scanner's view and follows its size (a scanner shown on a navigation stack gets its
    // smaller frame after it has loaded).
    help->view()->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    view()->addSubview(help->view());
    help->view()->raise();
    // The page can be closed or the scanner left before the animation ends, so the block checks
    // that the view still exists.
    QPointer<UIView> page(help->view());
    UIView::animateWithDuration(0.4, [page, b] {
        if (page)
            page->setFrame(CGRect(0, 0, b.width(), b.height()));
    });
}

void QRCodeViewController::handleQRHelpBlock()
{
    // Called from the help page's own btnClosePressed, which is still running, so the page is
    // deleted later and not on the spot. The cleared pointer lets showQRHelpVC build a new one.
    if (m_qrHelpVC)
        m_qrHelpVC->deleteLater();
    m_qrHelpVC = nullptr;
    m_scanning = true;
}

// --- the television scanner

void QRCodeTvmVController::viewDidLoad()
{
    BaseUIViewController::viewDidLoad();
    navigationItem()->setLeftBarButtonItem(new UIBarButtonItem(QStringLiteral("返回"), UIBarButtonItemStylePlain, this,
                                                               [this](UIBarButtonItem*) { btnBackClicked(); }));
    buildScannerViews();
    m_doScanAnimation = false;
    m_scanning = false;
    updateCornerLocation();
    startCamera();
    m_scanning = true;
}

void QRCodeTvmVController::viewWillAppear(bool animated)
{
    // The page name has to match the one in viewWillDisappear, so that begin and end form a pair.
    QRScannerBase::viewWillAppear(animated);
    OLAnalyticsBeginPage(QStringLiteral("P1029二维码扫描页面"));
}

void QRCodeTvmVController::viewWillDisappear(bool animated)
{
    QRScannerBase::viewWillDisappear(animated);
    OLAnalyticsEndPage(QStringLiteral("P1029二维码扫描页面"));
}

void QRCodeTvmVController::codeRead(const QString& text)
{
    // The flag stays off after a read, so a scanner that is kept hands on nothing more until
    // resumeScanning.
    m_scanning = false;
    // The scanner leaves the stack before its delegate hears of the text.
    QRCodeDelegate* delegate = m_delegate;
    // Popping may end this scanner's life, so the delegate was copied first. The text belongs to
    // the calling method's local variable and stays valid across the pop.
    if (navigationController())
        navigationController()->popViewControllerAnimated(false);
    if (delegate)
        delegate->QRCodeParsered(true, text);
}

void QRCodeTvmVController::btnBackClicked()
{
    if (navigationController())
        navigationController()->popViewControllerAnimated(true);
}

// --- the help page

void QRHelpViewController::viewDidLoad()
{
    BaseUIViewController::viewDidLoad();
    UIView* root = view();
    const CGRect area = root->bounds();
    root->setBackgroundColor(OLPalette::clear());
    // The panel starts 40 points down, and the clear strip above it lets the scanner show through.
    m_parentView = new UIView(CGRect(0, 40, area.width(), area.height() - 40));
    m_parentView->setBackgroundColor(OLPalette::background());
    root->addSubview(m_parentView);
    m_scrollView = new UIScrollView(CGRect(CGPointZero, m_parentView->bounds().size()));
    m_parentView->addSubview(m_scrollView);
    // The help fills the view it is shown in (under a navigation bar, in any window) to its bottom.
    m_parentView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    m_scrollView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    // Sits on the panel and not in the scroll view, added after it, so it stays on top and in
    // place while the help scrolls.
    m_btnClose = new UIButton(CGRect(area.width() - 44, 0, 44, 44));
    m_btnClose->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
    m_btnClose->setImage(UIImage::imageNamed(QStringLiteral("qr_help_close")), UIControlStateNormal);
    m_btnClose->addTarget(this, &QRHelpViewController::btnClosePressed, UIControlEventTouchUpInside);
    m_parentView->addSubview(m_btnClose);
    const UIImage picture = UIImage::imageNamed(m_mode == 1 ? QStringLiteral("QR_readme_friend") : QStringLiteral("QR_readme_login"));
    m_imgView = new UIImageView(picture);
    const CGFloat top = 30;
    // A missing picture is laid out as 280 x 400: in an area 400 wide it starts at x 60, and the
    // content is 400 + 2 * 30 = 460 high.
    const CGSize size = picture.isNull() ? CGSize(280, 400) : picture.size();
    m_imgView->setFrame(CGRect((area.width() - size.width()) / 2, top, size.width(), size.height()));
    m_imgView->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin);
    m_scrollView->addSubview(m_imgView);
    m_scrollView->setContentSize(CGSize(m_scrollView->bounds().width(), size.height() + 2 * top));
}

void QRHelpViewController::btnClosePressed()
{
    OLUserDefaults defaults = OLUserDefaults::standardUserDefaults();
    // Every mode but 0 shares the friend key, in the form the scanner's first-use check compares
    // with.
    defaults.setObject(QStringLiteral("yes"), QString::fromLatin1(m_mode != 0 ? kOLScanHelpFriendKey : kOLScanHelpLoginKey));
    defaults.synchronize();
    view()->removeFromSuperview();
    // The block comes last: the scanner's handler schedules this page for deletion and relies on
    // the view having been removed already.
    if (m_qrBlock)
        m_qrBlock();
}
