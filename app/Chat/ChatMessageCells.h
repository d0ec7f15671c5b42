#pragma once
// The one-to-one chat screen's bubble rows: ChatMessageBaseCell holds the parts every kind may show (time bar,
// round portrait, bubble with its rich-text label and long-press recognizer, voice button with its playing
// animation, picture preview with its upload ring, surprise button) and their behaviour; the fourteen kinds place
// them for one message each time they are given one. A kind is chosen by the message's type and side and is
// reused by its class name.
#include "MessageItem.h"

#include "Common/QHAttributedLabel.h"
#include "Chat/MsgCells.h"
#include "uikit/UIKit.h"

#include <QPointer>
#include <functional>
#include <memory>

class OLMessageManager;
class OLSurpriseManagerDelegate;
class OLRadialProgressView;
class UIViewController;

class ChatMessageBaseCell;

// What a row asks of its screen (the one-to-one chat screen answers it).
class ChatMessageCellOwner {
public:
    virtual ~ChatMessageCellOwner() = default;
    virtual void stopAllPlay(ChatMessageBaseCell* except) = 0;
    virtual void playSurprise(const QString& surpriseCode) = 0;
    virtual void longPressOnCell(ChatMessageBaseCell* cell, UIGestureRecognizer* gesture) = 0;
};

class ChatMessageBaseCell : public UITableViewCell {
    Q_OBJECT
public:
    static constexpr CGFloat kPortraitSide = 40;
    static constexpr CGFloat kPortraitMargin = 10;
    static constexpr CGFloat kTimeBarHeight = 20;

    explicit ChatMessageBaseCell(const QString& reuseIdentifier);
    ~ChatMessageBaseCell() override;

    static QString chatReuseIdentifier() { return {}; }
    // 75 with a time text, else 55.
    static int cellHeight(MessageItem& item);

    // Sets the row up once, after it is made (kinds call the base first).
    virtual void awakeFromNib();
    // Shows ITEM (kinds call the base first).
    virtual void setMessage(const MessageItemPtr& item);
    const MessageItemPtr& message() const { return m_item; }
    bool isSentRow() const { return m_item && m_item->message() && m_item->message()->isSend(); }

    void setOHLabelWith(const QHLabelData& data);
    void updateUITime();
    int calculateVoiceButtonLength() const;
    void adjustWaveIconPos();
    void fitToTextSize(const QString& text);
    // "mm:ss", "hh:mm:ss", or "d天 hh:mm:ss" from a day on.
    static QString formatTime2String(int seconds);
    // The logo of a surprise code over the sticker groups: the last match's, null when none matches.
    static QString getSurpriseLogoFile(const QString& surpriseCode, OLSurpriseManagerDelegate* stickers);
    void showSendFailedTip();

    // Voice playback.
    void btnPlayPressed();
    void startDownloadAndPlay();
    void stopPlay();
    void updateVoiceReadStatus();
    void playOver();
    bool isPlaying() const { return m_isPlaying; }
    bool willPlay() const { return m_willPlay; }
    int picIndex() const { return m_picIndex; }
    // The voice button's rest picture (frame 1).
    void resumePlayButtonToDefaultImage();
    void btnPortraitPressed();
    void btnPlaySurprisePressed();
    void prepareForReuse() override;

    // Where the row reaches the rest of the system (set by the screen on every fill).
    void setOwner(ChatMessageCellOwner* owner) { m_owner = owner; }
    void setMessageManager(OLMessageManager* manager) { m_manager = manager; }
    void setStickerSource(OLSurpriseManagerDelegate* stickers) { m_stickers = stickers; }
    OLSurpriseManagerDelegate* stickerSource() const { return m_stickers; }
    // The screen this row is shown on.
    UIViewController* hostViewController() const;

    UIView* viewTime = nullptr;
    UILabel* timeLabel = nullptr;
    UIImageView* imageviewTimeLineL = nullptr;
    UIImageView* imageviewTimeLineR = nullptr;
    UIImageView* portraitImageView = nullptr;
    UIButton* portraitButton = nullptr;
    UIImageView* bubbleImageView = nullptr;
    QHAttributedLabel* ohLabel = nullptr;
    UILongPressGestureRecognizer* longPressGesture = nullptr;
    UIButton* btnVoice = nullptr;
    UILabel* lblDuration = nullptr;
    UIActivityIndicatorView* spinner = nullptr;
    UIImageView* imgUnread = nullptr;
    UIImageView* imgSendFailed = nullptr;
    UIImageView* previewImage = nullptr;
    UIButton* playButton = nullptr;
    OLRadialProgressView* progress = nullptr;
    UIButton* btnPlaySurpriseText = nullptr;
    UIImageView* imgSurprisePlay = nullptr;
    UIImageView* imgSurpriseIcon = nullptr;
    UILabel* imgSurpriseText = nullptr;

protected:
    CGFloat rowWidth() const;
    // The top of a kind's first part: 5 below the time bar when shown, else 5 below its top.
    CGFloat contentTop() const;
    // Makes or drops the upload ring over the preview by the item's progress (right picture and video kinds).
    void applyUploadProgress();
    // Loads a preview: a web address from the web; a local file only from our own temporary and upload folders.
    void loadPreview(const QString& source, bool logFailure);
    OLMessageManager* manager() const;

    MessageItemPtr m_item;
    QPointer<OLMessageManager> m_manager;
    OLSurpriseManagerDelegate* m_stickers = nullptr;
    ChatMessageCellOwner* m_owner = nullptr;

private:
    void play(const QString& path);
    void startPlayTimer();
    void stopPlayTimer();
    void playTimerFunction();

    std::unique_ptr<MsgVoicePlayer> m_player;
    QPointer<NSTimer> m_timerPlay;
    bool m_isPlaying = false;
    bool m_willPlay = false;
    int m_picIndex = 0;
    quint64 m_generation = 0;
};

// The members every kind declares: its reuse identifier (the class name), its set-up and its layout.
#define OL_CHAT_CELL_KIND(Name)                                                                                        \
public:                                                                                                                \
    Name() : ChatMessageBaseCell(chatReuseIdentifier()) {}                                                             \
    static QString chatReuseIdentifier() { return QStringLiteral(#Name); }                                            \
    void awakeFromNib() override;                                                                                      \
    void setMessage(const MessageItemPtr& item) override;

class ChatMessageLeftCell : public ChatMessageBaseCell {
    OL_CHAT_CELL_KIND(ChatMessageLeftCell)
    static int cellHeight(MessageItem& item);
};
class ChatMessageRightCell : public ChatMessageBaseCell {
    OL_CHAT_CELL_KIND(ChatMessageRightCell)
    static int cellHeight(MessageItem& item);
};
class ChatVoiceLeftCell : public ChatMessageBaseCell {
    OL_CHAT_CELL_KIND(ChatVoiceLeftCell)
};
class ChatVoiceRightCell : public ChatMessageBaseCell {
    OL_CHAT_CELL_KIND(ChatVoiceRightCell)
};
class ChatVideoLeftCell : public ChatMessageBaseCell {
    OL_CHAT_CELL_KIND(ChatVideoLeftCell)
    static int cellHeight(MessageItem& item);
    void playVideo();
};
class ChatVideoRightCell : public ChatMessageBaseCell {
    OL_CHAT_CELL_KIND(ChatVideoRightCell)
    static int cellHeight(MessageItem& item);
    void playVideo();
};
class ChatImageLeftCell : public ChatMessageBaseCell {
    OL_CHAT_CELL_KIND(ChatImageLeftCell)
    static int cellHeight(MessageItem& item);
    // The preview size of a picture: the longer side at most 160, 160 by 160 for a picture without size.
    static CGSize getRightSize(int width, int height);
    void tapImage();
};
class ChatImageRightCell : public ChatMessageBaseCell {
    OL_CHAT_CELL_KIND(ChatImageRightCell)
    static int cellHeight(MessageItem& item);
    void tapImage();
};
class ChatConversationLeftCell : public ChatMessageBaseCell {
    OL_CHAT_CELL_KIND(ChatConversationLeftCell)
    static int cellHeight(MessageItem& item);
    // The call record's text by the message's type and length.
    static QString callText(int type, int seconds);
};
class ChatConversationRightCell : public ChatMessageBaseCell {
    OL_CHAT_CELL_KIND(ChatConversationRightCell)
    static int cellHeight(MessageItem& item);
};
class ChatAddFriendCell : public ChatMessageBaseCell {
    OL_CHAT_CELL_KIND(ChatAddFriendCell)
    static int cellHeight(MessageItem& item);
};
class ChatBusinessChannelCell : public ChatMessageBaseCell {
    OL_CHAT_CELL_KIND(ChatBusinessChannelCell)
    static int cellHeight(MessageItem& item);
    static int heightWithString(const QString& text, int maxWidth, int fontSize);
    // A card's text with every run of blanks and line breaks made one space, none at either end.
    static QString collapsedContent(const QString& text);
    void viewDetail();
    UIView* viewTitle = nullptr;
    UIView* viewContent = nullptr;
    UIView* viewShowContent = nullptr;
    QPointer<QHAttributedLabel> lbTitle;
    QPointer<QHAttributedLabel> lbContent;
};
class ChatSurpriseLeftCell : public ChatMessageBaseCell {
    OL_CHAT_CELL_KIND(ChatSurpriseLeftCell)
};
class ChatSurpriseRightCell : public ChatMessageBaseCell {
    OL_CHAT_CELL_KIND(ChatSurpriseRightCell)
};
#undef OL_CHAT_CELL_KIND

// The reuse identifier of a message's row: by its type and side.
QString OLChatCellIdentifier(int messageType, bool isSend);
// The row height of a message: the kind the type names answers it, whichever side the row is on.
int OLChatCellHeight(MessageItem& item);
// A new row of a kind (set up), or null for an unknown identifier.
ChatMessageBaseCell* OLMakeChatCell(const QString& identifier);
