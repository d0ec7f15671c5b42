/*
 * Gives UIStoryboard a factory for each QR page, keyed by storyboard name and identifier;
 * "QRCodeViewController" is registered twice with different classes, so the storyboard name alone
 * decides which scanner is built.
 */
#include "QRCodeScenes.h"

#include "QRCodeViewControllers.h"

void OLRegisterQRCodeScenes()
{
    UIStoryboard::registerScene(QStringLiteral("QRCode"), QStringLiteral("QRCodeViewController"), [] { return new QRCodeViewController; });
    UIStoryboard::registerScene(QStringLiteral("QRCode"), QStringLiteral("QRHelpViewController"), [] { return new QRHelpViewController; });
    UIStoryboard::registerScene(QStringLiteral("SettingTVM"), QStringLiteral("QRCodeViewController"), [] { return new QRCodeTvmVController; });
    UIStoryboard::registerScene(QStringLiteral("SettingTVM"), QStringLiteral("MyQRCode"), [] { return new MyQRCodeViewController; });
}
