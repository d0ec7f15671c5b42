#pragma once
// The picture-code screen ("FigureCode"): shows the picture of the code the service asks for and takes the four
// characters typed from it; it tells its delegate the code or the cancellation.
#include "Common/BaseViewController.h"

class PicVertifyDelegate {
public:
    virtual ~PicVertifyDelegate() = default;
    virtual void picCodeFinished(const QString& code) = 0;
    virtual void picCodeCanceled() = 0;
};

class PicVertifyViewController : public BaseUIViewController, public UITextFieldDelegate {
    Q_OBJECT
    Q_PROPERTY(QString picUrl READ picUrl WRITE setPicUrl)
public:
    PicVertifyViewController();
    void loadView() override;
    void viewDidLoad() override;
    bool textFieldShouldChangeCharactersInRange(UITextField* field, const NSRange& range, const QString& replacement) override;
    void cofirmButtonClicked(UIControl* sender);
    void backButtonClicked();

    PicVertifyDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(PicVertifyDelegate* d) { m_delegate.set(d); }
    QString picUrl() const { return m_picUrl; }
    void setPicUrl(const QString& url) { m_picUrl = url; }
    UIImageView* picCode() const { return m_picCode; }
    UITextField* txtCode() const { return m_txtCode; }
    UIButton* confirmButton() const { return m_confirm; }

private:
    UIWeak<PicVertifyDelegate> m_delegate;
    QString m_picUrl;
    UIImageView* m_picCode = nullptr;
    UITextField* m_txtCode = nullptr;
    UIButton* m_confirm = nullptr;
};
