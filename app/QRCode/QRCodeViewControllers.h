#pragma once
// The QR screens: the own (or a relative's) code with the portrait in its middle, the scanner for signing in
// (mode 0) and adding a contact (mode 1) with its first-use help page, and the television scanner.
//
// The scanners only read: the opener decides what a text means (OLLibUtils' sign-in, friend and television code
// readers) and, when it rejects the text, calls resumeScanning so that the user can hold up another code.
#include "Common/BaseViewController.h"
#include "QRCode/QRScanResult.h"
#include "qr/AVCapture.h"

#include <QVariantAnimation>

#include <functional>
#include <memory>

// User defaults holding "yes" once the help page of mode 0, or of any other mode, has been closed.
inline const char* const kOLScanHelpLoginKey = "OL_REM_Scan_Login";
inline const char* const kOLScanHelpFriendKey = "OL_REM_Scan_Fri";

class MyQRCodeViewController : public BaseUIViewController {
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName)
    Q_PROPERTY(QString userID READ userID WRITE setUserID)
    Q_PROPERTY(QString portraitURL READ portraitURL WRITE setPortraitURL)
public:
    QString name() const { return m_name; }
    void setName(const QString& n) { m_name = n; }
    QString userID() const { return m_userID; }
    void setUserID(const QString& u) { m_userID = u; }
    QString portraitURL() const { return m_portraitURL; }
    void setPortraitURL(const QString& u) { m_portraitURL = u; }
    UIImage imgPortraitCache() const { return m_portraitCache; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    QString getQRCodeString() const;
    void refreshQRCode(const UIImage& centre);
    void btnBackPressed();

    UILabel* lblName() const { return m_lblName; }
    UIImageView* imgQRCode() const { return m_imgQRCode; }
    UIImageView* imgPortrait() const { return m_imgPortrait; }

private:
    QString m_name, m_userID, m_portraitURL;
    UIImage m_portraitCache;
    UILabel* m_lblName = nullptr;
    UIImageView* m_imgQRCode = nullptr;
    UIImageView* m_imgPortrait = nullptr;
};

// What both scanners share: the camera, the scan window with its four masks, the moving line.
class QRScannerBase : public BaseUIViewController, public AVCaptureMetadataOutputObjectsDelegate {
    Q_OBJECT
public:
    ~QRScannerBase() override;
    bool isScanning() const { return m_scanning; }
    bool doScanAnimation() const { return m_doScanAnimation; }
    // The opener rejected the text: the camera runs again and codes are handed on again.
    Q_INVOKABLE void resumeScanning();

    void updateCornerLocation();
    void startCamera();
    void stopCamera();
    void startScanAnimation();
    void stopScanAnimation();
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void captureOutputDidOutputMetadataObjects(AVCaptureMetadataOutput* output,
                                               const QList<AVMetadataMachineReadableCodeObject>& objects) override;

    AVCaptureSession* session() const { return m_session.get(); }
    AVCaptureMetadataOutput* output() const { return m_output.get(); }
    AVCaptureVideoPreviewLayer* preview() const { return m_preview; }
    bool hasInput() const { return m_input != nullptr; }
    UIView* viewLook() const { return m_viewLook; }
    UIView* viewTop() const { return m_viewTop; }
    UIView* viewBottom() const { return m_viewBottom; }
    UIView* viewLeft() const { return m_viewLeft; }
    UIView* viewRight() const { return m_viewRight; }
    UIImageView* imgScanLine() const { return m_imgScanLine; }
    UILabel* lblTitle() const { return m_lblTitle; }
    // The running scan-line animation ("scanAnimation"), or null.
    QVariantAnimation* scanAnimation() const { return m_scanAnimation; }

protected:
    // A text was read (null when the code held none) and the camera has stopped.
    virtual void codeRead(const QString& text) = 0;
    void buildScannerViews();
    void updateRectOfInterest();
    bool m_scanning = false;
    bool m_doScanAnimation = false;
    std::shared_ptr<AVCaptureDevice> m_device;
    std::shared_ptr<AVCaptureDeviceInput> m_input;
    std::shared_ptr<AVCaptureMetadataOutput> m_output;
    std::unique_ptr<AVCaptureSession> m_session;
    AVCaptureVideoPreviewLayer* m_preview = nullptr;
    UIView* m_viewLook = nullptr;
    UIView* m_viewTop = nullptr;
    UIView* m_viewBottom = nullptr;
    UIView* m_viewLeft = nullptr;
    UIView* m_viewRight = nullptr;
    UIImageView* m_imgScanLine = nullptr;
    UILabel* m_lblTitle = nullptr;
    QPointer<QVariantAnimation> m_scanAnimation;
};

class QRHelpViewController;

class QRCodeViewController : public QRScannerBase {
    Q_OBJECT
    Q_PROPERTY(int mode READ mode WRITE setMode)
    Q_PROPERTY(OLScanResultBlock qrBlock READ qrBlock WRITE setQrBlock)
public:
    int mode() const { return m_mode; }
    void setMode(int m) { m_mode = m; }
    OLScanResultBlock qrBlock() const { return m_qrBlock; }
    void setQrBlock(OLScanResultBlock b) { m_qrBlock = std::move(b); }
    QRHelpViewController* qrHelpVC() const { return m_qrHelpVC; }

    void viewDidLoad() override;
    void btnBackClicked();
    void btnTipPressed();
    void showQRHelpVC();
    void handleQRHelpBlock();
protected:
    void codeRead(const QString& text) override;

private:
    int m_mode = 0;
    OLScanResultBlock m_qrBlock;
    QPointer<QRHelpViewController> m_qrHelpVC;
};

// The television binding's scanner: no help page and no title; it leaves the navigation stack before its
// delegate hears of the text.
class QRCodeDelegate {
public:
    virtual ~QRCodeDelegate() = default;
    virtual void QRCodeParsered(bool parsed, const QString& code) = 0;
};

class QRCodeTvmVController : public QRScannerBase {
    Q_OBJECT
public:
    QRCodeDelegate* delegate() const { return m_delegate; }
    void setDelegate(QRCodeDelegate* d) { m_delegate = d; }
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void btnBackClicked();

protected:
    void codeRead(const QString& text) override;

private:
    QRCodeDelegate* m_delegate = nullptr;
};

class QRHelpViewController : public BaseUIViewController {
    Q_OBJECT
public:
    int mode() const { return m_mode; }
    void setMode(int m) { m_mode = m; }
    void setQrBlock(std::function<void()> b) { m_qrBlock = std::move(b); }
    void viewDidLoad() override;
    void btnClosePressed();
    UIScrollView* scrollView() const { return m_scrollView; }
    UIImageView* imgView() const { return m_imgView; }
    UIButton* btnClose() const { return m_btnClose; }

private:
    int m_mode = 0;
    std::function<void()> m_qrBlock;
    UIView* m_parentView = nullptr;
    UIScrollView* m_scrollView = nullptr;
    UIImageView* m_imgView = nullptr;
    UIButton* m_btnClose = nullptr;
};

// The web address friend codes start with (the "webServerAddress" setting).
QString OLFriendCodeAddress();
