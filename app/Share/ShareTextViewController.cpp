/*
 * Runs the screen where a user composes a share of text, pictures or a clip, or adds words to a
 * share being forwarded. viewDidLoad chooses by share(): a new post is drawn by updateUIContent
 * and updateUIImage according to m_mediaType (1 text, 2 pictures, 3 video), a forward by
 * updateReplyUIContent. Callbacks of the album, camera and recorder bring file paths through
 * updateParams into m_images, which the grid, the send and the discard all read. placeContainer
 * moves the bottom bar as the keyboard and the shared emoticon panel take turns, tracked by
 * m_keyboardUp and m_inputType. sendBtnClicked gathers everything for the forward block or the
 * delegate, then closes the screen.
 */
#include "Share/ShareTextViewController.h"

#include "Base/OLFactory.h"
#include "Base/OLLog.h"
#include "Chat/UITextView+UI.h"
#include "Common/OLShareServices.h"
#include "Common/UIViewController+ShareText.h"
#include "Common/UIImageView+Indicator.h"
#include "Manager/Model/OLAccount.h"
#include "Manager/Model/OLShare.h"
#include "Manager/OLAccountManager.h"
#include "OrvaleFaceAppDelegate.h"
#include "Share/ShareStyle.h"
#include "Share/VideoPlayerViewController.h"
#include "Share/ui/ShareAliasControls.h"
#include "Utils/OLAnalytics.h"
#include "VideoRecord/CVideoFile.h"
#include "uikit/UIKit.h"
#include "uikit/UILayoutView.h"

#include <QPlainTextEdit>
#include <QTextDocument>

namespace {

const QString kPageText = QStringLiteral("P1036文字留言页面");
const QString kPagePictures = QStringLiteral("P1045发图片页面");
// Both sheets report to the same delegate method, which tells them apart by these tags. The plain
// notices of the topic box are made with a null delegate, so they need no tag.
constexpr NSInteger kSheetBack = 100;
constexpr NSInteger kSheetAdd = 101;

OrvaleFaceAppDelegate* navigation() { return OrvaleFaceAppDelegate::shared(); }

// Decides between a download and a local file load. The prefix match is case-sensitive, and
// whatever fails it is treated as a path on disk.
bool isWebAddress(const QString& url)
{
    return url.startsWith(QLatin1String("http:")) || url.startsWith(QLatin1String("https:"));
}

UIButton* makeButton(UIView* parent, const QString& title = {})
{
    auto* b = new UIButton;
    if (!title.isEmpty())
        b->setTitle(title, UIControlStateNormal);
    parent->addSubview(b);
    return b;
}

void styleCheckIcon(UIImageView* icon, bool checked)
{
    icon->setImage(UIImage::imageNamed(checked ? QStringLiteral("share_icon_checked") : QStringLiteral("share_icon_unchecked")));
}

} // namespace

ShareTextViewController::ShareTextViewController() = default;

// The panel is released here as well as in viewDidDisappear, so that a composer destroyed without
// that call doesn't leave itself as the delegate of the shared panel.
ShareTextViewController::~ShareTextViewController()
{
    NSNotificationCenter::defaultCenter()->removeObserver(this);
    releaseEmotionPanel();
    OLLog(OLLogLevelInfo, QStringLiteral("share composer closed"));
}

// --- Set-up

void ShareTextViewController::applyParams(const ShareTextViewParamPtr& param)
{
    OLSetShareTextParam(this, param);
    m_mediaType = param->mediaType;
    m_textPlaceHolder = param->placeHolder;
    m_shareToFamily = param->bShowShareToFamily;
    m_shareToAnonym = param->bShowShareToAnonym;
    m_imageSelectMaxCount = param->selectImageMaxCount;
    m_hasTopic = false;
}

// A null param keeps the current settings and just redraws. Before the view is loaded the values
// are merely stored, and viewDidLoad picks them up.
void ShareTextViewController::updateParams(const ShareTextViewParamPtr& param)
{
    if (param)
        applyParams(param);
    if (isViewLoaded())
        updateUIContent();
}

void ShareTextViewController::updateParams(const QStringList& paths, const ShareTextViewParamPtr& param)
{
    if (param)
        applyParams(param);
    // Paths are taken in picture or video mode and ignored in the others, so the mode has to be
    // set before this point. The clip goes into m_images like a picture does, which is how giving
    // up the post finds its file too.
    if (m_mediaType == 2 || m_mediaType == 3) {
        loadImages(paths);
        if (!m_images.isEmpty()) {
            // Both fields follow the first entry of the whole list, not the first of the new
            // paths: with a.jpg already present, adding b.jpg leaves them on a.jpg.
            m_preImage = UIImage::imageWithContentsOfFile(m_images.first().fileUrl);
            m_videoFileName = m_images.first().fileUrl;
        }
    }
    if (isViewLoaded()) {
        // The order matters: updateUIContent sets the height of viewMiddle, and updateUIImage
        // places the grid below its bottom edge.
        updateUIContent();
        updateUIImage();
    }
}

// Appends to what is already there, so a second trip to the album adds to the earlier choice
// instead of replacing it.
void ShareTextViewController::loadImages(const QStringList& paths)
{
    for (const QString& path : paths)
        m_images.append(ShareImageObject{path, UIImage::imageWithContentsOfFile(path)});
}

void ShareTextViewController::addPictureFiles(const QStringList& paths)
{
    ShareTextViewParamPtr param = OLShareTextParam(this);
    // The switch to picture mode comes before updateParams, which would otherwise drop the paths
    // when the composer was opened for text. Without an attached param the mode stays as it is.
    if (param)
        param->mediaType = 2;
    updateParams(paths, param);
}

// --- The view

void ShareTextViewController::loadView()
{
    // The layout callback can fire as soon as the root view gets a size, before the controls below
    // exist. layoutForSize returns early while textView is null for that reason.
    setView(new UILayoutView([this] { layoutForSize(); }));
    UIView* root = view();
    root->setBackgroundColor(ShareStyle::composeBackground());

    textView = new UITextView;
    textView->setFont(ShareStyle::composeTextFont());
    textView->setTextColor(ShareStyle::composeText());
    root->addSubview(textView);
    remainTextCount = new UILabel;
    remainTextCount->setFont(ShareStyle::composeCounterFont());
    remainTextCount->setTextAlignment(NSTextAlignmentRight);
    remainTextCount->setBackgroundColor(ShareStyle::composeAreaBackground());
    root->addSubview(remainTextCount);

    viewMiddle = new UIView;
    viewMiddle->setBackgroundColor(ShareStyle::composeAreaBackground());
    root->addSubview(viewMiddle);
    fristImage = new UIImageView;
    fristImage->setContentMode(UIViewContentModeScaleAspectFill);
    fristImage->setClipsToBounds(true);
    viewMiddle->addSubview(fristImage);
    btnPlay = makeButton(viewMiddle);
    btnPlay->addTarget(this, &ShareTextViewController::PlayBtnClicked, UIControlEventTouchUpInside);
    viewAdd = new UIView;
    viewMiddle->addSubview(viewAdd);
    btnAddPicture = makeButton(viewAdd);
    btnAddPicture->addTarget(this, &ShareTextViewController::btnAddImageClicked, UIControlEventTouchUpInside);
    btnAddVideo = makeButton(viewAdd);
    btnAddVideo->addTarget(this, &ShareTextViewController::btnAddVideoClicked, UIControlEventTouchUpInside);
    btnAddTopic = makeButton(viewMiddle, QStringLiteral("#话题#"));
    btnAddTopic->addTarget(this, &ShareTextViewController::btnAddTopicClicked, UIControlEventTouchUpInside);

    viewImage = new UIView;
    root->addSubview(viewImage);

    viewBottom = new UIView;
    root->addSubview(viewBottom);
    btnWeibo = makeButton(viewBottom, QStringLiteral("新浪微博"));
    btnQQuan = makeButton(viewBottom, QStringLiteral("朋友圈"));
    for (UIButton* b : {btnWeibo, btnQQuan}) {
        b->titleLabel()->setFont(ShareStyle::composeToggleFont());
        b->setTitleColor(ShareStyle::checkUnselected(), UIControlStateNormal);
        b->setTitleColor(ShareStyle::checkSelected(), UIControlStateSelected);
    }
    btnWeibo->addTarget(this, &ShareTextViewController::sendWeiboClicked, UIControlEventTouchUpInside);
    btnQQuan->addTarget(this, &ShareTextViewController::sendQQuanClicked, UIControlEventTouchUpInside);

    viewTopic = new UIView;
    viewTopic->setBackgroundColor(ShareStyle::composeAreaBackground());
    viewTopic->setHidden(true);
    root->addSubview(viewTopic);
    textviewTopic = new UITextField;
    viewTopic->addSubview(textviewTopic);
    UIButton* topicOk = makeButton(viewTopic, QStringLiteral("确定"));
    // The two topic buttons have no fields of their own; layoutForSize finds them among the
    // subviews by tags 1 and 2 and puts them in the right and left half of the box.
    topicOk->setTag(1);
    topicOk->addTarget(this, &ShareTextViewController::btnTopicOKClicked, UIControlEventTouchUpInside);
    UIButton* topicCancel = makeButton(viewTopic, QStringLiteral("取消"));
    topicCancel->setTag(2);
    topicCancel->addTarget(this, &ShareTextViewController::btnTopicCancelClicked, UIControlEventTouchUpInside);
    for (UIButton* b : {topicOk, topicCancel})
        b->setTitleColor(ShareStyle::composeSendTitle(), UIControlStateNormal);

    // Added to the root after the strip, the grid and the toggles, so the bar and the emoticon
    // panel are drawn over them when the keyboard pushes the container up.
    viewEmoitonContainer = new UIView;
    root->addSubview(viewEmoitonContainer);
    viewEmotionTop = new UIView;
    viewEmotionTop->setBackgroundColor(ShareStyle::composeBarBackground());
    viewEmoitonContainer->addSubview(viewEmotionTop);
    btnShareToFamily = makeButton(viewEmotionTop, QStringLiteral("同步到实名圈"));
    imageviewIconShareToFamily = new UIImageView;
    viewEmotionTop->addSubview(imageviewIconShareToFamily);
    btnShareToAnonym = makeButton(viewEmotionTop, QStringLiteral("同步到匿名圈"));
    imageviewIconShareToAnonym = new UIImageView;
    viewEmotionTop->addSubview(imageviewIconShareToAnonym);
    for (UIButton* b : {btnShareToFamily, btnShareToAnonym}) {
        b->titleLabel()->setFont(ShareStyle::composeCheckFont());
        b->setTitleColor(ShareStyle::composeCheckTitle(), UIControlStateNormal);
    }
    btnShareToFamily->addTarget(this, &ShareTextViewController::btnShareToFamilyClicked, UIControlEventTouchUpInside);
    btnShareToAnonym->addTarget(this, &ShareTextViewController::btnShareToAnonymClicked, UIControlEventTouchUpInside);
    btnFace = makeButton(viewEmotionTop);
    btnFace->setImage(UIImage::imageNamed(QStringLiteral("Button_emotion_normal")), UIControlStateNormal);
    btnFace->addTarget(this, &ShareTextViewController::btnEmotionClicked, UIControlEventTouchUpInside);
    btnText = makeButton(viewEmotionTop);
    btnText->setImage(UIImage::imageNamed(QStringLiteral("Button_keyboard_normal")), UIControlStateNormal);
    btnText->addTarget(this, &ShareTextViewController::btnTextClicked, UIControlEventTouchUpInside);
    // btnFace and btnText share one spot on the bar and swap visibility: the face is offered while
    // text input is current, the keyboard icon while the emoticon panel is.
    btnText->setHidden(true);
    viewEditAlias = new UIView;
    viewEmotionTop->addSubview(viewEditAlias);
    btnEditAlias = makeButton(viewEditAlias);
    btnEditAlias->titleLabel()->setFont(ShareStyle::checkFont());
    btnEditAlias->addTarget(this, &ShareTextViewController::btnEditAliasClicked, UIControlEventTouchUpInside);
    btnEditUseAlias = makeButton(viewEditAlias);
    btnEditUseAlias->setImage(UIImage::imageNamed(QStringLiteral("share_btn_alias_edit")), UIControlStateNormal);
    btnEditUseAlias->addTarget(this, &ShareTextViewController::btnEditUseAliasClicked, UIControlEventTouchUpInside);

    // Gets no superview here, because viewDidLoad wraps it in the right item of the navigation
    // bar.
    btnSend = new UIButton(CGRectMake(0, 0, 50, 30));
    btnSend->setTitle(QStringLiteral("发布"), UIControlStateNormal);
    btnSend->titleLabel()->setFont(ShareStyle::composeSendFont());
    btnSend->setTitleColor(ShareStyle::composeSendTitle(), UIControlStateNormal);
    btnSend->addTarget(this, &ShareTextViewController::sendBtnClicked, UIControlEventTouchUpInside);
}

void ShareTextViewController::viewDidLoad()
{
    BaseUIViewController::viewDidLoad();
    setTitle(QStringLiteral("发布"));
    ShareTextViewParamPtr param = OLShareTextParam(this);
    // A mode outside 1 to 3 becomes text, and the correction is written into the param so later
    // readers see it: a mediaType of 7 turns into 1. With no param at all the mode is 0, which
    // updateUIContent draws with both the thumbnail and the add buttons.
    if (param && (param->mediaType < 1 || param->mediaType > 3))
        param->mediaType = 1;
    m_mediaType = param ? param->mediaType : 0;

    m_placeHolderShowing = false;
    textView->setDelegate(this);
    textView->setClipsToBounds(true);
    textView->editor()->document()->setDocumentMargin(ShareStyle::kComposeTextInset);
    remainTextCount->setTextColor(ShareStyle::composeGrey());
    textViewShowLeftWord();
    viewTopic->layer()->setCornerRadius(ShareStyle::kComposeTopicCorner);
    viewTopic->layer()->setBorderWidth(ShareStyle::kComposeTopicBorderWidth);
    viewTopic->layer()->setBorderColor(ShareStyle::composeTopicBorder());

    // A share set before the view loads makes this a forward. updateReplyUIContent then clears
    // m_isNewMode, and from there on updateUIContent does nothing.
    if (!share()) {
        updateUIContent();
        updateUIImage();
    } else {
        updateReplyUIContent();
    }

    // The outside clients' answers; the composer starts no post, so these come from elsewhere.
    QPointer<ShareTextViewController> self(this);
    NSNotificationCenter* center = NSNotificationCenter::defaultCenter();
    center->addObserver(this, QStringLiteral("WeiboSendSuccessed"), [self](const NSNotification&) {
        // With the second toggle selected the Weibo answer leaves the screen open, and the WeiXin
        // answer below is the one that closes it.
        if (self && !self->btnQQuan->isSelected())
            self->close();
    });
    center->addObserver(this, QStringLiteral("WeiXinSendSuccessed"), [self](const NSNotification&) {
        if (self)
            self->close();
    });

    UIButton* back = OLStyleBackButton();
    back->addTarget(this, &ShareTextViewController::backBtnClicked, UIControlEventTouchUpInside);
    navigationItem()->setLeftBarButtonItem(new UIBarButtonItem(back));
    navigationItem()->setRightBarButtonItem(new UIBarButtonItem(btnSend));
    // Set after the default title so that a title given by the caller wins.
    if (!m_navTitle.isEmpty())
        setTitle(m_navTitle);
}

void ShareTextViewController::viewWillLayoutSubviews() { layoutForSize(); }

// Reached both from the root view's callback and from viewWillLayoutSubviews. The remembered size
// turns a repeated call into a no-op, which matters because updateUIImage rebuilds every tile each
// time it runs.
void ShareTextViewController::layoutForSize()
{
    if (!textView || view()->bounds().size() == m_laidOutSize)
        return;
    m_laidOutSize = view()->bounds().size();
    const CGFloat w = view()->bounds().width();
    textView->setFrame(CGRectMake(0, 0, w, ShareStyle::kComposeTextHeight));
    remainTextCount->setFrame(CGRectMake(0, ShareStyle::kComposeTextHeight, w - ShareStyle::kComposeGridLeft, ShareStyle::kComposeCounterHeight));
    const CGSize topic = ShareStyle::composeTopicSize();
    viewTopic->setFrame(CGRectMake((w - topic.width()) / 2, ShareStyle::kComposeTopicTop, topic.width(), topic.height()));
    textviewTopic->setFrame(CGRectMake(10, 10, topic.width() - 20, 40));
    for (UIView* v : viewTopic->subviews())
        if (v->tag() == 1 || v->tag() == 2)
            v->setFrame(CGRectMake(v->tag() == 1 ? topic.width() / 2 : 0, topic.height() - 50, topic.width() / 2, 40));
    // Either branch sets the frame of viewMiddle, which updateUIImage needs right afterwards to
    // place the grid.
    if (m_isNewMode)
        updateUIContent();
    else
        layoutReplyUI();
    updateUIImage();
    // The bar goes to the bottom edge when neither the keyboard nor the emoticon panel is up. In
    // the other cases a resize leaves its top where keyboardWillShow or btnEmotionClicked put it.
    if (!m_keyboardUp && m_inputType == 0)
        placeContainer(view()->bounds().height() - ShareStyle::kComposeBarHeight);
}

void ShareTextViewController::viewWillAppear(bool animated)
{
    UIViewController::viewWillAppear(animated);
    QPointer<ShareTextViewController> self(this);
    NSNotificationCenter* center = NSNotificationCenter::defaultCenter();
    // Only while the screen has its view: a screen popped and waiting for deletion hears nothing.
    const auto shown = [self] { return self && self->isViewLoaded() && self->view()->window(); };
    // Registered on each appearance because viewDidDisappear removes this object's observers. The
    // QPointer guards against a controller that has already been deleted when a notification
    // arrives.
    center->addObserver(this, UIKeyboardWillShowNotification, [self, shown](const NSNotification& n) {
        if (shown())
            self->keyboardWillShow(n.userInfo);
    });
    center->addObserver(this, UIKeyboardDidShowNotification, [self, shown](const NSNotification&) {
        // The user can leave the emoticon panel by tapping the text instead of btnText. Without
        // this reset m_inputType would stay 1 and keyboardWillHide would leave the bar in the
        // middle of the screen.
        if (shown())
            self->m_inputType = 0;
    });
    center->addObserver(this, UIKeyboardWillHideNotification, [self, shown](const NSNotification&) {
        if (shown())
            self->keyboardWillHide();
    });
    // The hint is real text in the editor. On a return to this screen with the hint still showing
    // the text is not empty, so the block is skipped and the grey colour is not saved as the
    // user's text colour.
    if (!m_textPlaceHolder.isEmpty() && textView->text().isEmpty()) {
        m_savedTextColor = textView->textColor();
        textView->setTextColor(ShareStyle::composeGrey());
        textView->setText(m_textPlaceHolder);
        m_placeHolderShowing = true;
    }
    textViewShowLeftWord();
}

void ShareTextViewController::viewDidAppear(bool animated)
{
    UIViewController::viewDidAppear(animated);
    // The page name is kept in a field because the mode can change while the screen is up. A page
    // begun as text is still ended as text after a picture was added, so begin and end stay
    // paired. Modes 0 and 3 report no page.
    m_analyticsPage = m_mediaType == 1 ? kPageText : m_mediaType == 2 ? kPagePictures : QString();
    if (!m_analyticsPage.isEmpty())
        OLAnalyticsBeginPage(m_analyticsPage);
}

// The emoticon panel is the chat's shared one: it leaves with the screen, never goes down with its view.
void ShareTextViewController::releaseEmotionPanel()
{
    ChatEmotionViewController* emotion = ChatEmotionViewController::ChatEmotionViewControllerInstance();
    // The isViewLoaded test comes before any call to view(), which would build the panel's view
    // again just to take it away.
    if (!emotion || !emotion->isViewLoaded() || !viewEmoitonContainer)
        return;
    if (emotion->view()->superview() == viewEmoitonContainer)
        emotion->view()->removeFromSuperview();
    // Another screen may have claimed the panel in the meantime, so the delegate is cleared only
    // while it is still this controller.
    if (emotion->delegate() == this)
        emotion->setDelegate(nullptr);
}

void ShareTextViewController::viewDidDisappear(bool animated)
{
    UIViewController::viewDidDisappear(animated);
    releaseEmotionPanel();
    NSNotificationCenter::defaultCenter()->removeObserver(this);
    if (!m_analyticsPage.isEmpty())
        OLAnalyticsEndPage(m_analyticsPage);
    if (ChatEmotionViewController* emotion = ChatEmotionViewController::ChatEmotionViewControllerInstance())
        if (emotion->isViewLoaded() && emotion->btnSend())
            emotion->btnSend()->setHidden(false);
}

// --- The upper part by mode

void ShareTextViewController::updateUIContent()
{
    if (!isViewLoaded() || !m_isNewMode)
        return;
    btnSend->setTitle(QStringLiteral("发布"), UIControlStateNormal);
    const CGFloat w = view()->bounds().width();
    const CGFloat s = ShareStyle::composeTileSide(w);
    const CGFloat top = ShareStyle::kComposeTextHeight + ShareStyle::kComposeCounterHeight;
    CGFloat strip = ShareStyle::kComposeStripText;
    bool thumb = true;
    bool add = true;
    // Cleared first because the method runs repeatedly, and an image from the previous mode would
    // otherwise stay in the view.
    fristImage->setImage(UIImage());
    btnPlay->setBackgroundImage(UIImage(), UIControlStateNormal);
    if (m_mediaType == 1) {
        thumb = false;
    } else if (m_mediaType == 2) {
        strip = ShareStyle::kComposeStripMedia;
        thumb = add = false;
    } else if (m_mediaType == 3) {
        add = false;
        strip = ShareStyle::kComposeStripMedia;
        if (!m_videoFileName.isEmpty()) {
            // The result can be null. The play button still appears then, without a first frame
            // behind it, and sendBtnClicked leaves the file fields of the post unset.
            m_newVfile = CVideoFile::getCVideoFromFile(m_videoFileName);
            // Room for one tile plus the margin above it. With a tile of 100 and a margin of 10
            // the strip is 110 high, and the side computed below comes back to 100.
            strip = std::floor(s + ShareStyle::kComposeStripMedia);
            btnPlay->setBackgroundImage(UIImage::imageNamed(QStringLiteral("share_btn_video_play")), UIControlStateNormal);
            if (m_newVfile)
                fristImage->setImage(UIImage::imageWithContentsOfFile(m_newVfile->firstFrameFile()));
        }
    }
    // Picture mode is the one with neither thumbnail nor add buttons. If no also-publish check is
    // offered either, the strip collapses and the grid moves up towards the counter; otherwise the
    // thin margin remains.
    if (!m_shareToFamily && !m_shareToAnonym && !add && !thumb)
        strip = 0;
    viewMiddle->setFrame(CGRectMake(0, top, w, strip));
    fristImage->setHidden(!thumb);
    btnPlay->setHidden(!thumb);
    // The thumbnail inside its strip (the strip of a composer without a mode is lower than a tile).
    const CGFloat side = std::max<CGFloat>(0, std::min(s, strip - ShareStyle::kComposeStripMedia));
    fristImage->setFrame(CGRectMake(ShareStyle::kComposeGridLeft, ShareStyle::kComposeStripMedia, side, side));
    btnPlay->setFrame(fristImage->frame());
    viewAdd->setHidden(!add);
    viewAdd->setFrame(CGRectMake(0, 0, w, ShareStyle::kComposeStripText));
    btnAddTopic->setHidden(!m_hasTopic);
    const UIEdgeInsets caps = ShareStyle::composeAddCaps();
    btnAddPicture->setBackgroundImage(UIImage::imageNamed(QStringLiteral("share_btn_addimage")).resizableImageWithCapInsets(caps),
                                      UIControlStateNormal);
    btnAddPicture->setBackgroundImage(
        UIImage::imageNamed(QStringLiteral("share_btn_addimage_down")).resizableImageWithCapInsets(caps), UIControlStateSelected);
    btnAddVideo->setBackgroundImage(UIImage::imageNamed(QStringLiteral("share_btn_addvideo")).resizableImageWithCapInsets(caps),
                                    UIControlStateNormal);
    btnAddVideo->setBackgroundImage(
        UIImage::imageNamed(QStringLiteral("share_btn_addvideo_down")).resizableImageWithCapInsets(caps), UIControlStateSelected);
    const ShareTextViewParamPtr param = OLShareTextParam(this);
    btnAddVideo->setHidden(!param || !param->bShowAddVideo);
    // Square buttons filling the strip between an upper and a lower margin: a strip of 80 with
    // margins of 10 gives a side of 60.
    const CGFloat a = ShareStyle::kComposeStripText - 2 * ShareStyle::kComposeStripMedia;
    btnAddPicture->setFrame(CGRectMake(ShareStyle::kComposeGridLeft, ShareStyle::kComposeStripMedia, a, a));
    btnAddVideo->setFrame(CGRectMake(ShareStyle::kComposeGridLeft + a + ShareStyle::kComposeGridGap, ShareStyle::kComposeStripMedia, a, a));
    updateUIEmotionTop();
}

// Replaces the attached param with one made for forwards, so the bar shows the alias controls and
// the editor gets the forward's hint. The hint itself is put into the editor later, by
// viewWillAppear.
void ShareTextViewController::updateReplyUIContent()
{
    auto param = std::make_shared<ShareTextViewParam>();
    param->bShowAlias = true;
    param->bShowAddImage = false;
    param->bShowAddVideo = false;
    param->placeHolder = QStringLiteral("写点什么吧，有助于帮你拉票！");
    OLSetShareTextParam(this, param);
    m_textPlaceHolder = param->placeHolder;
    m_isNewMode = false;
    btnSend->setTitle(QStringLiteral("完成"), UIControlStateNormal);
    viewAdd->setHidden(true);
    viewImage->setHidden(true);
    layoutReplyUI();
    // The forwarded share through the share services, as the share sheets read it.
    const OLShareFacts forwarded = OLShareServices::factsOf(share());
    if (!forwarded.pictures.isEmpty()) {
        const QString first = forwarded.pictures.first();
        if (isWebAddress(first))
            setImageWithURL(fristImage, QUrl(first), UIActivityIndicatorViewStyleGray);
        else
            fristImage->setImage(UIImage::imageWithContentsOfFile(first));
    }
    const int type = forwarded.type;
    // The button covers the thumbnail for pictures as well as for video. For type 2 it carries no
    // play image but still receives the tap, and PlayBtnClicked then opens the picture.
    fristImage->setHidden(type != 2 && type != 3);
    btnPlay->setHidden(type != 2 && type != 3);
    if (type == 3)
        btnPlay->setBackgroundImage(UIImage::imageNamed(QStringLiteral("share_btn_video_play")), UIControlStateNormal);
    if (forwarded.role == 4) {
        labelForwardTitle = new UILabel;
        labelForwardTitle->setNumberOfLines(0);
        labelForwardTitle->setFont(ShareStyle::composeForwardFont());
        labelForwardTitle->setText(m_forwardTitle);
        viewMiddle->addSubview(labelForwardTitle);
    }
    // Laid out a second time because the title label may have been created since the first call,
    // and it gets its frame there.
    layoutReplyUI();
    updateUIEmotionTop();
}

// The forward's strip for the view's width: the thumbnail, the play button over it, the words beside it.
void ShareTextViewController::layoutReplyUI()
{
    const CGFloat w = view()->bounds().width();
    const CGFloat s = ShareStyle::composeTileSide(w);
    viewMiddle->setFrame(CGRectMake(0, ShareStyle::kComposeTextHeight + ShareStyle::kComposeCounterHeight, w,
                                    std::floor(s + ShareStyle::kComposeStripMedia * 2)));
    fristImage->setFrame(CGRectMake(ShareStyle::kComposeGridLeft, ShareStyle::kComposeStripMedia, s, s));
    btnPlay->setFrame(fristImage->frame());
    if (labelForwardTitle) {
        const CGRect f = fristImage->frame();
        // The label starts 5 to the right of the thumbnail and ends 5 plus the grid margin before
        // the edge. For a width of 320, a margin of 10 and a thumbnail ending at 100, it runs from
        // 105 to 305.
        labelForwardTitle->setFrame(CGRectMake(f.right() + 5, f.top(), w - f.right() - 10 - ShareStyle::kComposeGridLeft, f.height()));
    }
    updateUIEmotionTop();
}

// --- Text, hint and counter

QString ShareTextViewController::getContents() const
{
    return m_placeHolderShowing ? QString() : textView->text();
}

// Replaces the contents from code and keeps the hint's three parts in step: the text, its colour
// and m_placeHolderShowing. An empty text brings the hint back; if the hint is already up, just
// the counter is refreshed and the saved colour is left alone.
void ShareTextViewController::setContents(const QString& text)
{
    if (!text.isEmpty()) {
        if (m_placeHolderShowing)
            textView->setTextColor(m_savedTextColor);
        textView->setText(text);
        m_placeHolderShowing = false;
    } else if (!m_placeHolderShowing) {
        m_savedTextColor = textView->textColor();
        textView->setTextColor(ShareStyle::composeGrey());
        textView->setText(m_textPlaceHolder);
        m_placeHolderShowing = true;
    }
    textViewShowLeftWord();
}

void ShareTextViewController::textViewShowLeftWord()
{
    // The length is counted in UTF-16 units, so an emoji outside the basic plane uses two. Text
    // set from code may exceed the limit, and the counter then stops at 0 instead of going
    // negative.
    const int left = m_placeHolderShowing ? kTextLimit : std::max<int>(0, kTextLimit - int(getContents().size()));
    remainTextCount->setText(QString::asprintf("%d", left));
}

void ShareTextViewController::textViewDidBeginEditing(UITextView* view) { textViewShouldBeginEditing(view); }

// Takes the hint away before the first input. It can be called any number of times, because the
// flag makes every call after the first do nothing; the did-begin callback and the emoticon input
// rely on that.
bool ShareTextViewController::textViewShouldBeginEditing(UITextView*)
{
    if (m_placeHolderShowing) {
        m_placeHolderShowing = false;
        textView->setText(QString());
        textView->setTextColor(m_savedTextColor);
    }
    return true;
}

void ShareTextViewController::textViewDidChange(UITextView* view)
{
    // While an input method composes, the text may pass the limit; the committed characters are cut.
    if (view->hasMarkedText())
        return;
    if (!m_placeHolderShowing && view->text().size() > kTextLimit)
        view->setText(view->text().left(kTextLimit));
    textViewShowLeftWord();
}

void ShareTextViewController::onEmotionClicked(const QString& code)
{
    // An emoticon can arrive from the panel without the editor gaining focus. The hint has to be
    // removed by hand here, or the code would be inserted into it.
    textViewShouldBeginEditing(textView);
    textView->insertText(code);
}

void ShareTextViewController::onDeleteEmotionClicked() { deleteSystemEmotion(textView); }

// --- Topic

void ShareTextViewController::showTopicView(bool show)
{
    if (show)
        textviewTopic->setText(QString());
    viewMiddle->setHidden(show);
    viewTopic->setHidden(!show);
}

void ShareTextViewController::btnAddTopicClicked() { showTopicView(true); }
void ShareTextViewController::btnTopicCancelClicked() { showTopicView(false); }

void ShareTextViewController::btnTopicOKClicked()
{
    const QString topic = textviewTopic->text();
    if (topic.isEmpty()) {
        (new UIActionSheet(QStringLiteral("话题不能为空"), nullptr, QStringLiteral("确定"), QString()))->showInView(view());
    } else {
        // The two-argument arg fills both places in one pass, so a %1 or %2 typed by the user is
        // not taken for a placeholder. Topic "ab" with text "cd" gives "#ab#cd", which counts as 6
        // characters; exactly kTextLimit is still accepted.
        const QString text = QStringLiteral("#%1#%2").arg(topic, getContents());
        if (text.size() > kTextLimit)
            (new UIActionSheet(QStringLiteral("超过字数限制"), nullptr, QStringLiteral("确定"), QString()))->showInView(view());
        else
            setContents(text);
    }
    // The box closes in every case, also after a refusal. The written text is unchanged then, but
    // the typed topic is gone, since showTopicView empties the field on the next opening.
    showTopicView(false);
}

// --- The bar over the keyboard: the also-publish checks, the alias controls, the emoticon switch

void ShareTextViewController::updateChecks()
{
    const bool media = m_mediaType != 1;
    const struct {
        UIButton* button;
        UIImageView* icon;
        bool offered;
    } checks[] = {{btnShareToFamily, imageviewIconShareToFamily, m_shareToFamily}, {btnShareToAnonym, imageviewIconShareToAnonym, m_shareToAnonym}};
    CGFloat x = OLSpacing::kSmall;
    const CGFloat h = ShareStyle::kComposeBarHeight;
    const CGFloat icon = ShareStyle::kComposeCheckIcon;
    for (const auto& c : checks) {
        const bool shown = c.offered && media;
        c.button->setHidden(!shown);
        c.icon->setHidden(!shown);
        styleCheckIcon(c.icon, c.button->isSelected());
        if (!shown)
            continue;
        c.icon->setFrame(CGRectMake(x, (h - icon) / 2, icon, icon));
        c.button->setFrame(CGRectMake(x + icon, 0, ShareStyle::kComposeCheckWidth, h));
        x += ShareStyle::kComposeCheckWidth + icon + OLSpacing::kSmall;
    }
}

// Empty when there is no account manager, no account or no alias. Callers treat all three alike,
// as nothing to sign with yet.
QString ShareTextViewController::ownAlias() const
{
    OLAccountManager* accounts = OLFactory::GetInstance()->accountManager();
    const OLAccountPtr account = accounts ? accounts->account() : nullptr;
    return account ? account->alias() : QString();
}

void ShareTextViewController::updateUIEmotionTop()
{
    if (!isViewLoaded())
        return;
    const CGFloat w = view()->bounds().width();
    const CGFloat h = ShareStyle::kComposeBarHeight;
    viewEmotionTop->setFrame(CGRectMake(0, 0, w, h));
    updateChecks();
    const ShareTextViewParamPtr param = OLShareTextParam(this);
    const CGFloat b = ShareStyle::kComposeBarButton;
    if (!param || !param->bShowAlias) {
        btnEditAlias->setHidden(true);
        btnEditUseAlias->setHidden(true);
        viewEditAlias->setHidden(true);
        viewEditAlias->setFrame(CGRectMake(w, 0, 0, h));
        btnText->setFrame(CGRectMake(w - b, (h - b) / 2, b, b));
    } else {
        viewEditAlias->setHidden(false);
        btnEditAlias->setHidden(false);
        // The alias area is laid out first because its left edge fixes the position of the
        // emoticon switch. Without the area the switch sits against the right edge of the bar.
        OLLayoutAliasControls(viewEditAlias, btnEditAlias, btnEditUseAlias, ownAlias(), w, h);
        btnText->setFrame(CGRectMake(viewEditAlias->frame().left() - ShareStyle::kAliasEdgeGap - b, (h - b) / 2, b, b));
    }
    btnFace->setFrame(btnText->frame());
}

// The single place that moves the bar. The container reaches from top to the lower edge of the
// view, so the emoticon panel inside it has its room below the bar. The frames of viewMiddle and
// viewImage must be current, because the toggles are placed under the lower visible one.
void ShareTextViewController::placeContainer(CGFloat top)
{
    const CGFloat w = view()->bounds().width();
    viewEmoitonContainer->setFrame(CGRectMake(0, top, w, view()->bounds().height() - top));
    viewEmotionTop->layer()->setBorderColor(ShareStyle::composeBarBorder());
    viewEmotionTop->layer()->setBorderWidth(ShareStyle::kComposeBarBorderWidth);
    // The bottom strip with the toggles stays above the bar.
    const CGFloat gridBottom = viewImage->isHidden() ? viewMiddle->frame().bottom() : viewImage->frame().bottom();
    viewBottom->setFrame(CGRectMake(0, gridBottom + OLSpacing::kSmall, w, ShareStyle::kComposeToggleHeight));
    btnWeibo->setFrame(CGRectMake(ShareStyle::kComposeGridLeft, 0, ShareStyle::kComposeToggleWidth, ShareStyle::kComposeToggleHeight));
    btnQQuan->setFrame(CGRectMake(btnWeibo->frame().right() + OLSpacing::kSmall, 0, ShareStyle::kComposeToggleWidth,
                                  ShareStyle::kComposeToggleHeight));
}

void ShareTextViewController::keyboardWillShow(const QVariantMap& info)
{
    btnFace->setHidden(false);
    btnText->setHidden(true);
    OLAnalyticsEvent(QStringLiteral("E1233"));
    // Set before placing the bar, as layoutForSize and btnTextClicked check it to avoid pulling
    // the bar back down while the keyboard is up.
    m_keyboardUp = true;
    const CGFloat keyboard = info.value(UIKeyboardFrameEndUserInfoKey).toRectF().height();
    const CGFloat height = keyboard + ShareStyle::kComposeBarHeight;
    if (ChatEmotionViewController* emotion = ChatEmotionViewController::ChatEmotionViewControllerInstance()) {
        // The view first: a chat screen may have taken the shared panel's view down, and it is made again.
        UIView* panel = emotion->view();
        if (emotion->btnSend())
            emotion->btnSend()->setHidden(true);
        panel->removeFromSuperview();
        emotion->setDelegate(this);
        // The panel is put in place below the bar while the keyboard still covers that area, so it
        // is already there when the user switches to emoticons.
        panel->setFrame(CGRectMake(0, ShareStyle::kComposeBarHeight, view()->bounds().width(), ShareStyle::kComposeEmotionHeight));
        viewEmoitonContainer->addSubview(panel);
    }
    // The bar rests directly on the keyboard: in a view 600 high with a keyboard of 250 and a bar
    // of 44, the container starts at 306.
    placeContainer(view()->bounds().height() - height);
    updateUIEmotionTop();
}

void ShareTextViewController::keyboardWillHide()
{
    m_keyboardUp = false;
    // When the keyboard leaves because the emoticon panel was chosen, m_inputType is already 1 and
    // the bar must stay up for the panel.
    if (m_inputType == 0)
        placeContainer(view()->bounds().height() - ShareStyle::kComposeBarHeight);
}

void ShareTextViewController::btnEmotionClicked()
{
    btnFace->setHidden(true);
    btnText->setHidden(false);
    // Must precede resignFirstResponder. The hide notification that follows looks at m_inputType,
    // and with 0 it would drop the bar to the bottom before the panel is shown.
    m_inputType = 1;
    textView->resignFirstResponder();
    if (ChatEmotionViewController* emotion = ChatEmotionViewController::ChatEmotionViewControllerInstance()) {
        UIView* panel = emotion->view();
        if (emotion->btnSend())
            emotion->btnSend()->setHidden(true);
        if (panel->superview() != viewEmoitonContainer) {
            panel->removeFromSuperview();
            viewEmoitonContainer->addSubview(panel);
        }
        emotion->setDelegate(this);
        panel->setFrame(CGRectMake(0, ShareStyle::kComposeBarHeight, view()->bounds().width(), ShareStyle::kComposeEmotionHeight));
    }
    // Room for the bar and the full panel: a view of 600, a panel of 216 and a bar of 44 put the
    // top at 340.
    const CGFloat top = view()->bounds().height() - ShareStyle::kComposeEmotionHeight - ShareStyle::kComposeBarHeight;
    UIView::animateWithDuration(ShareStyle::kComposeEmotionSeconds, [this, top] { placeContainer(top); });
}

void ShareTextViewController::btnTextClicked()
{
    m_inputType = 0;
    btnFace->setHidden(false);
    btnText->setHidden(true);
    textView->becomeFirstResponder();
    // If no keyboard has announced itself by now, the bar goes to the bottom edge so that it
    // doesn't hang over an empty area. A keyboard that comes up afterwards lifts it again through
    // keyboardWillShow.
    if (!m_keyboardUp)
        placeContainer(view()->bounds().height() - ShareStyle::kComposeBarHeight);
}

void ShareTextViewController::btnShareToFamilyClicked()
{
    btnShareToFamily->setSelected(!btnShareToFamily->isSelected());
    // The tick is a separate image view beside the button and doesn't follow the selected state by
    // itself.
    styleCheckIcon(imageviewIconShareToFamily, btnShareToFamily->isSelected());
}

void ShareTextViewController::btnShareToAnonymClicked()
{
    btnShareToAnonym->setSelected(!btnShareToAnonym->isSelected());
    styleCheckIcon(imageviewIconShareToAnonym, btnShareToAnonym->isSelected());
}

// With an alias on the account the button toggles its use for this post. Without one there is
// nothing to toggle, so the input is put away, the bar lowered and the dialog for entering an
// alias opened.
void ShareTextViewController::btnEditAliasClicked()
{
    if (!ownAlias().isEmpty()) {
        btnEditAlias->setSelected(!btnEditAlias->isSelected());
        updateUIEmotionTop();
        return;
    }
    textView->resignFirstResponder();
    m_inputType = 0;
    // Done here explicitly because no hide notification comes if the emoticon panel, not the
    // keyboard, was up.
    placeContainer(view()->bounds().height() - ShareStyle::kComposeBarHeight);
    btnEditUseAliasClicked();
}

void ShareTextViewController::btnEditUseAliasClicked()
{
    OrvaleFaceAppDelegate* nav = navigation();
    if (!nav)
        return;
    QPointer<ShareTextViewController> self(this);
    // The new alias in the callback is not used directly: updateUIEmotionTop reads it again from
    // the account. Both callbacks may run after the composer is gone, hence the QPointer.
    nav->showShareAliasPop(
        this, [self](const QString&) { if (self) self->updateUIEmotionTop(); },
        [self](const QString& message) {
            if (self)
                makeToast(self->view(), message, ShareStyle::kComposeToastSeconds, QStringLiteral("center"));
        });
}

void ShareTextViewController::sendWeiboClicked() { btnWeibo->setSelected(!btnWeibo->isSelected()); }
void ShareTextViewController::sendQQuanClicked() { btnQQuan->setSelected(!btnQQuan->isSelected()); }

// --- The picture grid and the intake

void ShareTextViewController::updateUIImage()
{
    if (!isViewLoaded())
        return;
    for (UIView* v : viewImage->subviews())
        v->deleteLater(), v->removeFromSuperview();
    imageTiles.clear();
    btnAddTile = nullptr;
    if (m_mediaType != 2) {
        viewImage->setHidden(true);
        // The container stays where it is. The call is made for its other effect, moving the
        // toggles up under viewMiddle now that the grid is hidden.
        placeContainer(viewEmoitonContainer->frame().top());
        return;
    }
    viewImage->setHidden(false);
    const CGFloat w = view()->bounds().width();
    const CGFloat s = ShareStyle::composeTileSide(w);
    const CGFloat step = s + ShareStyle::kComposeGridGap;
    // Three tiles to a row, filled from the left. Index 5 gives column 2 and row 1, so it lies two
    // steps to the right and one step down.
    auto place = [&](int i) { return CGPointMake(ShareStyle::kComposeGridLeft + (i % 3) * step, (i / 3) * step); };
    for (int i = 0; i < m_images.size(); ++i) {
        auto* tile = new UIImageView(CGRect(place(i), CGSizeMake(s, s)));
        tile->setClipsToBounds(true);
        tile->setContentMode(UIViewContentModeScaleAspectFill);
        const ShareImageObject& entry = m_images.at(i);
        if (isWebAddress(entry.fileUrl))
            setImageWithURL(tile, QUrl(entry.fileUrl), UIActivityIndicatorViewStyleGray);
        else
            tile->setImage(entry.image);
        tile->setUserInteractionEnabled(true);
        QPointer<ShareTextViewController> self(this);
        tile->addGestureRecognizer(new UITapGestureRecognizer(this, [self, i](UIGestureRecognizer*) {
            if (self)
                self->showImageAt(i);
        }));
        viewImage->addSubview(tile);
        imageTiles.append(tile);
    }
    // The add tile takes the slot after the last picture, and its row sets the height of the grid.
    // With three pictures it opens row 1, so the grid is one step plus one tile high.
    const CGPoint at = place(int(m_images.size()));
    btnAddTile = new UIButton(CGRect(at, CGSizeMake(s, s)));
    btnAddTile->setTitle(QStringLiteral("添加"), UIControlStateNormal);
    btnAddTile->setTitleEdgeInsets(UIEdgeInsetsMake(ShareStyle::kComposeAddTitleTop, 0, 0, 0));
    btnAddTile->titleLabel()->setFont(ShareStyle::composeAddFont());
    btnAddTile->setTitleColor(ShareStyle::composeGrey(), UIControlStateNormal);
    btnAddTile->setBackgroundImage(UIImage::imageNamed(QStringLiteral("share_btn_add")), UIControlStateNormal);
    btnAddTile->setBackgroundImage(UIImage::imageNamed(QStringLiteral("share_btn_add_down")), UIControlStateHighlighted);
    btnAddTile->addTarget(this, &ShareTextViewController::btnAddImageClicked, UIControlEventTouchUpInside);
    // The same maximum limits the album picker, so the tile disappears once no further picture may
    // be chosen.
    btnAddTile->setHidden(m_images.size() >= m_imageSelectMaxCount);
    viewImage->addSubview(btnAddTile);
    viewImage->setFrame(CGRectMake(0, viewMiddle->frame().bottom() + ShareStyle::kComposeGridGap, w, s + at.y()));
    placeContainer(viewEmoitonContainer->frame().top());
}

void ShareTextViewController::showImageAt(int index)
{
    QStringList urls;
    for (const ShareImageObject& e : m_images)
        urls.append(e.fileUrl);
    QPointer<ShareTextViewController> self(this);
    OrvaleFaceAppDelegate* nav = navigation();
    if (!nav)
        return;
    nav->showPictures(this, urls, index, [self](const QString& url) {
        if (!self)
            return;
        // The viewer reports a removed picture by its address, because the indices shift with each
        // removal. If the same file is in the list twice, one call removes the first of them.
        for (int i = 0; i < self->m_images.size(); ++i)
            if (self->m_images.at(i).fileUrl == url) {
                self->m_images.removeAt(i);
                break;
            }
        self->updateUIImage();
        // Returns to the composer unless it is already on top.
        if (self->navigationController() && self->navigationController()->topViewController() != self)
            self->navigationController()->popToViewController(self, true);
    });
}

void ShareTextViewController::btnAddImageClicked()
{
    // With the destructive title empty the two choices get indices 0 and 1, the order
    // actionSheetClickedButtonAtIndex expects: camera first, album second.
    auto* sheet = new UIActionSheet(QString(), this, QStringLiteral("取消"), QString(),
                                    {QStringLiteral("拍照"), QStringLiteral("从手机相册选择")});
    sheet->setTag(kSheetAdd);
    sheet->showInView(view());
}

void ShareTextViewController::addPicturesFromAlbum()
{
    QPointer<ShareTextViewController> self(this);
    // Offers just the places still free: a maximum of 9 with 4 pictures present allows 5 more, and
    // a list that is already full gives 0, never a negative number.
    const int limit = std::max<int>(0, m_imageSelectMaxCount - int(m_images.size()));
    ShareText::pickAlbumPictures(this, limit, [self](const QStringList& paths) {
        if (self)
            self->addPictureFiles(paths);
    });
}

void ShareTextViewController::addPictureFromCamera()
{
    QPointer<ShareTextViewController> self(this);
    ShareText::takePhoto(this, [self](const QString& path) {
        if (self)
            self->addPictureFiles({path});
    });
}

void ShareTextViewController::btnAddVideoClicked()
{
    QPointer<ShareTextViewController> self(this);
    ShareText::recordClip(this, [self](const QString& path) {
        if (!self)
            return;
        ShareTextViewParamPtr param = OLShareTextParam(self);
        // The mode is changed before updateParams for the same reason as in addPictureFiles: in
        // text mode the clip's path would be ignored.
        if (param)
            param->mediaType = 3;
        self->updateParams({path}, param);
    });
}

void ShareTextViewController::PlayBtnClicked()
{
    OrvaleFaceAppDelegate* nav = navigation();
    if (!nav)
        return;
    if (m_isNewMode && m_mediaType == 2)
        nav->showPicture(this, m_videoFileName);
    else if (m_isNewMode && m_mediaType == 3 && !m_videoFileName.isEmpty() && navigationController())
        navigationController()->pushViewController(new VideoPlayerViewController(QUrl::fromLocalFile(m_videoFileName)), true);
    else if (const OLShareFacts forwarded = OLShareServices::factsOf(share()); !m_isNewMode && forwarded.type == 2 && !forwarded.pictures.isEmpty())
        nav->showPicture(this, forwarded.pictures.first());
    else if (!m_isNewMode && forwarded.type == 3 && !forwarded.videoUrl.isEmpty() && navigationController())
        navigationController()->pushViewController(
            new VideoPlayerViewController(VideoPlayerViewController::urlOfShareVideo(forwarded.videoUrl)), true);
}

// --- Sending and leaving

void ShareTextViewController::sendBtnClicked()
{
    OLAnalyticsEvent(QStringLiteral("E1232"));
    // Lives on this stack frame, and publish gets a pointer to it. A receiver that needs the data
    // after its call returns has to copy it.
    ShareTextDataObject data;
    data.msgContent = getMsgContent();
    data.topic = getTopic();
    const ShareTextViewParamPtr param = OLShareTextParam(this);
    data.useAlias = ShareTextUsesAlias(param.get(), btnEditAlias->isSelected(), ownAlias());
    // Null both when no delegate is set and when the delegate doesn't implement the interface; the
    // calls below check for that.
    ShareTextViewDelegate* receiver = dynamic_cast<ShareTextViewDelegate*>(m_delegate.data());
    if (!m_isNewMode) {
        if (const OLSharePtr s = share()) {
            const OLShareFacts forwarded = OLShareServices::factsOf(s);
            data.shareType = forwarded.type;
            data.videoFile = forwarded.videoUrl;
            data.videoFirstFrameFile = forwarded.pictures.isEmpty() ? QString() : forwarded.pictures.first();
            data.videoLength = forwarded.length;
            data.videoFileSize = forwarded.fileSize;
            data.videoPixelSize = QSizeF(forwarded.horizontalPixel, forwarded.verticalPixel);
        }
        // A forward goes to one receiver: the block if the caller set one, otherwise the delegate
        // with kind 4. New posts use the kinds 1 to 3, which match their media mode.
        if (m_forwardBlock)
            m_forwardBlock(data);
        else if (receiver)
            receiver->publish(4, &data);
        close();
        return;
    }
    // One flag covers both checks. Whether a check is offered is tested again, because a button
    // that has since been hidden keeps its selected state.
    const bool both = (m_shareToFamily && btnShareToFamily->isSelected()) || (m_shareToAnonym && btnShareToAnonym->isSelected());
    int kind = 0;
    if (m_mediaType == 3) {
        data.shareType = 3;
        if (m_newVfile) {
            data.videoFile = m_newVfile->fileName();
            data.videoFirstFrameFile = m_newVfile->firstFrameFile();
            data.videoLength = m_newVfile->length();
            data.videoPixelSize = QSizeF(m_newVfile->width(), m_newVfile->height());
        }
        data.publishBothShare = both;
        kind = 3;
    } else if (m_mediaType == 2) {
        // Every picture removed: there is nothing to post, and the user is told so.
        if (m_images.isEmpty()) {
            makeToast(view(), QStringLiteral("请至少添加一张图片"), ShareStyle::kComposeToastSeconds, QStringLiteral("top"));
            return;
        }
        data.shareType = 2;
        for (const ShareImageObject& e : m_images)
            data.pictures.append(e.fileUrl);
        data.pictureSize = ShareTextPictureSize(m_preImage.size());
        data.publishBothShare = both;
        kind = 2;
    } else if (m_mediaType == 1) {
        // A composer that offers the anonymous circle takes no pure text, so this refusal comes
        // before the check for empty text and applies whatever was written.
        if (m_shareToAnonym) {
            makeToast(view(), QStringLiteral("暂不支持只发文字，添加一段视频或图片吧"), ShareStyle::kComposeToastSeconds, QStringLiteral("top"));
            return;
        }
        // Trimmed just for the test, so a text of spaces alone is refused while the post itself
        // keeps the spaces around its words.
        if (data.msgContent.trimmed().isEmpty()) {
            makeToast(view(), QStringLiteral("请输入一些内容吧"), ShareStyle::kComposeToastSeconds, QStringLiteral("top"));
            return;
        }
        data.shareType = 1;
        kind = 1;
    }
    if (receiver)
        receiver->publish(kind, &data);
    // The stored pictures are the receiver's now (its manager uploads them); the start of the next run sweeps them.
    close();
}

// Pops the top screen of the navigation stack and does nothing when the composer is not in one.
void ShareTextViewController::close()
{
    if (navigationController())
        navigationController()->popViewControllerAnimated(true);
}

void ShareTextViewController::backBtnClicked()
{
    auto* sheet = new UIActionSheet(QString(), this, QStringLiteral("取消"), QStringLiteral("确定要放弃发布吗？"));
    sheet->setTag(kSheetBack);
    // Shown in the window when there is one, so the sheet can cover the navigation bar as well;
    // otherwise the composer's own view hosts it.
    UIView* host = view()->window() ? static_cast<UIView*>(view()->window()) : view();
    sheet->showInView(host);
}

void ShareTextViewController::actionSheetClickedButtonAtIndex(UIActionSheet* sheet, NSInteger index)
{
    // Index 0 is the sheet's destructive button, the confirmation to give up. Any other answer
    // leaves the post and its files untouched.
    if (sheet->tag() == kSheetBack && index == 0) {
        // A post given up: the pictures stored for it go with it.
        QStringList files;
        for (const ShareImageObject& e : m_images)
            files.append(e.fileUrl);
        ShareText::discardFiles(files);
        close();
    } else if (sheet->tag() == kSheetAdd) {
        if (index == 0)
            addPictureFromCamera();
        else if (index == 1)
            addPicturesFromAlbum();
    }
}
