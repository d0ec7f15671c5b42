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
    m_picCode->setBackgroundColor(UIColor::whiteColor());
    m_picCode->setContentMode(UIViewContentModeScaleAspectFit);
    m_txtCode = new UITextField(CGRect(kFormMargin, 130, inner, 40));
    m_txtCode->setBackgroundColor(UIColor::whiteColor());
    m_txtCode->setPlaceholder(QStringLiteral("请输入图中的验证码"));
    m_txtCode->layer()->setBorderWidth(1);
    m_txtCode->layer()->setBorderColor(formGrey());
    m_txtCode->layer()->setCornerRadius(5);
    m_confirm = new UIButton(CGRect(kFormMargin, 195, inner, kFieldHeight));
    m_confirm->setTitle(QStringLiteral("确定"), UIControlStateNormal);
    m_confirm->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
    m_confirm->setBackgroundColor(accent());
    m_confirm->layer()->setCornerRadius(5);
    root->addSubview(m_picCode);
    root->addSubview(m_txtCode);
    root->addSubview(m_confirm);
}

void PicVertifyViewController::viewDidLoad()
{
    BaseUIViewController::viewDidLoad();
    // 2. The picture from its address; the navigation bar's back button informs the delegate.
    if (!m_picUrl.isEmpty()) {
        ASIHTTPRequestPtr request = ASIHTTPRequest::initWithURL(m_picUrl);
        QPointer<UIImageView> target(m_picCode);
        request->asyncRequest(OLAsyncCallback([target](const OLAsyncResult& r) {
            const auto req = r.result().value<ASIHTTPRequestPtr>();
            if (!target || !r.successed() || !req || req->responseStatusCode() != 200)
                return;
            const UIImage image = UIImage::imageWithData(req->responseData());
            if (!image.isNull())
                target->setImage(image);
        }));
    }
    auto* back = new UIButton(CGRect(0, 0, 40, 29));
    back->setTitle(QStringLiteral("返回"), UIControlStateNormal);
    back->titleLabel()->setFont(UIFont::systemFontOfSize(15));
    back->setTitleColor(LoginStyle::accent(), UIControlStateNormal);
    back->addTarget(this, [this](UIControl*) { backButtonClicked(); }, UIControlEventTouchUpInside);
    auto* item = new UIBarButtonItem(back);
    item->setEnabled(true);
    navigationItem()->setLeftBarButtonItem(item);
    CGRect f = m_txtCode->frame();
    f.setHeight(LoginStyle::kPictureCodeFieldHeight);
    m_txtCode->setFrame(f);
    m_txtCode->setDelegate(this);
    m_confirm->addTarget(this, &PicVertifyViewController::cofirmButtonClicked, UIControlEventTouchUpInside);
}

bool PicVertifyViewController::textFieldShouldChangeCharactersInRange(UITextField* field, const NSRange& range, const QString& replacement)
{
    if (replacement.contains(QLatin1Char('\n')))
        return true;
    return field->text().size() - range.length + replacement.size() <= LoginStyle::kPictureCodeLength;
}

void PicVertifyViewController::cofirmButtonClicked(UIControl*)
{
    const QString code = m_txtCode->text();
    if (code.size() != LoginStyle::kPictureCodeLength) {
        OLLoginShowAlert(this, QStringLiteral("请输入4位验证码"));
        return;
    }
    if (PicVertifyDelegate* d = m_delegate.get())
        d->picCodeFinished(code);
}

void PicVertifyViewController::backButtonClicked()
{
    if (PicVertifyDelegate* d = m_delegate.get())
        d->picCodeCanceled();
    if (navigationController())
        navigationController()->popViewControllerAnimated(true);
}
