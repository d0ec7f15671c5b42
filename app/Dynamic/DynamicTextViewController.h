#pragma once
// DynamicTextViewController: the older timeline's posting screen. It posts a video to the family feed, either a
// freshly recorded file (new mode: its thumbnail shown, the upload's progress as "上传N%") or a forward of a video
// share (forward mode), with a text of at most 25 characters, and then passes the post on to Weibo and to WeChat
// moments as the user chose. Send is disabled from the press until the post fails, so one press posts once.
#include "Common/BaseViewController.h"
#include "VideoRecord/CVideoFile.h"

class NSNotification;
class OLAsyncResult;
class OLError;

class DynamicTextViewController : public BaseUIViewController, public UITextViewDelegate {
    Q_OBJECT
public:
    explicit DynamicTextViewController(QObject* parent = nullptr);
    ~DynamicTextViewController() override;

    // Set by the opener before the view loads.
    void setVideoFileName(const QString& path) { m_videoFileName = path; }
    QString videoFileName() const { return m_videoFileName; }
    void setShare(const OLSharePtr& share) { m_share = share; }
    OLSharePtr share() const { return m_share; }
    bool isNewMode() const { return m_isNewMode; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    void textViewTextDidChanged();
    void textViewDidChange(UITextView*) override { textViewTextDidChanged(); }
    void sendWeiboClicked();
    void sendQQuanClicked();
    void sendBtnClicked();
    void cbAsyncAddShareVideo(const OLAsyncResult& result);
    void cbAsyncForwardShareVideo(const OLAsyncResult& result);
    void backBtnClicked();
    void handleAddBuddyError(const OLError& error);
    // The progress line of an upload at PROGRESS (0 to 1).
    static QString percentText(double progress);

    UITextView* textView = nullptr;
    UILabel* remainTextCount = nullptr;
    UIImageView* fristImage = nullptr;
    UILabel* lbPercent = nullptr;
    UIButton* btnWeibo = nullptr;
    UIButton* btnQQuan = nullptr;
    UIButton* btnSend = nullptr;

private:
    void setThumbImage(const QString& pathOrAddress);
    void loadShareData();
    void nextStep();
    void ShareForWeibo();
    void ShareForQQuan();
    QByteArray getDisplayThumbData() const;
    void setPosting(bool posting);

    CVideoFilePtr m_newVfile;
    bool m_isNewMode = true;
    QString m_videoFileName;
    OLSharePtr m_share;
    bool m_posting = false;
};
