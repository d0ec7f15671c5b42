/*
 * Runs the chat's input bar: text field, talk button, and a panel below that shows the extra
 * buttons, the emoticon keyboard or the surprise page. The bar's view sits in a container inside
 * the chat's view, and the panel is raised and lowered by moving that container, with m_status
 * following the movement and the delegate told the new top. The mode buttons combine three steps:
 * a uiTo method picks the visible controls, the bar height is set, and the panel is moved.
 * Pictures that are picked, pasted or dropped all end in sendPicture, which writes a file and
 * hands its path to the delegate.
 */
#include "ChatInputViewController.h"

#include "Chat/ChatStyle.h"
#include "Common/NSString+UI.h"
#include "OLImagePicker.h"
#include "OrvaleFaceAppDelegate.h"
#include "UITextView+UI.h"
#include "VideoRecord/VideoRecordViewController.h"

#include <QBuffer>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeData>
#include <QUuid>

namespace {
// Returned by reference so that setImagePicker can write into it. Null stands for the built-in
// file dialog.
OLImagePicker*& pickerSlot()
{
    static OLImagePicker* picker = nullptr;
    return picker;
}

OLImagePicker* picker()
{
    static OLFileDialogImagePicker fileDialog;
    return pickerSlot() ? pickerSlot() : &fileDialog;
}

UIButton* imageButton(UIView* parent, const QString& base)
{
    // The two pictures are named from the base: "Button_more" loads "Button_more_normal" and
    // "Button_more_highlight".
    auto* b = new UIButton;
    b->setObjectName(base); // what names it to a driver from outside, which sees no title
    b->setImage(UIImage::imageNamed(base + QStringLiteral("_normal")), UIControlStateNormal);
    b->setImage(UIImage::imageNamed(base + QStringLiteral("_highlight")), UIControlStateHighlighted);
    parent->addSubview(b);
    return b;
}

} // namespace

// The temporary folder of the pictures the chat sends; picture rows read local files only from here and the
// user's own folder.
QString OLChatPictureFolder()
{
    // mkpath also succeeds when the folder exists, so calling this every time is cheap and brings
    // back a folder removed while the program runs.
    const QString folder = QDir::tempPath() + QStringLiteral("/familyclient-chat");
    QDir().mkpath(folder);
    return folder;
}

ChatInputViewController::ChatInputViewController() = default;

ChatInputViewController::~ChatInputViewController() { releaseEmotionKeyboard(); }

void ChatInputViewController::releaseEmotionKeyboard()
{
    // The keyboard is shared and may by now sit in another bar, so it is removed only if it is
    // still inside this one. The isViewLoaded tests come first because view() would build a view
    // just to take it down.
    if (m_emotion && m_emotion->isViewLoaded() && isViewLoaded() && m_emotion->view()->isDescendantOfView(view()))
        m_emotion->view()->removeFromSuperview();
}

void ChatInputViewController::setImagePicker(OLImagePicker* p) { pickerSlot() = p; }

// The cast is needed because view() is not const: it may load the view. The result is null until
// the bar has been added to a container.
UIView* ChatInputViewController::containerView() const { return const_cast<ChatInputViewController*>(this)->view()->superview(); }

UIView* ChatInputViewController::parentView() const
{
    UIView* c = containerView();
    return c ? c->superview() : nullptr;
}

namespace {
// The bar's root view: its buttons and text follow its width (the chat's width, which the window's size sets).
class ChatInputBarView : public UIView {
public:
    explicit ChatInputBarView(std::function<void()> layout) : UIView(UIScreen::mainScreen()->bounds()), m_layout(std::move(layout)) {}
    void layoutSubviews() override
    {
        if (m_layout)
            m_layout();
    }

private:
    std::function<void()> m_layout;
};
} // namespace

void ChatInputViewController::loadView()
{
    // The null test covers layout passes before viewDidLoad has made the bar. layoutBar gives
    // inputBackView the view's width, so the condition turns false again and the passes do not
    // repeat.
    setView(new ChatInputBarView([this] {
        if (inputBackView && inputBackView->frame().width() != view()->bounds().width())
            layoutBar();
    }));
}

void ChatInputViewController::viewDidLoad()
{
    UIView* root = view();
    root->setBackgroundColor(ChatStyle::inputBarBackground());
    inputBackView = new UIView;
    inputBackView->setBackgroundColor(ChatStyle::inputBarBackground());
    inputBackView->layer()->setBorderColor(ChatStyle::inputFieldBorder());
    inputBackView->layer()->setBorderWidth(0.5);
    root->addSubview(inputBackView);
    keyboardView = new UIView;
    // A lowered emoticon keyboard is parked below this view's visible part; without clipping it
    // would show there.
    keyboardView->setClipsToBounds(true);
    keyboardView->setBackgroundColor(ChatStyle::inputBarBackground());
    root->addSubview(keyboardView);

    voiceButton = imageButton(inputBackView, QStringLiteral("Button_record"));
    // Added before the text view so that it lies behind it and serves as its border.
    textBg = new UIView;
    textBg->setBackgroundColor(UIColor::whiteColor());
    textBg->layer()->setBorderColor(ChatStyle::inputFieldBorder());
    textBg->layer()->setBorderWidth(0.5);
    textBg->layer()->setCornerRadius(5);
    inputBackView->addSubview(textBg);
    textView = new UITextView;
    textView->setFont(ChatStyle::inputFont());
    textView->setReturnKeyType(UIReturnKeySend);
    textView->setDelegate(this);
    inputBackView->addSubview(textView);
    placeHolderLabel = new UILabel;
    placeHolderLabel->setTextColor(UIColor::lightGrayColor());
    // The label lies over the text field, so touches have to go through it to reach the field.
    placeHolderLabel->setUserInteractionEnabled(false);
    inputBackView->addSubview(placeHolderLabel);
    speakButton = new UIButton;
    speakButton->setTitle(QStringLiteral("按住 说话"), UIControlStateNormal);
    speakButton->setTitle(QStringLiteral("松开 结束"), UIControlStateHighlighted);
    speakButton->setTitleColor(ChatStyle::speakButtonTitle(), UIControlStateNormal);
    speakButton->setClipsToBounds(true);
    speakButton->layer()->setBorderColor(ChatStyle::speakButtonBorder());
    speakButton->layer()->setBorderWidth(1);
    speakButton->layer()->setCornerRadius(4);
    inputBackView->addSubview(speakButton);
    faceButton = imageButton(inputBackView, QStringLiteral("Button_emotion"));
    textButton = imageButton(inputBackView, QStringLiteral("Button_keyboard"));
    moreButton = imageButton(inputBackView, QStringLiteral("Button_more"));

    m_morePanel = new UIView;
    keyboardView->addSubview(m_morePanel);
    btnSendPicture = imageButton(m_morePanel, QStringLiteral("Button_picture"));
    btnTakePhoto = imageButton(m_morePanel, QStringLiteral("Button_takephoto"));
    btnVideoChat = imageButton(m_morePanel, QStringLiteral("Button_videocall"));
    btnAudioChat = imageButton(m_morePanel, QStringLiteral("Button_audiocall"));
    btnInvite = imageButton(m_morePanel, QStringLiteral("Button_invite"));
    btnVideoMessage = imageButton(m_morePanel, QStringLiteral("Button_videomessage"));
    btnSurprise = imageButton(m_morePanel, QStringLiteral("Button_surprise"));
    // These two stay off until a screen calls enableVideoMessage or enableSurprise.
    btnVideoMessage->setHidden(true);
    btnSurprise->setHidden(true);

    voiceButton->addTarget(this, &ChatInputViewController::onVoiceButton, UIControlEventTouchUpInside);
    faceButton->addTarget(this, &ChatInputViewController::onFaceButton, UIControlEventTouchUpInside);
    textButton->addTarget(this, &ChatInputViewController::onTextButton, UIControlEventTouchUpInside);
    moreButton->addTarget(this, &ChatInputViewController::onMoreButton, UIControlEventTouchUpInside);
    // The number picks the source in msgSendImage: 0 is the camera, anything else the picture
    // library.
    btnTakePhoto->addTarget(this, [this](UIControl*) { msgSendImage(0); }, UIControlEventTouchUpInside);
    btnSendPicture->addTarget(this, [this](UIControl*) { msgSendImage(1); }, UIControlEventTouchUpInside);
    btnVideoChat->addTarget(this, [this](UIControl*) { if (m_delegate) m_delegate->chatInputViewVideoCall(); }, UIControlEventTouchUpInside);
    btnAudioChat->addTarget(this, [this](UIControl*) { if (m_delegate) m_delegate->chatInputViewAudioCall(); }, UIControlEventTouchUpInside);
    btnInvite->addTarget(this, [this](UIControl*) { if (m_delegate) m_delegate->chatInputViewInviteNewMember(); }, UIControlEventTouchUpInside);
    btnVideoMessage->addTarget(this, &ChatInputViewController::recordVideoMessage, UIControlEventTouchUpInside);
    btnSurprise->addTarget(this, &ChatInputViewController::showSurprisePage, UIControlEventTouchUpInside);
    // Hold to talk: pressing starts the recording, letting go on the button sends it, letting go
    // outside or a cancelled touch drops it. Dragging off the button and back onto it only changes
    // the tip.
    speakButton->addTarget(this, [this](UIControl*) { if (m_delegate) m_delegate->startRecord(); }, UIControlEventTouchDown);
    speakButton->addTarget(this, [this](UIControl*) { if (m_delegate) m_delegate->stopAndSendRecord(); }, UIControlEventTouchUpInside);
    speakButton->addTarget(this, [this](UIControl*) { if (m_delegate) m_delegate->cancelRecord(); },
                           UIControlEventTouchUpOutside | UIControlEventTouchCancel);
    speakButton->addTarget(this, [this](UIControl*) { if (m_delegate) m_delegate->showEnterTip(); }, UIControlEventTouchDragEnter);
    speakButton->addTarget(this, [this](UIControl*) { if (m_delegate) m_delegate->showExitTip(); }, UIControlEventTouchDragExit);

    // Has to come after all the controls are made, since layoutBar sets the frame of nearly every
    // one of them.
    setBarHeight(kBarHeight);
    uiToText();
    initPlaceHolder();
}

void ChatInputViewController::viewWillAppear(bool)
{
    // Done at each appearance, because another chat may have taken the shared keyboard and its
    // delegate meanwhile. It goes back to where m_emotionShow says it was: at the panel's top, or
    // lowered out of sight.
    m_emotion = ChatEmotionViewController::ChatEmotionViewControllerInstance();
    if (m_emotion) {
        UIView* ev = m_emotion->view();
        ev->removeFromSuperview();
        ev->setFrame(CGRect(0, m_emotionShow ? 0 : m_keyboardHeight, keyboardView->bounds().width(), kPanelHeight));
        m_emotion->setDelegate(this);
        keyboardView->addSubview(ev);
    }
    // 0, also used when there is no delegate, means no limit in textViewDidChange.
    m_maxTextCount = m_delegate ? m_delegate->setMaxTextCount() : 0;
    // Pictures and picture files dropped anywhere on the chat screen.
    UIViewController* chat = parentViewController();
    // The m_dropTarget test keeps the filter from being installed again at later appearances.
    if (chat && !m_dropTarget) {
        m_dropTarget = chat->view();
        m_dropTarget->setAcceptDrops(true);
        m_dropTarget->installEventFilter(this);
    }
}

void ChatInputViewController::layoutBar()
{
    // The view may not have a width yet, and then the screen's is used. Side buttons hang from the
    // bar's lower edge, so they stay down when the bar grows, and the text field takes the room
    // between them: with w = 375 it starts at 45, the face button at 295, and 245 is left.
    const CGFloat w = view()->bounds().width() > 0 ? view()->bounds().width() : UIScreen::mainScreen()->bounds().width();
    const CGFloat h = inputBackView->frame().height();
    inputBackView->setFrame(CGRect(0, 0, w, h));
    keyboardView->setFrame(CGRect(0, h, w, kPanelHeight));
    const CGFloat b = 35, y = h - 7 - b;
    voiceButton->setFrame(CGRect(5, y, b, b));
    moreButton->setFrame(CGRect(w - 5 - b, y, b, b));
    faceButton->setFrame(CGRect(w - 10 - 2 * b, y, b, b));
    const CGFloat tx = 5 + b + 5, tw = faceButton->frame().x() - 5 - tx;
    textView->setFrame(CGRect(tx, 9, tw, h - 18));
    textBg->setFrame(textView->frame());
    placeHolderLabel->setFrame(textView->frame().translated(10, 0));
    speakButton->setFrame(CGRect(tx, 7, tw, 36));
    m_morePanel->setFrame(CGRect(0, 0, w, kPanelHeight));
    // Only the width follows; x, y and height are kept, so a shown keyboard stays up and a lowered
    // one stays down. One that has moved to another bar is left alone.
    if (m_emotion && m_emotion->isViewLoaded() && m_emotion->view()->superview() == keyboardView) {
        const CGRect e = m_emotion->view()->frame();
        m_emotion->view()->setFrame(CGRect(e.x(), e.y(), w, e.height()));
    }
    // Four cells a row with equal gaps: a width of 320 leaves (320 - 240) / 5 = 16.
    const CGFloat cell = 60, gap = (w - 4 * cell) / 5;
    int i = 0;
    for (UIButton* btn : {btnSendPicture, btnTakePhoto, btnVideoMessage, btnSurprise, btnVideoChat, btnAudioChat, btnInvite}) {
        // Hidden buttons use up no cell, so the others close up. The fifth visible button has i =
        // 4 and starts the second row at y = 20 + 90 = 110.
        if (btn->isHidden())
            continue;
        btn->setFrame(CGRect(gap + (i % 4) * (cell + gap), 20 + (i / 4) * (cell + 30), cell, cell));
        ++i;
    }
}

void ChatInputViewController::setBarHeight(CGFloat h)
{
    // The height is kept nowhere but in this frame, from which layoutBar reads it back.
    inputBackView->setFrame(CGRect(0, 0, inputBackView->frame().width(), h));
    layoutBar();
}

void ChatInputViewController::setPlaceHolderString(const QString& text)
{
    m_placeHolder = text;
    // Before the view loads there is no label yet; viewDidLoad then shows the stored text.
    if (isViewLoaded())
        initPlaceHolder();
}

// Shows the hint only while the field is empty. Code that changes the text has to call this
// afterwards, or the hint and the text can overlap.
void ChatInputViewController::initPlaceHolder() { placeHolderLabel->setText(textView->text().isEmpty() ? m_placeHolder : QString()); }

void ChatInputViewController::setFocus() { textView->becomeFirstResponder(); }

void ChatInputViewController::resignInputView()
{
    // hideEmotion comes before hideInputView because it lowers the keyboard by m_keyboardHeight,
    // which hideInputView resets.
    uiToText();
    m_inputStatus = 0;
    textView->resignFirstResponder();
    hideEmotion();
    hideInputView();
}

void ChatInputViewController::atBuddyWithName(const QString& text)
{
    textView->becomeFirstResponder();
    // Replaces the whole text, so TEXT must also contain whatever is to be kept.
    textView->setText(text);
    initPlaceHolder();
}

// In these five methods view() is called for its effect: it loads the view, without which the
// button does not exist yet. layoutBar then closes or opens the button's cell.
void ChatInputViewController::enableVideo(bool on) { view(); btnVideoChat->setHidden(!on); layoutBar(); }
void ChatInputViewController::enableAudio(bool on) { view(); btnAudioChat->setHidden(!on); layoutBar(); }
void ChatInputViewController::enableInvite(bool on) { view(); btnInvite->setHidden(!on); layoutBar(); }
void ChatInputViewController::enableVideoMessage(bool on) { view(); btnVideoMessage->setHidden(!on); layoutBar(); }
void ChatInputViewController::enableSurprise(bool on) { view(); btnSurprise->setHidden(!on); layoutBar(); }

void ChatInputViewController::setSurprisePage(SurpriseViewController* page)
{
    // The first page stays for the bar's life; later calls and null are ignored.
    if (m_surprisePage || !page)
        return;
    m_surprisePage = page;
    m_surprisePage->setSurpriseContainer(m_surpriseContainer);
    m_surprisePage->setDelegate(this);
    addChildViewController(m_surprisePage);
}

void ChatInputViewController::showSurprisePage()
{
    if (!m_surprisePage) {
        UIStoryboardPtr story = OrvaleFaceAppDelegate::shared() ? OrvaleFaceAppDelegate::shared()->chatStory() : nullptr;
        auto* page = qobject_cast<SurpriseViewController*>(story ? story->instantiateViewControllerWithIdentifier(QStringLiteral("SurpriseVC")) : nullptr);
        setSurprisePage(page ? page : new SurpriseViewController);
    }
    // The page is made on first use and from then on only shown and hidden. It covers the whole
    // panel, so it has to be brought in front of the buttons and the emoticon keyboard.
    UIView* v = m_surprisePage->view();
    v->setFrame(CGRect(0, 0, keyboardView->bounds().width(), kPanelHeight));
    keyboardView->addSubview(v);
    keyboardView->bringSubviewToFront(v);
    v->setHidden(false);
}

void ChatInputViewController::hideSurprisePage()
{
    if (m_surprisePage)
        m_surprisePage->view()->setHidden(true);
}

bool ChatInputViewController::onSendSurprise(const QString& surpriseCode)
{
    return m_delegate && m_delegate->sendSurprise(surpriseCode);
}

void ChatInputViewController::recordVideoMessage()
{
    UIStoryboardPtr story = OrvaleFaceAppDelegate::shared() ? OrvaleFaceAppDelegate::shared()->chatStory() : nullptr;
    auto* recorder = qobject_cast<VideoRecordViewController*>(story ? story->instantiateViewControllerWithIdentifier(QStringLiteral("VideoRecordView")) : nullptr);
    UIViewController* host = parentViewController();
    // The recorder comes only from the storyboard, with no plain one to fall back on; without it
    // or a parent screen nothing happens.
    if (!recorder || !host)
        return;
    // The recording can finish after this bar is gone, so the callback checks a QPointer instead
    // of using this. An empty path is not sent.
    QPointer<ChatInputViewController> self(this);
    recorder->setRecordFinish([self](const QString& moviePath) {
        if (self && self->m_delegate && !moviePath.isEmpty())
            self->m_delegate->chatInputViewSendMessageVideo(self->view(), moviePath);
    });
    if (host->navigationController())
        host->navigationController()->pushViewController(recorder, true);
    else
        host->presentViewController(recorder, true);
}

void ChatInputViewController::uiToText()
{
    // The base state that uiToFace builds on. The talk mode is offered for type 0 only.
    voiceButton->setHidden(m_inputType != 0);
    // The comment variant (type 1) writes text and emoticons only.
    moreButton->setHidden(m_inputType == 1);
    speakButton->setHidden(true);
    textBg->setHidden(false);
    textView->setHidden(false);
    placeHolderLabel->setHidden(false);
    textButton->setHidden(true);
    faceButton->setHidden(false);
}

void ChatInputViewController::uiToFace()
{
    uiToText();
    textButton->setHidden(false);
    // layoutBar gives the text button no place of its own; it takes the frame of the button it
    // stands in for, here the face button and in uiToVoice the voice button.
    textButton->setFrame(faceButton->frame());
    faceButton->setHidden(true);
}

void ChatInputViewController::uiToVoice()
{
    voiceButton->setHidden(true);
    speakButton->setHidden(false);
    textBg->setHidden(true);
    textView->setHidden(true);
    placeHolderLabel->setHidden(true);
    textButton->setHidden(false);
    textButton->setFrame(voiceButton->frame());
    faceButton->setHidden(false);
}

void ChatInputViewController::inputViewTopChanged()
{
    UIView* parent = parentView();
    // The top is what is left above bar and panel: a parent of 600, a bar of 50 and a panel of 200
    // give 350.
    if (m_delegate && parent)
        m_delegate->chatInputViewTopChanged(view(), int(parent->frame().height() - inputBackView->frame().height() - m_keyboardHeight));
}

void ChatInputViewController::showInputView()
{
    UIView* parent = parentView();
    UIView* container = containerView();
    if (!parent || !container)
        return;
    const CGFloat barH = inputBackView->frame().height();
    const int top = int(parent->frame().height() - barH - m_keyboardHeight);
    // m_status is 0 with the panel down, 2 while it rises, 1 when it is up and 3 while it goes
    // down. The animation's end checks for the value set here, so a rise overtaken by a hide does
    // not report the panel as shown.
    m_status = 2;
    if (m_delegate)
        m_delegate->chatInputViewWillShow(view(), top, m_animateDuration);
    QPointer<ChatInputViewController> self(this);
    const CGRect target(container->frame().x(), top, container->frame().width(), barH + m_keyboardHeight);
    UIView::animateWithDuration(m_animateDuration, [container, target] { container->setFrame(target); }, [self, top](bool finished) {
        if (!self || !finished || self->m_status != 2)
            return;
        self->m_status = 1;
        if (self->m_delegate)
            self->m_delegate->chatInputViewDidShow(self->view(), top);
    });
    // Set outside the animation, so the bar's view already has its full height, panel included,
    // while the container slides up.
    view()->setFrame(CGRect(0, 0, target.width(), target.height()));
}

void ChatInputViewController::hideInputView()
{
    // Does nothing when the panel is down or already on its way, so callers need not check first.
    if (m_status != 1 && m_status != 2)
        return;
    UIView* parent = parentView();
    UIView* container = containerView();
    if (!parent || !container)
        return;
    // The next rise starts from the standard panel height again, whatever the height was before.
    m_keyboardHeight = int(kPanelHeight);
    const CGFloat barH = inputBackView->frame().height();
    const int top = int(parent->frame().height() - barH);
    m_status = 3;
    if (m_delegate)
        m_delegate->chatInputViewWillHide(view(), top, m_animateDuration);
    QPointer<ChatInputViewController> self(this);
    // The container keeps its height and only moves down. With a parent of 600 and a bar of 50 its
    // top goes to 550, which leaves the bar visible and the panel below the edge.
    const CGRect target(container->frame().x(), top, container->frame().width(), container->frame().height());
    UIView::animateWithDuration(m_animateDuration, [container, target] { container->setFrame(target); }, [self, top](bool finished) {
        if (!self || !finished || self->m_status != 3)
            return;
        self->m_status = 0;
        if (self->m_delegate)
            self->m_delegate->chatInputViewDidHide(self->view(), top);
    });
}

void ChatInputViewController::changeInputView()
{
    UIView* parent = parentView();
    UIView* container = containerView();
    if (!parent || !container)
        return;
    const CGFloat barH = inputBackView->frame().height();
    // Moves at once, without animation and without touching m_status; it is for a panel that is
    // already up and changes its height.
    container->setFrame(CGRect(container->frame().x(), parent->frame().height() - barH - m_keyboardHeight, container->frame().width(),
                               barH + m_keyboardHeight));
    inputViewTopChanged();
}

void ChatInputViewController::restoreTextHeight()
{
    // The bar never gets lower than kBarHeight or higher than 100: a text field 120 high would ask
    // for 130 and is held at 100.
    setBarHeight(qBound<CGFloat>(kBarHeight, int(textView->frame().height() + 10), 100));
}

void ChatInputViewController::showEmotion()
{
    // m_emotion stays null until the first viewWillAppear. The flag makes a repeated call
    // harmless, and viewWillAppear uses it to put the keyboard back.
    if (m_emotionShow || !m_emotion)
        return;
    m_emotionShow = true;
    UIView* ev = m_emotion->view();
    keyboardView->bringSubviewToFront(ev);
    UIView::animateWithDuration(m_animateDuration, [ev] { ev->setFrame(CGRect(0, 0, ev->frame().width(), ev->frame().height())); });
}

void ChatInputViewController::hideEmotion()
{
    if (!m_emotionShow || !m_emotion)
        return;
    m_emotionShow = false;
    UIView* ev = m_emotion->view();
    // Slides the keyboard down by the panel's height, where keyboardView clips it away.
    const int top = m_keyboardHeight;
    UIView::animateWithDuration(m_animateDuration, [ev, top] { ev->setFrame(CGRect(0, top, ev->frame().width(), ev->frame().height())); });
}

void ChatInputViewController::onVoiceButton()
{
    // m_inputStatus names the mode: 0 text, 1 emoticons, 2 voice, 3 the extra buttons.
    m_inputStatus = 2;
    // Voice mode has no text lines, so the bar goes back to its base height first. The container
    // is then placed for that height, and uiToVoice at the end copies a button frame that
    // layoutBar has already updated.
    setBarHeight(kBarHeight);
    UIView* parent = parentView();
    UIView* container = containerView();
    if (parent && container) {
        // Unless the panel is fully up, the bar goes straight to the foot of the parent. If it is
        // up, the container is first fitted to the lower bar, and hideInputView below then slides
        // it down from there.
        if (m_status != 1) {
            container->setFrame(CGRect(container->frame().x(), parent->frame().height() - kBarHeight, container->frame().width(),
                                       container->frame().height()));
        } else {
            m_keyboardHeight = int(kPanelHeight);
            container->setFrame(CGRect(container->frame().x(), parent->frame().height() - kBarHeight - kPanelHeight,
                                       container->frame().width(), kBarHeight + kPanelHeight));
        }
        if (m_delegate)
            m_delegate->chatInputViewTopChanged(view(), int(container->frame().y()));
    }
    textView->resignFirstResponder();
    hideEmotion();
    hideInputView();
    uiToVoice();
}

void ChatInputViewController::onFaceButton()
{
    m_inputStatus = 1;
    uiToFace();
    restoreTextHeight();
    if (m_status == 0)
        m_emotionShow = false; // a panel coming up: the keyboard is brought to the front below
    // With the panel down, 0 puts the keyboard at its top at once, so both rise as one. With the
    // panel already up raisePanel does not place the keyboard, and showEmotion slides it in over
    // the buttons.
    raisePanel(0);
    showEmotion();
    textView->resignFirstResponder();
}

void ChatInputViewController::onTextButton()
{
    m_inputStatus = 0;
    uiToText();
    restoreTextHeight();
    // Without a keyboard that slides in, text mode lowers the panel and keeps the bar at the bottom.
    textView->becomeFirstResponder();
    hideEmotion();
    hideInputView();
}

void ChatInputViewController::onMoreButton()
{
    m_inputStatus = 3;
    uiToText();
    restoreTextHeight();
    // Here the keyboard is parked below the panel's edge, so the extra buttons are what rises. If
    // the panel was already up, hideEmotion and hideSurprisePage uncover them instead.
    raisePanel(m_keyboardHeight);
    textView->resignFirstResponder();
    hideEmotion();
    hideSurprisePage();
}

void ChatInputViewController::raisePanel(CGFloat emotionTop)
{
    // The panel is up or moving: only a differing height is corrected, and emotionTop is not used.
    if (m_status != 0) {
        if (m_keyboardHeight != int(kPanelHeight)) {
            m_keyboardHeight = int(kPanelHeight);
            changeInputView();
        }
        return;
    }
    if (m_emotion)
        m_emotion->view()->setFrame(CGRect(0, emotionTop, keyboardView->bounds().width(), kPanelHeight));
    showInputView();
}

void ChatInputViewController::sendMessage()
{
    // Text of nothing but white space is not sent, yet the field is emptied all the same.
    const QString text = textView->text().trimmed();
    if (!text.isEmpty() && m_delegate)
        m_delegate->chatInputViewSendMessageText(view(), text);
    textView->setText(QString());
    initPlaceHolder();
}

bool ChatInputViewController::textViewShouldChangeTextInRange(UITextView*, const NSRange&, const QString& text)
{
    // Only a change that is exactly one line break, the Return key's, sends. Longer text
    // containing line breaks is entered normally. Refusing the change keeps the break out of the
    // field just emptied.
    if (text == QLatin1String("\n")) {
        sendMessage();
        return false;
    }
    return true;
}

void ChatInputViewController::textViewDidChange(UITextView*)
{
    // Counts what a reader sees as one character, so an emoji made of several code units counts
    // once and is not cut apart. With a limit of 5, a sixth such character is dropped from the
    // end.
    if (m_maxTextCount > 0) {
        const QString text = textView->text();
        // An input method's composing text is not part of the text until it is committed, so only committed
        // text is cut.
        if (NSStringUI::graphemeCount(text) > m_maxTextCount)
            textView->setText(NSStringUI::leftGraphemes(text, m_maxTextCount));
    }
    initPlaceHolder();
}

void ChatInputViewController::onEmotionClicked(const QString& code)
{
    // The emoticon goes in as its text code, so it is sent like typed text.
    textView->insertText(code);
    initPlaceHolder();
}

void ChatInputViewController::onDeleteEmotionClicked()
{
    deleteSystemEmotion(textView);
    initPlaceHolder();
}

void ChatInputViewController::msgSendImage(int tag)
{
    const auto source = tag == 0 ? OLImagePicker::Camera : OLImagePicker::Library;
    OLImagePicker* p = picker();
    // Permission is asked about before availability, so a refused camera gets its own message.
    // Without an application object no alert appears, but picking is still given up.
    if (!p->isAuthorized(source)) {
        if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared())
            app->showAlert(this, source == OLImagePicker::Camera ? QStringLiteral("请在系统设置中打开托维玛的相机权限，然后重试")
                                                                 : QStringLiteral("请在隐私设置中，开通访问相册的权限后再试。"));
        return;
    }
    if (!p->isSourceTypeAvailable(source)) {
        if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared())
            app->showAlert(this, QStringLiteral("请在隐私设置中，开通访问相册的权限后再试。"));
        return;
    }
    // The picture arrives through a callback, by which time the bar may be gone.
    QPointer<ChatInputViewController> self(this);
    p->pick(source, this, [self](const QImage& image) {
        if (self)
            self->sendPicture(image);
    });
}

void ChatInputViewController::sendPicture(const QImage& image)
{
    if (image.isNull())
        return;
    // JPEG first; a picture JPEG cannot hold is written as PNG and named so.
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QString ext = QStringLiteral("jpg");
    if (!image.save(&buffer, "JPEG", 100)) {
        // The failed JPEG attempt may have left bytes behind. Both the data and the write position
        // are reset, or the PNG would follow the remains.
        data.clear();
        buffer.seek(0);
        if (!image.save(&buffer, "PNG"))
            return;
        ext = QStringLiteral("png");
    }
    // The random name keeps one picture from overwriting another that a message row may still be
    // showing.
    const QString path = OLChatPictureFolder() + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces) +
                         QLatin1Char('.') + ext;
    QFile f(path);
    // A short write, as on a full disk, counts as a failure, so a cut-off picture is not sent.
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size())
        return;
    f.close();
    picked(path, image.width(), image.height());
}

namespace {
// The picture DATA holds, or the first local file it names read as one; a null picture when there is none, with
// why in WHY.
QImage pictureIn(const QMimeData* data, QString* why)
{
    // Image data is preferred; if it turns out null the file list is still tried.
    if (data->hasImage()) {
        const QImage image = qvariant_cast<QImage>(data->imageData());
        if (!image.isNull())
            return image;
    }
    // The first local file decides, and addresses that are not local are skipped. With notes.txt
    // before photo.png the answer is a refusal naming notes.txt, and the picture is not looked at.
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile())
            continue;
        QImageReader reader(url.toLocalFile());
        // Applies the orientation stored in the file. sendPicture encodes the pixels anew, so a
        // photo turned only by that mark would otherwise arrive on its side.
        reader.setAutoTransform(true);
        const QImage image = reader.read();
        if (!image.isNull())
            return image;
        *why = QStringLiteral("只能发送图片，“%1”不是图片").arg(QFileInfo(url.toLocalFile()).fileName());
        return {};
    }
    *why = QStringLiteral("只能发送图片");
    return {};
}
} // namespace

void ChatInputViewController::offerPicture(const QMimeData* data)
{
    if (!data)
        return;
    QString why;
    const QImage image = pictureIn(data, &why);
    if (image.isNull()) {
        (new UIAlertView(QString(), why, nullptr, QStringLiteral("确定")))->show();
        return;
    }
    // Nothing goes out before the user agrees. Index 0 is the cancel button and index 1 the send
    // button listed after it. The callback holds its own QImage, as the pasted or dropped data may
    // be gone by then.
    auto* alert = new UIAlertView(QString(), QStringLiteral("发送这张图片？"), nullptr, QStringLiteral("取消"),
                                  {QStringLiteral("发送")});
    QPointer<ChatInputViewController> self(this);
    connect(alert, &UIAlertView::clickedButtonAtIndex, this, [self, image](NSInteger index) {
        if (self && index == 1)
            self->sendPicture(image);
    });
    alert->show();
}

bool ChatInputViewController::textViewPasteMimeData(UITextView*, const QMimeData* data)
{
    // Returns true whatever the data holds, even when there was no picture and only a notice was
    // shown.
    offerPicture(data);
    return true;
}

bool ChatInputViewController::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_dropTarget || watched != m_dropTarget)
        return UIViewController::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // The enter and move events derive from QDropEvent, so one cast serves both. Files are
        // accepted here without being opened; whether they are pictures is decided at the drop.
        auto* drag = static_cast<QDropEvent*>(event);
        if (drag->mimeData()->hasImage() || drag->mimeData()->hasUrls())
            drag->acceptProposedAction();
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        drop->acceptProposedAction();
        // The mime data is valid only during this event, so offerPicture reads the picture out
        // before the handler returns and only the question waits for the user.
        offerPicture(drop->mimeData());
        return true;
    }
    default: return UIViewController::eventFilter(watched, event);
    }
}

void ChatInputViewController::picked(const QString& path, int width, int height)
{
    // Only the path and size are handed over. The file stays in the picture folder, and nothing
    // here deletes it.
    if (m_delegate)
        m_delegate->chatInputViewSendMessageImage(view(), path, width, height);
}
