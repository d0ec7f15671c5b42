/*
 * Builds a code entry screen around a picture fetched from picUrl and reports to the delegate.
 * loadView makes the views, then viewDidLoad attaches what needs them: the fetch, the back button,
 * the text filter and the confirm action. picUrl is read once there, so it must be set before the
 * view loads. Confirming passes the code on and leaves the screen open, while going back reports
 * the cancellation and pops the screen.
 */
#include "PicVertifyViewController.h"

#include "Login/LoginCommon.h"
#include "Login/LoginStyle.h"
#include "Utils/ASIHTTPRequest.h"

PicVertifyViewController::PicVertifyViewController() { setTitle(QStringLiteral("输入验证码")); }

void PicVertifyViewController::loadView()
{
    using namespace LoginStyle;
    const CGRect screen = UIScreen::mainScreen()->bounds();
    auto* root = new UIView(screen);
    root->setBackgroundColor(screenBackground());
    setView(root);
    const CGFloat inner = screen.width() - 2 * kFormMargin;
    m_picCode = new UIImageView(CGRect(kFormMargin, 30, inner, 80));
    m_picCode->setBackgroundColor(OLPalette::background());
    m_picCode->setContentMode(UIViewContentModeScaleAspectFit);
    m_txtCode = new UITextField(CGRect(kFormMargin, 130, inner, 40));
    m_txtCode->setPlaceholder(QStringLiteral("请输入图中的验证码"));
    OLStyleBoxedTextField(m_txtCode);
    m_confirm = new UIButton(CGRect(kFormMargin, 195, inner, kFieldHeight));
    m_confirm->setTitle(QStringLiteral("确定"), UIControlStateNormal);
    OLStylePrimaryButton(m_confirm);
    root->addSubview(m_picCode);
    root->addSubview(m_txtCode);
    root->addSubview(m_confirm);
}

void PicVertifyViewController::viewDidLoad()
{
    BaseUIViewController::viewDidLoad();
    // The picture from its address; the navigation bar's back button informs the delegate.
    if (!m_picUrl.isEmpty()) {
        ASIHTTPRequestPtr request = ASIHTTPRequest::initWithURL(m_picUrl);
        // Every picture is of one code: never one kept from before.
        request->addRequestHeader(QStringLiteral("Cache-Control"), QStringLiteral("no-cache"));
        // Becomes null when the image view is deleted, so an answer that comes after the screen
        // has gone touches nothing.
        QPointer<UIImageView> target(m_picCode);
        request->asyncRequest(OLAsyncCallback([target](const OLAsyncResult& r) {
            const auto req = r.result().value<ASIHTTPRequestPtr>();
            // A failed fetch raises no alert: the picture area just keeps its plain background, as
            // it does for data that is no image.
            if (!target || !r.successed() || !req || req->responseStatusCode() != 200)
                return;
            const UIImage image = UIImage::imageWithData(req->responseData());
            if (!image.isNull())
                target->setImage(image);
        }));
    }
    UIButton* back = OLStyleBackButton();
    back->addTarget(this, [this](UIControl*) { backButtonClicked(); }, UIControlEventTouchUpInside);
    auto* item = new UIBarButtonItem(back);
    item->setEnabled(true);
    navigationItem()->setLeftBarButtonItem(item);
    // The rectangle is a copy and must be set back. Only the height changes, so the field keeps
    // the place loadView gave it.
    CGRect f = m_txtCode->frame();
    f.setHeight(LoginStyle::kPictureCodeFieldHeight);
    m_txtCode->setFrame(f);
    m_txtCode->setDelegate(this);
    m_confirm->addTarget(this, &PicVertifyViewController::cofirmButtonClicked, UIControlEventTouchUpInside);
}

bool PicVertifyViewController::textFieldShouldChangeCharactersInRange(UITextField* field, const NSRange& range, const QString& replacement)
{
    // A line break passes before the length test, so Return is not refused in a full field.
    if (replacement.contains(QLatin1Char('\n')))
        return true;
    // With a limit of 4, replacing 1 of 4 characters by 2 gives 5 and is refused.
    return field->text().size() - range.length + replacement.size() <= LoginStyle::kPictureCodeLength;
}

void PicVertifyViewController::cofirmButtonClicked(UIControl*)
{
    const QString code = m_txtCode->text();
    // The edit filter sets only an upper limit, so an empty or short code is caught here, and the
    // text stays for correction.
    if (code.size() != LoginStyle::kPictureCodeLength) {
        OLLoginShowAlert(this, QStringLiteral("请输入4位验证码"));
        return;
    }
    if (PicVertifyDelegate* d = m_delegate.get())
        d->picCodeFinished(code);
}

void PicVertifyViewController::backButtonClicked()
{
    // The delegate hears of the cancellation while the screen is still on the stack; with no
    // delegate the screen leaves all the same.
    if (PicVertifyDelegate* d = m_delegate.get())
        d->picCodeCanceled();
    if (navigationController())
        navigationController()->popViewControllerAnimated(true);
}
