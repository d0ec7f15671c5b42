#pragma once
// The input bar at the bottom of a chat screen: a text view, the hold-to-talk button, the emoticon keyboard and
// the more panel (calls, pictures, invite). It owns no message logic: what it produces goes to its delegate, and
// it reports the y of its top edge in the screen's view while it grows, shows and hides.
#include "ChatEmotionViewController.h"
#include "SurpriseViewController.h"
#include "uikit/UIKit.h"

#include <QPointer>

class ChatInputViewController;
class OLImagePicker;

// The temporary folder of the pictures and previews the chat screens send (made when asked); rows read local
// files only from here and the user's own folder.
QString OLChatPictureFolder();

class ChatInputViewDelegate {
public:
    virtual ~ChatInputViewDelegate() = default;
    virtual void chatInputViewWillShow(UIView* view, int top, float duration) { Q_UNUSED(view); Q_UNUSED(top); Q_UNUSED(duration); }
    virtual void chatInputViewDidShow(UIView* view, int top) { Q_UNUSED(view); Q_UNUSED(top); }
    virtual void chatInputViewWillHide(UIView* view, int top, float duration) { Q_UNUSED(view); Q_UNUSED(top); Q_UNUSED(duration); }
    virtual void chatInputViewDidHide(UIView* view, int top) { Q_UNUSED(view); Q_UNUSED(top); }
    virtual void chatInputViewTopChanged(UIView* view, int top) { Q_UNUSED(view); Q_UNUSED(top); }
    virtual void chatInputViewSendMessageText(UIView* view, const QString& text) { Q_UNUSED(view); Q_UNUSED(text); }
    virtual void chatInputViewSendMessageImage(UIView* view, const QString& path, int width, int height)
    {
        Q_UNUSED(view); Q_UNUSED(path); Q_UNUSED(width); Q_UNUSED(height);
    }
    // A recorded movie to send as a video message.
    virtual void chatInputViewSendMessageVideo(UIView* view, const QString& moviePath) { Q_UNUSED(view); Q_UNUSED(moviePath); }
    // A surprise picked in the more panel; true when it went out (the picker then plays it).
    virtual bool sendSurprise(const QString& surpriseCode) { Q_UNUSED(surpriseCode); return false; }
    virtual void chatInputViewVideoCall() {}
    virtual void chatInputViewAudioCall() {}
    virtual void chatInputViewInviteNewMember() {}
    virtual void startRecord() {}
    virtual void stopAndSendRecord() {}
    virtual void cancelRecord() {}
    virtual void showEnterTip() {}
    virtual void showExitTip() {}
    // The longest text allowed; 0: no limit.
    virtual int setMaxTextCount() { return 0; }
};

class ChatInputViewController : public UIViewController,
                                public UITextViewDelegate,
                                public EmotionViewControllerDelegate,
                                public SurpriseDelegate {
    Q_OBJECT
public:
    static constexpr CGFloat kBarHeight = 50;
    static constexpr CGFloat kPanelHeight = 216;

    ChatInputViewController();
    ~ChatInputViewController() override;

    void setInputType(int type) { m_inputType = type; }
    int inputType() const { return m_inputType; }
    void setDelegate(ChatInputViewDelegate* d) { m_delegate = d; }
    void setPlaceHolderString(const QString& text);
    void setFocus();
    void resignInputView();
    void atBuddyWithName(const QString& text);
    void enableVideo(bool on);
    void enableAudio(bool on);
    void enableInvite(bool on);
    // The one-to-one chat's buttons of the more panel: record a video message; pick a surprise sticker (the
    // picker page plays a sent one over CONTAINER).
    void enableVideoMessage(bool on);
    void enableSurprise(bool on);
    void setSurpriseContainer(std::weak_ptr<SurpriseLayer> container) { m_surpriseContainer = std::move(container); }
    // Shows the sticker picker over the more panel, or takes it away. The picker is the chat storyboard's
    // "SurpriseVC", made at its first showing unless PAGE was handed over before (a picker over stickers of its own).
    void setSurprisePage(SurpriseViewController* page);
    void showSurprisePage();
    void hideSurprisePage();
    SurpriseViewController* surprisePage() const { return m_surprisePage; }
    // Opens the video recorder; its finished movie goes to the delegate.
    void recordVideoMessage();
    // SurpriseDelegate: the picked code goes out through the delegate.
    bool onSendSurprise(const QString& surpriseCode) override;

    // Takes the process's emoticon keyboard out of this bar's views (before they are destroyed with the screen).
    void releaseEmotionKeyboard();
    // 0 hidden, 2 showing, 1 shown, 3 hiding.
    int status() const { return m_status; }
    // 0 text, 1 emoticons, 2 voice, 3 more panel.
    int inputStatus() const { return m_inputStatus; }
    bool emotionShow() const { return m_emotionShow; }
    // The emoticon keyboard while this bar holds it (null before the face button first opened it).
    ChatEmotionViewController* emotionKeyboard() const { return m_emotion; }

    void onVoiceButton();
    void onFaceButton();
    void onTextButton();
    void onMoreButton();
    void sendMessage();
    // The picture buttons: 0 the camera, 1 the library.
    void msgSendImage(int tag);
    // A picture pasted into the text or dropped on the chat (a picture, or a file of one): an alert offers to send
    // it, and "发送" sends it as a picture from the library goes; a file that is no picture gets an alert saying so.
    void offerPicture(const QMimeData* data);

    // The picture source (the platform's picker unless a test sets a stand-in).
    static void setImagePicker(OLImagePicker* picker);

    UIView* inputBackView = nullptr;
    UIView* keyboardView = nullptr;
    UITextView* textView = nullptr;
    UIView* textBg = nullptr;
    UILabel* placeHolderLabel = nullptr;
    UIButton* voiceButton = nullptr;
    UIButton* speakButton = nullptr;
    UIButton* faceButton = nullptr;
    UIButton* textButton = nullptr;
    UIButton* moreButton = nullptr;
    UIButton* btnVideoChat = nullptr;
    UIButton* btnAudioChat = nullptr;
    UIButton* btnSendPicture = nullptr;
    UIButton* btnTakePhoto = nullptr;
    UIButton* btnInvite = nullptr;
    UIButton* btnVideoMessage = nullptr;
    UIButton* btnSurprise = nullptr;

    // UITextViewDelegate
    bool textViewShouldChangeTextInRange(UITextView* view, const NSRange& range, const QString& text) override;
    void textViewDidChange(UITextView* view) override;
    bool textViewPasteMimeData(UITextView* view, const QMimeData* data) override;
    // EmotionViewControllerDelegate
    void onEmotionClicked(const QString& code) override;
    void onDeleteEmotionClicked() override;
    void onEmotionSendBtnClicekd() override { sendMessage(); }

protected:
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    // Drops on the chat screen's view.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    UIView* containerView() const;
    UIView* parentView() const;
    void uiToText();
    void uiToFace();
    void uiToVoice();
    void showInputView();
    // The panel under the bar at its full height: resized when it is up already, else raised with the emoticon
    // keyboard put at EMOTION_TOP inside it (0 shows the keyboard, the panel's height keeps it below).
    void raisePanel(CGFloat emotionTop);
    void hideInputView();
    void changeInputView();
    void inputViewTopChanged();
    void restoreTextHeight();
    void showEmotion();
    void hideEmotion();
    void initPlaceHolder();
    void setBarHeight(CGFloat h);
    void layoutBar();
    // Writes IMAGE to the chat's picture folder and hands it to the delegate.
    void sendPicture(const QImage& image);
    void picked(const QString& path, int width, int height);

    ChatInputViewDelegate* m_delegate = nullptr;
    std::weak_ptr<SurpriseLayer> m_surpriseContainer;
    QPointer<SurpriseViewController> m_surprisePage;
    QPointer<ChatEmotionViewController> m_emotion;
    QPointer<UIView> m_dropTarget; // the chat screen's view
    UIView* m_morePanel = nullptr;
    QString m_placeHolder;
    int m_inputType = 0;
    int m_status = 0;
    int m_inputStatus = 0;
    int m_keyboardHeight = int(kPanelHeight);
    int m_maxTextCount = 0;
    float m_animateDuration = 0.3f;
    bool m_emotionShow = false;
};
