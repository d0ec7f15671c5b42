/*
 * Holds the steps that bring the process from its environment to a visible first screen.
 * OLPrepareWebPages has to run before the application object exists, and OLSetUpApplicationLook
 * after it. OLStartApplication then registers storyboards, certificate and address book before it
 * creates the delegate and window, because the first screen is built from them.
 */
#include "OLAppMain.h"

#include "Common/BaseViewController.h"
#include "Common/OLStyle.h"
#include "Main/OLStoryboards.h"

#include "Utils/OLAppInfo.h"
#include "Utils/OLUserDefaults.h"
#include "addressbook/ABAddressBook.h"
#include "web/UIWebView.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QSslCertificate>
#include <unistd.h>

void OLPrepareWebPages()
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // Flags already in the environment are kept and extended, and the contains checks avoid adding
    // one twice.
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen" && !flags.contains("--disable-gpu"))
        flags += " --disable-gpu";
    if (::geteuid() == 0 && !flags.contains("--no-sandbox"))
        flags += " --no-sandbox";
    // The appended flags start with a space; trimming turns " --no-sandbox" into "--no-sandbox"
    // when nothing was set before.
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.trimmed());
}

void OLTrustDevelopmentCertificate()
{
    const QString path = OLAppInfo::stringValue(QStringLiteral("developmentCertificate"));
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        UIWebView::setTrustedCertificateSha256({});
        return;
    }
    // Content that is not PEM yields an empty list. From a file with several certificates, only
    // the first one's digest is used.
    const QList<QSslCertificate> certs = QSslCertificate::fromData(file.readAll(), QSsl::Pem);
    UIWebView::setTrustedCertificateSha256(certs.isEmpty() ? QByteArray() : certs.first().digest(QCryptographicHash::Sha256));
}

void OLInstallAddressBook()
{
    const QString key = QStringLiteral("addressBookAccess");
    // Answers at once when a choice is stored, otherwise after the tap, when this function has
    // long returned; key and answer are therefore captured by value.
    auto prompt = [key](std::function<void(bool)> answer) {
        const QVariant stored = OLUserDefaults::standardUserDefaults().objectForKey(key);
        if (stored.isValid()) {
            answer(stored.toBool());
            return;
        }
        auto* alert = new UIAlertView(QStringLiteral("“托维玛”想访问您的通讯录"), QStringLiteral("用于查找也在使用托维玛的亲友"), nullptr,
                                      QStringLiteral("不允许"), {QStringLiteral("好")});
        QObject::connect(alert, &UIAlertView::clickedButtonAtIndex, alert, [key, answer](NSInteger index) {
            OLUserDefaults defaults = OLUserDefaults::standardUserDefaults();
            // Button 0 is the refusal. It is stored as false, which is still a valid value, so a
            // refusal is not asked again either.
            defaults.setObject(index != 0, key);
            defaults.synchronize();
            answer(index != 0);
        });
        alert->show();
    };
    ABAddressBook::setSource(std::make_unique<ABVCardFolderAddressBook>(ABVCardFolderAddressBook::defaultFolder(), prompt));
}

void OLSetUpApplicationLook()
{
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    font.setPixelSize(OLType::kApplicationPixels);
    QApplication::setFont(font);
    UIImage::addResourceFolder(QStringLiteral(OL_RESOURCES_DIR) + QStringLiteral("/images"));
    UIImage::addResourceFolder(QCoreApplication::applicationDirPath() + QStringLiteral("/resources/images"));
    OLInstallBarItemSpacing();
}

OrvaleFaceAppDelegate* OLStartApplication(const QVariantMap& launchOptions)
{
    OLRegisterStoryboards();
    OLTrustDevelopmentCertificate();
    OLInstallAddressBook();
    auto* delegate = new OrvaleFaceAppDelegate;
    UIApplication* app = UIApplication::sharedApplication();
    // Set before launch() so that the delegate is in place when the launch runs.
    app->setDelegate(delegate);
    auto* window = new UIWindow;
    delegate->setWindow(window);
    // The launch brings the registry up first: the entry screen signs in again with the stored account as it loads.
    app->launch(launchOptions);
    window->setRootViewController(delegate->loginStory()->instantiateInitialViewController());
    window->makeKeyAndVisible();
    return delegate;
}
