#pragma once
// Registers the QR scenes: "QRCodeViewController" and "QRHelpViewController" of "QRCode", the television
// scanner "QRCodeViewController" and the code page "MyQRCode" of "SettingTVM".
void OLRegisterQRCodeScenes();
