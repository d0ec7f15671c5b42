// QR codes offscreen: the texts of the three kinds of code, the pictures of a code (geometry, the centre picture,
// the styled forms) read back through the scanner's reader, and the scanners driven by a scripted camera: the
// login screen filled from a held-up sign-in code, the help page of the first use, a rejected code that lets the
// user try again, one result for two codes in view, no camera, and the television scanner leaving its stack first.
#include "ui_driving.h"

#include "Helper/OLPersistentHelper.h"
#include "Login/LoginViewController.h"
#include "Main/OLStoryboards.h"
#include "OrvaleFaceAppDelegate.h"
#include "QRCode/QRCodeViewControllers.h"
#include "Utils/OLAppInfo.h"
#include "Utils/OLLibUtils.h"
#include "Utils/OLUserDefaults.h"
#include "ol_test_wait.h"
#include "qr/QRCodeGenerator.h"

#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "qstring_print.h"

namespace {

const QString kAddress = QStringLiteral("http://web.example:80");
const QString kPrefix = QStringLiteral("http://api.example");

// The code picture on white, as a camera would see a printed code.
QImage onWhite(const UIImage& code, int margin = 40)
{
    const QImage src = code.pixmap().toImage();
    QImage frame(src.width() + 2 * margin, src.height() + 2 * margin, QImage::Format_RGB32);
    frame.fill(Qt::white);
    QPainter p(&frame);
    p.drawImage(margin, margin, src);
    return frame;
}

QImage codeFrame(const QString& text, float size = 240) { return onWhite(QRCodeGenerator::qrImageForString(text, size)); }

TEST(QRCodeTexts, FriendSignInAndTelevisionCodesAreToldApart)
{
    const QString friendCode = OLLibUtils::friendQRCode(kAddress, QStringLiteral("123"));
    EXPECT_EQ(friendCode, QStringLiteral("http://web.example:80/1.0/update/r/VELOTAQRCODE_123"));
    EXPECT_TRUE(OLLibUtils::friendQRCode(kAddress, QStringLiteral("1_2")).isNull()); // would read back wrong
    EXPECT_TRUE(OLLibUtils::friendQRCode(kAddress, QString()).isNull());

    struct Case {
        QString text, friendId, account, television;
    } cases[] = {
        {friendCode, "123", {}, {}},
        {"http://web.example:80/1.0/update/r/VELOTAQRCODE_12_3", {}, {}, {}}, // a second "_"
        {"http://web.example:80/1.0/update/r/OTHER_123", {}, {}, {}},
        {"", {}, {}, {}},
        {"http://api.example&passport:13900000009&t=1", {}, "13900000009", "13900000009"},
        {"http://api.example&passport:13900000009", {}, {}, {}},                // no third part, no closing "&"
        {"http://other.example&passport:13900000009&t=1", {}, {}, "13900000009"}, // not this service's sign-in
        {"tv&passport:600123456&pw&x", {}, {}, "600123456"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(OLLibUtils::friendCodeUserId(c.text), c.friendId);
        EXPECT_EQ(OLLibUtils::friendCodeUserId(c.text).isNull(), c.friendId.isEmpty());
        EXPECT_EQ(OLLibUtils::signInCodeAccount(c.text, kPrefix), c.account);
        EXPECT_EQ(OLLibUtils::televisionCodeAccount(c.text), c.television);
    }
}

TEST(QRCodePictures, GeometryQuietZoneAndCentrePicture)
{
    // 20 lower-case letters (byte mode) need version 2 at level L: 25 modules, so a module is 200 / 31 points and the quiet zone 3 modules.
    const QString text = QStringLiteral("abcdefghijklmnopqrst");
    const UIImage plain = QRCodeGenerator::qrImageForString(text, 200.7f);
    ASSERT_FALSE(plain.isNull());
    const QImage img = plain.pixmap().toImage();
    EXPECT_EQ(img.size(), QSize(200, 200)); // the fraction of the size is dropped; scale 1
    ASSERT_EQ(QRCodeGenerator::qrImageForString(text, 200).pixmap().toImage().size(), QSize(200, 200));
    const QImage exact = QRCodeGenerator::qrImageForString(text, 200).pixmap().toImage();
    const double zoom = 200.0 / 31;
    auto alpha = [&](double x, double y) { return qAlpha(exact.pixel(int(x), int(y))); };
    EXPECT_EQ(alpha(2.5 * zoom, 2.5 * zoom), 0);     // quiet zone: transparent
    EXPECT_EQ(alpha(3.5 * zoom, 3.5 * zoom), 255);   // the finder's corner module
    EXPECT_EQ(alpha(9.5 * zoom, 3.5 * zoom), 255);   // its seventh column
    EXPECT_EQ(alpha(10.5 * zoom, 3.5 * zoom), 0);    // the separator after it
    // The centre picture covers 200 * 35 / 240 points in the middle.
    QPixmap red(10, 30);
    red.fill(Qt::red);
    const QImage withCentre = QRCodeGenerator::qrImageForString(text, 200, UIImage(red)).pixmap().toImage();
    const double side = 200.0 * 35 / 240, from = (200 - side) / 2;
    EXPECT_EQ(withCentre.pixel(100, 100), qRgb(255, 0, 0));
    EXPECT_EQ(withCentre.pixel(int(from + 1), int(from + 1)), qRgb(255, 0, 0));
    EXPECT_NE(withCentre.pixel(int(from - 2), int(from - 2)), qRgb(255, 0, 0));

    EXPECT_TRUE(QRCodeGenerator::qrImageForString(QString(), 200).isNull());
    EXPECT_TRUE(QRCodeGenerator::qrImageForString(QString(3000, QLatin1Char('x')), 200).isNull()); // beyond version 40
}

TEST(QRCodePictures, TheOwnCodeWithItsPortraitReadsBackAtEverySize)
{
    const QString code = OLLibUtils::friendQRCode(kAddress, QStringLiteral("100234"));
    QPixmap portrait(64, 64);
    portrait.fill(QColor(255, 163, 76));
    for (float size : {150.f, 200.f, 300.f}) {
        SCOPED_TRACE(size);
        const QList<AVMetadataMachineReadableCodeObject> found = AVReadQRCodes(onWhite(QRCodeGenerator::qrImageForString(code, size, UIImage(portrait))));
        ASSERT_EQ(found.size(), 1);
        EXPECT_EQ(found[0].type, QString::fromLatin1(AVMetadataObjectTypeQRCode));
        EXPECT_EQ(OLLibUtils::friendCodeUserId(found[0].stringValue), QStringLiteral("100234"));
    }
}

TEST(QRCodePictures, StyledFormsAndTheRectangleOfInterest)
{
    const QString text = QStringLiteral("abcdefghijklmnopqrst");
    const double zoom = 400.0 / 31;
    // The corner pixel of the finder's first module: inside a square, outside the circle in it.
    const QPoint corner(int(3 * zoom + 1), int(3 * zoom + 1));
    struct Case {
        int point, position;
        int cornerAlpha;
        bool anyModule;
    } cases[] = {{0, 0, 255, true}, {1, 0, 0, true}, {1, 1, 255, true}, {2, 0, 0, false}, {0, 2, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.point << "/" << c.position);
        const QImage img = QRCodeGenerator::qrImageForString(text, 400, c.point, c.position, UIColor(Qt::blue)).pixmap().toImage();
        EXPECT_EQ(qAlpha(img.pixel(corner)), c.cornerAlpha);
        const QPoint centre(int(3.5 * zoom), int(3.5 * zoom));
        EXPECT_EQ(img.pixel(centre) == qRgb(0, 0, 255), c.anyModule);
        if (c.point == 1 && c.position == 1) {
            EXPECT_EQ(AVReadQRCodes(onWhite(QRCodeGenerator::qrImageForString(text, 400, 1, 1, UIColor()))).value(0).stringValue, text);
        }
    }
    // The code sits in the left half of a wide frame: a window over the right half reads nothing.
    QImage wide(800, 400, QImage::Format_RGB32);
    wide.fill(Qt::white);
    {
        QPainter p(&wide);
        p.drawImage(40, 40, codeFrame(text, 300));
    }
    EXPECT_EQ(AVReadQRCodes(wide).size(), 1);
    EXPECT_EQ(AVReadQRCodes(wide, QRectF(0, 0.5, 1, 0.5)).size(), 0); // y and height run across the picture
    EXPECT_EQ(AVReadQRCodes(wide, QRectF(0, 0, 1, 0.5)).size(), 1);
    EXPECT_TRUE(AVReadQRCodes(QImage()).isEmpty());
}

// The scanner screens over a scripted camera, with their own user defaults.
class ScannerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OLPersistentHelper::setDataRoot(root.path());
        OLAppInfo::setValueForTesting(QStringLiteral("signInCodePrefix"), kPrefix);
        UIView::setAnimationsCompleteImmediately(true);
        OLRegisterStoryboards();
        camera = std::make_shared<AVCaptureScriptedDevice>();
        AVCaptureDevice::setDefaultDeviceFactory([this] { return camera; });
        UIApplication::sharedApplication()->setDelegate(&delegate);
    }
    void TearDown() override
    {
        UIApplication::sharedApplication()->setDelegate(nullptr);
        AVCaptureDevice::setDefaultDeviceFactory(nullptr);
        OLAppInfo::setValueForTesting(QStringLiteral("signInCodePrefix"), QVariant());
        OLPersistentHelper::setDataRoot(QString());
    }

    QTemporaryDir root;
    OrvaleFaceAppDelegate delegate;
    std::shared_ptr<AVCaptureScriptedDevice> camera;
};

// A shown window of SIZE whose root is a navigation stack over a plain screen.
UINavigationController* stackIn(UIWindow& window, const CGSize& size)
{
    window.setFrame(CGRect(CGPointZero, size));
    auto* nav = new UINavigationController(new UIViewController);
    window.setRootViewController(nav);
    window.makeKeyAndVisible();
    return nav;
}

// A camera frame of the preview's size with TEXT's code filling the scan window, as the user holds it up.
QImage inWindow(QRScannerBase* scanner, const QString& text)
{
    const CGRect preview = scanner->preview()->frame();
    const CGRect look = scanner->viewLook()->frame();
    QImage frame(preview.size().toSize(), QImage::Format_RGB32);
    frame.fill(Qt::white);
    QPainter p(&frame);
    const QImage code = QRCodeGenerator::qrImageForString(text, float(look.width())).pixmap().toImage();
    p.drawImage(look.topLeft() - preview.topLeft(), code);
    return frame;
}

// Holds FRAME up to SCANNER's camera and waits until its reader is done with it and what it found was handed on.
void holdUp(AVCaptureScriptedDevice* camera, QRScannerBase* scanner, const QImage& frame)
{
    const quint64 before = scanner->session()->framesRead();
    ASSERT_TRUE(camera->pushFrame(frame));
    ASSERT_TRUE(oltest::waitUntil([&] { return scanner->session()->framesRead() > before; }, 5000));
    oltest::drainEvents();
}

QRCodeViewController* scannerOn(UINavigationController* nav) { return qobject_cast<QRCodeViewController*>(nav->topViewController()); }

TEST_F(ScannerTest, TheLoginScreenIsFilledFromAHeldUpSignInCodeAfterTheHelpPageAndARejectedCode)
{
    {
        // The scan window of a 320 x 568 view, and the rectangle of interest over it.
        QRCodeViewController sized;
        sized.view()->setFrame(CGRect(0, 0, 320, 568));
        sized.viewWillAppear(false);
        const CGRect look = sized.viewLook()->frame();
        EXPECT_NEAR(look.top(), 85.2, 1e-6);
        EXPECT_NEAR(look.left(), 61.12, 1e-6);
        EXPECT_NEAR(look.width(), 197.76, 1e-6);
        EXPECT_NEAR(sized.viewBottom()->frame().top(), 85.2 + 197.76, 1e-6);
        const QRectF roi = sized.output()->rectOfInterest();
        EXPECT_NEAR(roi.x(), 85.2 / 568, 1e-6);
        EXPECT_NEAR(roi.y(), 61.12 / 320, 1e-6);
        EXPECT_NEAR(roi.width(), 197.76 / 568, 1e-6);
        EXPECT_NEAR(roi.height(), 197.76 / 320, 1e-6);
        sized.viewWillDisappear(false);
    }
    UIWindow window;
    window.setFrame(CGRect(0, 0, 320, 568));
    auto* login = new LoginViewController;
    auto* nav = new UINavigationController(login);
    window.setRootViewController(nav);
    window.makeKeyAndVisible();
    uitest::tap(login->qrLogButton());
    QRCodeViewController* scanner = scannerOn(nav);
    ASSERT_NE(scanner, nullptr);
    EXPECT_EQ(scanner->lblTitle()->text(), QStringLiteral("扫码登录"));
    EXPECT_TRUE(scanner->hasInput());
    EXPECT_TRUE(scanner->session()->isRunning());

    // The scan window of a 320 x 568 view.
    EXPECT_TRUE(scanner->doScanAnimation());
    ASSERT_NE(scanner->scanAnimation(), nullptr);

    // First use: the help page is up and a code held up meanwhile is ignored.
    ASSERT_NE(scanner->qrHelpVC(), nullptr);
    EXPECT_FALSE(scanner->isScanning());
    EXPECT_TRUE(scanner->qrHelpVC()->imgView()->image() == UIImage::imageNamed(QStringLiteral("QR_readme_login")));
    holdUp(camera.get(), scanner, inWindow(scanner, kPrefix + QStringLiteral("&passport:13900000009&t=1")));
    EXPECT_TRUE(login->phoneField()->text().isEmpty());
    scanner->qrHelpVC()->btnClosePressed();
    EXPECT_EQ(OLUserDefaults::standardUserDefaults().stringForKey(kOLScanHelpLoginKey), QStringLiteral("yes"));
    EXPECT_TRUE(scanner->isScanning());

    // Somebody else's code: the alert, then the scanner runs again for the next code.
    // A code outside the window is not read.
    holdUp(camera.get(), scanner, codeFrame(OLLibUtils::friendQRCode(kAddress, QStringLiteral("77")), 120));
    EXPECT_TRUE(UIAlertView::visibleAlerts().isEmpty());
    camera->pushFrame(inWindow(scanner, OLLibUtils::friendQRCode(kAddress, QStringLiteral("77"))));
    ASSERT_TRUE(oltest::waitUntil([] { return !UIAlertView::visibleAlerts().isEmpty(); }, 5000));
    EXPECT_EQ(uitest::alertMessages().value(0), QStringLiteral("该二维码不能被托维玛识别"));
    uitest::dismissAlerts();
    EXPECT_EQ(nav->topViewController(), scanner);
    EXPECT_TRUE(scanner->session()->isRunning());

    camera->pushFrame(inWindow(scanner, kPrefix + QStringLiteral("&passport:13900000009&t=1")));
    ASSERT_TRUE(oltest::waitUntil([&] { return nav->topViewController() == login; }, 5000));
    EXPECT_EQ(login->phoneField()->text(), QStringLiteral("13900000009"));
    EXPECT_TRUE(login->passField()->text().isEmpty());
}

TEST_F(ScannerTest, HelpPagesAreShownOncePerModeAndTwoCodesInViewGiveOneResult)
{
    UIWindow window;
    UINavigationController* nav = stackIn(window, CGSize(320, 568));
    QStringList results;
    auto open = [&](int mode) {
        auto* s = qobject_cast<QRCodeViewController*>(
            UIStoryboard::storyboardWithName(QStringLiteral("QRCode"))->instantiateViewControllerWithIdentifier(QStringLiteral("QRCodeViewController")));
        s->setMode(mode);
        s->setQrBlock([&](const QString& t) { results.append(t); });
        nav->pushViewController(s, false);
        return s;
    };
    QRCodeViewController* friends = open(1);
    ASSERT_NE(friends->qrHelpVC(), nullptr);
    EXPECT_TRUE(friends->qrHelpVC()->imgView()->image() == UIImage::imageNamed(QStringLiteral("QR_readme_friend")));
    friends->qrHelpVC()->btnClosePressed();
    EXPECT_EQ(OLUserDefaults::standardUserDefaults().stringForKey(kOLScanHelpFriendKey), QStringLiteral("yes"));

    // Two codes side by side: the first found is handed on, once, and the camera stops.
    QImage both = inWindow(friends, QString());
    {
        const CGRect look = friends->viewLook()->frame();
        const float side = float(look.width() / 2);
        QPainter p(&both);
        p.drawImage(look.topLeft(), QRCodeGenerator::qrImageForString(QStringLiteral("first code"), side).pixmap().toImage());
        p.drawImage(look.topLeft() + QPointF(side, 0), QRCodeGenerator::qrImageForString(QStringLiteral("second code"), side).pixmap().toImage());
    }
    camera->pushFrame(both);
    ASSERT_TRUE(oltest::waitUntil([&] { return !results.isEmpty(); }, 5000));
    EXPECT_FALSE(friends->session()->isRunning());
    EXPECT_FALSE(camera->pushFrame(both));
    oltest::drainEvents();
    ASSERT_EQ(results.size(), 1);
    EXPECT_TRUE(results[0] == QStringLiteral("first code") || results[0] == QStringLiteral("second code"));

    // Another mode-1 scanner scans at once; mode 0 still has its help page to show.
    uitest::tapBack(friends);
    QRCodeViewController* again = open(1);
    EXPECT_EQ(again->qrHelpVC(), nullptr);
    EXPECT_TRUE(again->isScanning());
    uitest::tapBack(again);
    QRCodeViewController* login = open(0);
    EXPECT_NE(login->qrHelpVC(), nullptr);
    // The help button brings the page back and stops handing on codes until it is closed.
    login->qrHelpVC()->btnClosePressed();
    EXPECT_TRUE(login->isScanning());
    login->btnTipPressed();
    EXPECT_FALSE(login->isScanning());
    EXPECT_NE(login->qrHelpVC(), nullptr);
    uitest::tapBack(login);
    EXPECT_EQ(nav->viewControllers().size(), 1);
}

class TvDelegate : public QRCodeDelegate {
public:
    void QRCodeParsered(bool parsed, const QString& code) override
    {
        calls.append(code);
        parsedFlag = parsed;
        stackDepthThen = nav ? nav->viewControllers().size() : -1;
    }
    QStringList calls;
    bool parsedFlag = false;
    qsizetype stackDepthThen = -1;
    UINavigationController* nav = nullptr;
};

TEST_F(ScannerTest, TheTelevisionScannerLeavesItsStackBeforeItsDelegateHearsAndNoCameraReadsNothing)
{
    UIWindow window;
    UINavigationController* nav = stackIn(window, CGSize(375, 667));
    TvDelegate tv;
    tv.nav = nav;
    auto* scanner = qobject_cast<QRCodeTvmVController*>(
        UIStoryboard::storyboardWithName(QStringLiteral("SettingTVM"))->instantiateViewControllerWithIdentifier(QStringLiteral("QRCodeViewController")));
    ASSERT_NE(scanner, nullptr);
    scanner->setDelegate(&tv);
    nav->pushViewController(scanner, false);
    EXPECT_TRUE(scanner->isScanning());
    camera->pushFrame(inWindow(scanner, QStringLiteral("tvbind&passport:600100200&k=9")));
    ASSERT_TRUE(oltest::waitUntil([&] { return !tv.calls.isEmpty(); }, 5000));
    EXPECT_EQ(tv.calls, QStringList{QStringLiteral("tvbind&passport:600100200&k=9")});
    EXPECT_TRUE(tv.parsedFlag);
    EXPECT_EQ(tv.stackDepthThen, 1);
    EXPECT_EQ(OLLibUtils::televisionCodeAccount(tv.calls[0]), QStringLiteral("600100200"));

    // Without a camera nothing is added: the preview stays dark, nothing is read, and back still works.
    AVCaptureDevice::setDefaultDeviceFactory([] { return std::shared_ptr<AVCaptureDevice>(); });
    auto* blind = new QRCodeTvmVController;
    blind->setDelegate(&tv);
    nav->pushViewController(blind, false);
    EXPECT_FALSE(blind->hasInput());
    EXPECT_TRUE(blind->session()->inputs().isEmpty());
    uitest::tapBack(blind);
    EXPECT_EQ(nav->viewControllers().size(), 1);
    EXPECT_EQ(tv.calls.size(), 1);
}

TEST_F(ScannerTest, TheOwnCodePageDrawsTheFriendCodeAtTheViewsWidth)
{
    OLAppInfo::setValueForTesting(QStringLiteral("webServerAddress"), kAddress);
    UIWindow window;
    window.setFrame(CGRect(0, 0, 375, 667));
    auto* page = qobject_cast<MyQRCodeViewController*>(
        UIStoryboard::storyboardWithName(QStringLiteral("SettingTVM"))->instantiateViewControllerWithIdentifier(QStringLiteral("MyQRCode")));
    ASSERT_NE(page, nullptr);
    page->setName(QStringLiteral("王秀英"));
    page->setUserID(QStringLiteral("100234"));
    page->setPortraitURL(QStringLiteral("http://127.0.0.1:1/none.png")); // never loads: the code stays plain
    auto* nav = new UINavigationController(page);
    window.setRootViewController(nav);
    window.makeKeyAndVisible();
    EXPECT_EQ(page->lblName()->text(), QStringLiteral("王秀英"));
    const UIImage code = page->imgQRCode()->image();
    ASSERT_FALSE(code.isNull());
    EXPECT_EQ(code.pixmap().width(), int(page->imgQRCode()->bounds().width()));
    EXPECT_EQ(OLLibUtils::friendCodeUserId(AVReadQRCodes(onWhite(code)).value(0).stringValue), QStringLiteral("100234"));
    EXPECT_TRUE(page->imgPortraitCache().isNull());
    OLAppInfo::setValueForTesting(QStringLiteral("webServerAddress"), QVariant());
}

} // namespace
