/*
 * Lets the user write a short text and post a recorded video, or forward an existing video share,
 * then pass it on to Weibo and WeChat. The opener must set the file name or the share before the
 * view loads, because viewDidLoad picks the mode and fills the controls from them. Sending starts
 * an asynchronous call on the share manager, whose callbacks show progress, report errors or lead
 * to nextStep. Weibo goes first and WeChat follows on Weibo's notice, so the two requests never
 * start together. Both need m_share, which in new mode arrives only with the finished upload.
 */
#include "Dynamic/DynamicTextViewController.h"

#include "Base/OLAsyncCallback.h"
#include "Base/OLError.h"
#include "Base/OLFactory.h"
#include "Base/OLLog.h"
#include "Common/UIImageView+Indicator.h"
#include "Dynamic/DynamicStyle.h"
#include "Login/OutsideLoginWrappers.h"
#include "Login/WXApiWrap.h"
#include "Manager/Model/OLShare.h"
#include "Manager/OLShareManager.h"
#include "VideoRecord/VideoRecordScreens.h"
#include "outside/OutsideClients.h"

#include <QVariantMap>

using namespace DynamicStyle;

namespace {
// The share type handed to the manager with a forward.
constexpr int kTypeVideo = 3;
// The two states of an upload report that cbAsyncAddShareVideo acts on; others are ignored.
constexpr int kUploading = 1;
constexpr int kUploaded = 2;

// Both prefixes are needed, since the colon keeps "http:" from matching an "https:" address. The
// test is case-sensitive, and anything else is taken for a local file path.
bool isWebAddress(const QString& p) { return p.startsWith(QLatin1String("http:")) || p.startsWith(QLatin1String("https:")); }
} // namespace

DynamicTextViewController::DynamicTextViewController(QObject* parent) : BaseUIViewController(parent) {}

DynamicTextViewController::~DynamicTextViewController()
{
    // Cancels a pending delayed WeChat share along with the notices, so neither calls back into a
    // destroyed screen.
    UIClock::cancelAll(this);
    NSNotificationCenter::defaultCenter()->removeObserver(this);
    OLLog(OLLogLevelInfo, QStringLiteral("DynamicTextViewController 析构!"));
}

QString DynamicTextViewController::percentText(double progress)
{
    // The percentage is cut, not rounded: 0.999 shows 99, and 100 appears only when progress
    // reaches 1.
    return QStringLiteral("上传%1%").arg(int(progress * 100));
}

void DynamicTextViewController::viewDidLoad()
{
    BaseUIViewController::viewDidLoad();
    initBackButton(this);
    UIView* root = view();
    root->setBackgroundColor(background());
    // The controls are placed from this width and stacked downwards, each top built from the
    // heights and margins above it. With the current sizes the text box starts at 10, the counter
    // at 110, the thumbnail at 140 and the toggles at 230.
    const CGFloat w = root->bounds().width();

    textView = new UITextView(CGRectMake(kMargin, kMargin, w - 2 * kMargin, kTextHeight));
    textView->setFont(textFont());
    textView->layer()->setCornerRadius(kTextCorner);
    textView->layer()->setMasksToBounds(true);
    textView->layer()->setBorderWidth(kTextBorderWidth);
    textView->layer()->setBorderColor(textBorder());
    textView->setDelegate(this);
    root->addSubview(textView);

    remainTextCount = new UILabel(CGRectMake(kMargin, kMargin + kTextHeight, w - 2 * kMargin, kCounterHeight));
    remainTextCount->setFont(counterFont());
    remainTextCount->setTextColor(counterText());
    remainTextCount->setTextAlignment(NSTextAlignmentRight);
    root->addSubview(remainTextCount);

    const CGFloat thumbTop = kMargin + kTextHeight + kCounterHeight + kMargin;
    fristImage = new UIImageView(CGRectMake(kMargin, thumbTop, kThumbSide, kThumbSide));
    fristImage->setContentMode(UIViewContentModeScaleAspectFill);
    fristImage->setClipsToBounds(true);
    root->addSubview(fristImage);
    // Stands right of the thumbnail and centred on its height: at a width of 320 it begins at x =
    // 100, y = 140 + 30 = 170, and is 320 - 30 - 80 = 210 wide, leaving the right margin of 10.
    lbPercent = new UILabel(CGRectMake(2 * kMargin + kThumbSide, thumbTop + (kThumbSide - kPercentHeight) / 2,
                                       w - 3 * kMargin - kThumbSide, kPercentHeight));
    lbPercent->setFont(percentFont());
    lbPercent->setTextColor(percentColour());
    root->addSubview(lbPercent);

    const CGFloat toggleTop = thumbTop + kThumbSide + kMargin;
    btnWeibo = new UIButton(CGRectMake(kMargin, toggleTop, kToggleWidth, kToggleHeight));
    btnWeibo->setTitle(QStringLiteral("新浪微博"), UIControlStateNormal);
    btnQQuan = new UIButton(CGRectMake(2 * kMargin + kToggleWidth, toggleTop, kToggleWidth, kToggleHeight));
    btnQQuan->setTitle(QStringLiteral("朋友圈"), UIControlStateNormal);
    for (UIButton* b : {btnWeibo, btnQQuan}) {
        b->titleLabel()->setFont(toggleFont());
        b->setTitleColor(toggleOff(), UIControlStateNormal);
        b->setTitleColor(toggleOn(), UIControlStateSelected);
        root->addSubview(b);
    }
    btnWeibo->addTarget(this, &DynamicTextViewController::sendWeiboClicked, UIControlEventTouchUpInside);
    btnQQuan->addTarget(this, &DynamicTextViewController::sendQQuanClicked, UIControlEventTouchUpInside);

    btnSend = new UIButton(CGRectMake(0, 0, kSendWidth, kSendHeight));
    btnSend->setTitle(QStringLiteral("发送"), UIControlStateNormal);
    btnSend->titleLabel()->setFont(sendFont());
    btnSend->setTitleColor(sendTitle(), UIControlStateNormal);
    btnSend->setTitleColor(sendDisabledTitle(), UIControlStateDisabled);
    btnSend->addTarget(this, &DynamicTextViewController::sendBtnClicked, UIControlEventTouchUpInside);
    navigationItem()->setRightBarButtonItem(new UIBarButtonItem(btnSend));

    // A recorded file wins when both a file and a share are set.
    if (!m_videoFileName.isEmpty()) {
        m_newVfile = CVideoFile::getCVideoFromFile(m_videoFileName);
        setThumbImage(m_newVfile->firstFrameFile());
        m_isNewMode = true;
    } else if (m_share) {
        // Fills the text before textViewTextDidChanged runs below, so a share's longer text is cut
        // and counted like typed text.
        loadShareData();
        m_isNewMode = false;
    }
    setTitle(m_isNewMode ? QStringLiteral("发布视频") : QStringLiteral("转发视频"));
    // A file that is no movie, or a forward without a share, has nothing to post.
    const bool postable = m_isNewMode ? (m_newVfile && m_newVfile->length() > 0) : bool(m_share);
    btnSend->setEnabled(postable);
    // Called by hand so that the counter is right before the user's first edit.
    textViewTextDidChanged();

    // The handlers below may run after the screen is gone, so they test a guarded pointer.
    QPointer<DynamicTextViewController> self(this);
    NSNotificationCenter* center = NSNotificationCenter::defaultCenter();
    // Serves both outcomes, so a failed Weibo share does not hold back WeChat. The WeChat toggle
    // is read when the notice arrives, not when the post was sent.
    const auto afterWeibo = [self](const NSNotification&) {
        if (self && self->btnQQuan->isSelected())
            UIClock::schedule(self, kWeChatAfterWeiboMs, [self] {
                if (self)
                    self->ShareForQQuan();
            });
    };
    center->addObserver(this, kWeiboSendSuccessed, afterWeibo);
    center->addObserver(this, kWeiboSendFailed, afterWeibo);
    // A successful WeChat share is the last step, so the screen closes itself.
    center->addObserver(this, kWeiXinSendSuccessed, [self](const NSNotification&) {
        if (self)
            self->backBtnClicked();
    });
}

void DynamicTextViewController::viewWillAppear(bool animated)
{
    BaseUIViewController::viewWillAppear(animated);
    textView->becomeFirstResponder();
}

void DynamicTextViewController::viewDidDisappear(bool animated)
{
    BaseUIViewController::viewDidDisappear(animated);
    NSNotificationCenter::defaultCenter()->removeObserver(this);
}

void DynamicTextViewController::setThumbImage(const QString& pathOrAddress)
{
    // An empty path keeps the picture already shown.
    if (pathOrAddress.isEmpty())
        return;
    // A web picture loads asynchronously behind a placeholder and a spinner; a local file is read
    // at once.
    if (isWebAddress(pathOrAddress))
        setImageWithURL(fristImage, QUrl(pathOrAddress), UIImage::imageNamed(QStringLiteral("DefaultPortrait")),
                        UIActivityIndicatorViewStyleGray);
    else
        fristImage->setImage(UIImage::imageWithContentsOfFile(pathOrAddress));
}

void DynamicTextViewController::loadShareData()
{
    textView->setText(m_share->content());
    // The first picture serves as the video's cover; without one the thumbnail stays empty.
    if (!m_share->pictures().isEmpty())
        setThumbImage(m_share->pictures().first());
}

// The text is cut to its first 25 characters, but not while the input method is still composing.
void DynamicTextViewController::textViewTextDidChanged()
{
    // The size counts UTF-16 units, so a character outside the basic plane, such as many emoji,
    // uses two of the 25.
    if (!textView->hasMarkedText() && textView->text().size() > kTextLimit)
        textView->setText(textView->text().left(kTextLimit));
    // Text still being composed may pass the limit: at 27 units the difference is -2, and the
    // counter shows 0. The label is built after the text view gets its delegate, hence the check.
    if (remainTextCount)
        remainTextCount->setText(QStringLiteral("还可以输入%1字").arg(std::max<qsizetype>(0, kTextLimit - textView->text().size())));
}

// Both toggles only flip their selected state. nextStep reads them once the post has succeeded, so
// the choice can still change during an upload.
void DynamicTextViewController::sendWeiboClicked() { btnWeibo->setSelected(!btnWeibo->isSelected()); }
void DynamicTextViewController::sendQQuanClicked() { btnQQuan->setSelected(!btnQQuan->isSelected()); }

void DynamicTextViewController::setPosting(bool posting)
{
    // The flag makes sendBtnClicked return early and the button shows the same state. Only a
    // failed result clears it, so a post that went through cannot be sent again from this screen.
    m_posting = posting;
    btnSend->setEnabled(!posting);
}

void DynamicTextViewController::sendBtnClicked()
{
    if (m_posting)
        return;
    OLShareManager* shares = OLFactory::GetInstance()->shareManager();
    if (!shares)
        return;
    OLError error;
    bool started = false;
    const QString text = textView->text();
    // A recorded clip is uploaded with its size, length and first frame, and its callback can run
    // many times as progress comes in.
    if (m_isNewMode && m_newVfile) {
        started = shares->asyncAddShareVideo(text, m_newVfile->fileName(), m_newVfile->length(), m_newVfile->width(),
                                             m_newVfile->height(), m_newVfile->firstFrameFile(), false,
                                             OLAsyncCallback(this, &DynamicTextViewController::cbAsyncAddShareVideo), &error);
    } else if (!m_isNewMode && m_share) {
        // A forward reuses the stored video's address and measurements, so no file is uploaded and
        // no progress is shown.
        const QString first = m_share->pictures().isEmpty() ? QString() : m_share->pictures().first();
        started = shares->asyncAddShareForward(text, m_share->videoUrl(), m_share->fileSize(), m_share->length(),
                                               m_share->horizontalPixel(), m_share->verticalPixel(), first, kTypeVideo,
                                               OLAsyncCallback(this, &DynamicTextViewController::cbAsyncForwardShareVideo),
                                               &error);
    } else {
        return;
    }
    // The call never began, so no callback will come: the error is shown here, and the button
    // stays enabled for another try.
    if (!started) {
        handleAddBuddyError(error);
        return;
    }
    // Locked only once the call has started; the failure branches of the callbacks unlock it.
    setPosting(true);
}

void DynamicTextViewController::cbAsyncAddShareVideo(const OLAsyncResult& result)
{
    if (!result.successed()) {
        setPosting(false);
        handleAddBuddyError(result.error());
        return;
    }
    // A successful result may be one more progress report, so success alone does not mean that the
    // post is finished.
    const OLAddingShareResultPtr adding = result.result().value<OLAddingShareResultPtr>();
    if (!adding)
        return;
    if (adding->state == kUploading) {
        lbPercent->setText(percentText(adding->progress));
    } else if (adding->state == kUploaded) {
        lbPercent->setText(percentText(1));
        // The share created by the upload is kept because the outside services need its id and
        // addresses. m_isNewMode stays true, so the thumbnail still comes from the clip.
        m_share = adding->share;
        nextStep();
    }
}

void DynamicTextViewController::cbAsyncForwardShareVideo(const OLAsyncResult& result)
{
    if (!result.successed()) {
        setPosting(false);
        handleAddBuddyError(result.error());
        return;
    }
    // m_share is still the share being forwarded, and the outside services receive that one.
    nextStep();
}

void DynamicTextViewController::nextStep()
{
    // With both toggles on, only Weibo is asked here; its notice brings the WeChat share 500 ms
    // later. With neither, the screen closes at once.
    if (btnWeibo->isSelected())
        ShareForWeibo();
    else if (btnQQuan->isSelected())
        ShareForQQuan();
    else
        backBtnClicked();
}

QByteArray DynamicTextViewController::getDisplayThumbData() const
{
    if (m_isNewMode && m_newVfile)
        return m_newVfile->getThumbData();
    QByteArray data = UIImageJPEGRepresentation(fristImage->image(), kThumbQuality);
    // The lower quality encodes the displayed image anew, not the first JPEG. A result of 40000
    // bytes is made again at 0.3, one of 30000 goes out as it is, and exactly 32768 already counts
    // as too large.
    if (data.size() >= kThumbBytesLimit)
        data = UIImageJPEGRepresentation(fristImage->image(), kThumbLowQuality);
    return data;
}

void DynamicTextViewController::ShareForWeibo()
{
    if (!m_share)
        return;
    // The title is the share's own content, not the text box. The web page address is the one the
    // share builds for playing, while the stream address points at the video itself.
    QVariantMap request;
    request.insert(QStringLiteral("type"), QStringLiteral("share"));
    request.insert(QStringLiteral("text"), QString());
    request.insert(QStringLiteral("objectID"), m_share->tid());
    request.insert(QStringLiteral("title"), m_share->content());
    request.insert(QStringLiteral("thumbnailData"), getDisplayThumbData());
    request.insert(QStringLiteral("webpageUrl"), m_share->createVideoPlayUrl());
    request.insert(QStringLiteral("videoStreamUrl"), m_share->videoUrl());
    WeiboSDK::sendRequest(request);
}

void DynamicTextViewController::ShareForQQuan()
{
    if (!m_share)
        return;
    SendMessageToWXReq req;
    req.bText = false;
    req.scene = 1;
    // Unlike the Weibo request, this takes the text as it stands in the box now, and its link is
    // the video's address.
    req.message.title = textView->text();
    req.message.thumbData = getDisplayThumbData();
    req.message.mediaObject.webpageUrl = m_share->videoUrl();
    WXApi::sendReq(req);
}

void DynamicTextViewController::backBtnClicked()
{
    // Without a navigation controller there is nothing to pop, and the call does nothing.
    if (UINavigationController* nav = navigationController())
        nav->popViewControllerAnimated(true);
}

void DynamicTextViewController::handleAddBuddyError(const OLError& error)
{
    // Shared by both modes, for a call that could not start as well as for a failed result.
    OLVideoAlert(this, error.getDescription());
}
