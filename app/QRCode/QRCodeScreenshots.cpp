/*
 * Puts the QR pages into the given window one after another and hands each state to the save
 * callback, adding up its successes. The code page is drawn with a bundled portrait instead of a
 * loaded one. The scanner runs twice over a scripted camera whose frame is painted here, and the
 * stored help flag steers the two passes: it is cleared before the first, and closing the help
 * page sets it for the second.
 */
#include "QRCodeScreenshots.h"

#include "QRCode/QRCodeViewControllers.h"
#include "Utils/OLLibUtils.h"
#include "Utils/OLUserDefaults.h"
#include "qr/QRCodeGenerator.h"

#include <QCoreApplication>
#include <QPainter>

namespace {

// What the camera sees: a table top with a printed code in the middle.
QImage cameraPicture(const QSize& size, const QString& text)
{
    QImage frame(size, QImage::Format_RGB32);
    QPainter p(&frame);
    QLinearGradient wood(0, 0, 0, size.height());
    wood.setColorAt(0, QColor(0x8A, 0x6A, 0x4F));
    wood.setColorAt(1, QColor(0x6E, 0x52, 0x3C));
    p.fillRect(frame.rect(), wood);
    const int side = int(size.width() * 0.7);
    // Centres the paper on the scan window that updateCornerLocation lays out (top at 0.15 of the
    // height, half a side being 0.309 of the width). A 400 x 800 frame gives side 280, left 60 and
    // top 103.
    const QRect paper((size.width() - side) / 2, int(size.height() * 0.15 + size.width() * 0.309 - side / 2.0), side, side);
    p.fillRect(paper.adjusted(-10, -10, 10, 10), QColor(0xFA, 0xFA, 0xF5));
    p.drawImage(paper.topLeft(), QRCodeGenerator::qrImageForString(text, float(side)).pixmap().toImage());
    return frame;
}

} // namespace

int OLRenderQRCodeScreenshots(UIWindow& window, const std::function<bool(UIView*, const QString& name)>& save)
{
    int count = 0;
    // The own code, with the portrait joined as it is once loaded.
    auto* page = new MyQRCodeViewController;
    page->setName(QStringLiteral("王秀英"));
    page->setUserID(QStringLiteral("100234"));
    window.setRootViewController(new UINavigationController(page));
    const UIImage portrait = UIImage::imageNamed(QStringLiteral("DefaultPortrait"));
    // The image view is null until viewDidLoad has run, so the page must be in the window before
    // this.
    page->imgPortrait()->setImage(portrait);
    page->refreshQRCode(portrait);
    count += save(&window, QStringLiteral("QRCode_mine"));

    // The scanner: first with its help page, then scanning, over a scripted camera.
    auto camera = std::make_shared<AVCaptureScriptedDevice>();
    // startCamera asks for the default device while the scanner loads, so the factory has to be in
    // place before a scanner is built.
    AVCaptureDevice::setDefaultDeviceFactory([camera] { return camera; });
    OLUserDefaults defaults = OLUserDefaults::standardUserDefaults();
    defaults.removeObjectForKey(QString::fromLatin1(kOLScanHelpLoginKey));
    const QString signIn = QStringLiteral("http://127.0.0.1:18080&passport:13900000009&t=1");
    for (const bool help : {true, false}) {
        auto* scanner = new QRCodeViewController;
        scanner->setTitle(QStringLiteral("扫码登录"));
        auto* nav = new UINavigationController(new UIViewController);
        window.setRootViewController(nav);
        nav->pushViewController(scanner, false);
        const CGSize shown = scanner->preview()->bounds().size();
        // The frame takes the preview's size, so the painted code falls inside the scan window.
        camera->pushFrame(cameraPicture(QSize(int(shown.width()), int(shown.height())), signIn));
        QCoreApplication::processEvents();
        count += save(&window, help ? QStringLiteral("QRCode_scannerHelp") : QStringLiteral("QRCode_scanner"));
        if (help && scanner->qrHelpVC())
            scanner->qrHelpVC()->btnClosePressed();
        scanner->stopCamera();
    }
    AVCaptureDevice::setDefaultDeviceFactory(nullptr);
    window.setRootViewController(nullptr);
    return count;
}
