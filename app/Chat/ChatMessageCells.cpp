/*
 * Builds, sizes and fills the rows of a chat, one cell class per kind of message and, for most
 * kinds, per side. A row is made by OLMakeChatCell (shared parts in the constructor, the kind's
 * look in awakeFromNib) and filled again by setMessage for each message it shows. The base
 * setMessage places the time bar and portrait, and each kind then lays out its bubble from those
 * frames. The height functions repeat the layout's arithmetic, so the two change together. Voice
 * play lives in the base class, where a generation number voids late answers.
 */
#include "ChatMessageCells.h"

#include "Chat/ChatStyle.h"
#include "SurpriseManager.h"

#include "Base/OLFactory.h"
#include "Base/OLLog.h"
#include "Common/CustomMethod.h"
#include "Common/UIImageView+Indicator.h"
#include "Common/UIView+Sizes.h"
#include "Manager/OLMessageManager.h"
#include "Manager/OLSurpriseManager.h"
#include "OrvaleFaceAppDelegate.h"
#include "VideoRecord/OLMoviePlayerView.h"
#include "VideoRecord/VideoPlayViewController.h"
#include "uikit/UIScreen.h"

#include <QApplication>
#include <QDateTime>
#include <QRegularExpression>
#include <QTextDocument>
#include <QTextLayout>
#include <QUrl>

#include <cmath>

namespace {
// Top, left, bottom, right: the parts of the bubble picture that stay unstretched, so its corners
// keep their shape whatever size the bubble takes.
const UIEdgeInsets kBubbleInsets = UIEdgeInsetsMake(30, 20, 15, 20);
const UIEdgeInsets kSurpriseInsets = UIEdgeInsetsMake(16, 30, 16, 20);

// The stretchable bubble of one side: the caps given by INSETS keep their size and the middle
// fills the rest.
UIImage bubble(bool right, const UIEdgeInsets& insets)
{
    return UIImage::imageNamed(right ? QStringLiteral("chat_bg_msg_self") : QStringLiteral("chat_bg_msg_friend"))
        .resizableImageWithCapInsets(insets);
}

bool isWebAddress(const QString& s)
{
    const QUrl url(s);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

// Makes a part and hangs it in PARENT in one step, so a part cannot be left without a place in the
// row.
template <class T>
T* add(UIView* parent)
{
    auto* v = new T;
    parent->addSubview(v);
    return v;
}

// Text kinds and those sized like them: the larger of the text height + 35 and 55, plus 20 with a time text.
int textRowHeight(MessageItem& item)
{
    // The 35 is 5 above the bubble, 20 of padding in it and 10 below. A label 18 high gives 53,
    // raised to 55, which leaves room for the portrait; one 40 high gives 75, or 95 with a time
    // text.
    return std::max(item.lableHeight() + 35, 55) + (item.time().isEmpty() ? 0 : 20);
}

CGFloat screenWidth()
{
    // A screen that reports no width counts as 320 wide, so the layouts never work from a zero
    // width.
    const CGFloat w = UIScreen::mainScreen()->bounds().width();
    return w > 0 ? w : 320;
}
} // namespace

// ---- base ----

ChatMessageBaseCell::ChatMessageBaseCell(const QString& reuseIdentifier)
    : UITableViewCell(UITableViewCellStyleDefault, reuseIdentifier)
{
    // The prototype's parts: every kind shows the ones it uses.
    setSelectionStyle(UITableViewCellSelectionStyleNone);
    // Lets the chat's background show between and around the bubbles.
    setBackgroundColor(UIColor::clearColor());
    UIView* content = contentView();
    viewTime = add<UIView>(content);
    imageviewTimeLineL = add<UIImageView>(viewTime);
    imageviewTimeLineR = add<UIImageView>(viewTime);
    imageviewTimeLineL->setBackgroundColor(UIColor::lightGrayColor());
    imageviewTimeLineR->setBackgroundColor(UIColor::lightGrayColor());
    timeLabel = add<UILabel>(viewTime);
    timeLabel->setFont(ChatStyle::rowTimeFont());
    timeLabel->setTextColor(UIColor::grayColor());
    timeLabel->setTextAlignment(NSTextAlignmentCenter);
    portraitImageView = add<UIImageView>(content);
    portraitButton = add<UIButton>(content);
    // The button gets the portrait's frame in setMessage; the picture shows, the button takes the
    // press.
    portraitButton->addTarget(this, &ChatMessageBaseCell::btnPortraitPressed, UIControlEventTouchUpInside);
    bubbleImageView = add<UIImageView>(content);
    btnVoice = add<UIButton>(content);
    btnVoice->addTarget(this, &ChatMessageBaseCell::btnPlayPressed, UIControlEventTouchUpInside);
    lblDuration = add<UILabel>(content);
    spinner = new UIActivityIndicatorView(UIActivityIndicatorViewStyleGray);
    // With this, stopAnimating alone takes the spinner off the row; nothing else in the base class
    // hides it.
    spinner->setHidesWhenStopped(true);
    content->addSubview(spinner);
    imgUnread = add<UIImageView>(content);
    imgUnread->setImage(UIImage::imageNamed(QStringLiteral("chat_voice_unread")));
    imgSendFailed = add<UIImageView>(content);
    imgSendFailed->setImage(UIImage::imageNamed(QStringLiteral("Chat_send_failed")));
    previewImage = add<UIImageView>(content);
    previewImage->setClipsToBounds(true);
    playButton = add<UIButton>(content);
    playButton->setImage(UIImage::imageNamed(QStringLiteral("video_play")), UIControlStateNormal);
    btnPlaySurpriseText = add<UIButton>(content);
    btnPlaySurpriseText->addTarget(this, &ChatMessageBaseCell::btnPlaySurprisePressed, UIControlEventTouchUpInside);
    imgSurpriseIcon = add<UIImageView>(content);
    imgSurpriseText = add<UILabel>(content);
    imgSurpriseText->setFont(ChatStyle::surpriseTextFont());
    imgSurpriseText->setText(QStringLiteral("惊喜"));
    imgSurprisePlay = add<UIImageView>(content);
    imgSurprisePlay->setImage(UIImage::imageNamed(QStringLiteral("chat_surprise_play")));
    // The parts that only some kinds use start hidden, and each kind shows its own in awakeFromNib
    // or setMessage. A part added to the constructor without being listed here would appear in
    // every kind of row.
    for (UIView* v : {static_cast<UIView*>(btnVoice), static_cast<UIView*>(lblDuration), static_cast<UIView*>(imgUnread),
                      static_cast<UIView*>(imgSendFailed), static_cast<UIView*>(previewImage), static_cast<UIView*>(playButton),
                      static_cast<UIView*>(btnPlaySurpriseText), static_cast<UIView*>(imgSurpriseIcon),
                      static_cast<UIView*>(imgSurpriseText), static_cast<UIView*>(imgSurprisePlay)})
        v->setHidden(true);
    // A first frame, so that the time bar has a place before the first message arrives;
    // updateUITime sets it again for each message.
    viewTime->setFrame(CGRect(0, 0, screenWidth(), kTimeBarHeight));
    timeLabel->setFrame(CGRect(0, 0, screenWidth(), kTimeBarHeight));
}

// The condition matters: stopPlay also puts the shared surprise manager back into normal mode,
// which an idle row must not do while another row is playing.
ChatMessageBaseCell::~ChatMessageBaseCell()
{
    // The player and its timer go with the row; the surprise player's stop mode does not outlive it.
    if (m_isPlaying || m_willPlay)
        stopPlay();
}

// For content 40 high, such as the voice button: 5 above, 40, and 10 below make 55. A time text
// adds 20.
int ChatMessageBaseCell::cellHeight(MessageItem& item) { return item.time().isEmpty() ? 55 : 75; }

// The second half of construction, run once by OLMakeChatCell. The text label is made here, not in
// the constructor, so the kinds' overrides call this version first and setMessage must not run
// before it.
void ChatMessageBaseCell::awakeFromNib()
{
    ohLabel = new QHAttributedLabel(CGRectZero);
    ohLabel->setUnderlineLinks(true);
    // Zero switches off the label's own search for links.
    ohLabel->setAutomaticallyAddLinksForType(0);
    ohLabel->setBackgroundColor(UIColor::clearColor());
    ohLabel->setFont(ChatStyle::bubbleTextFont());
    bubbleImageView->addSubview(ohLabel);
    portraitImageView->setClipsToBounds(true);
    portraitImageView->setFrame(CGRect(0, 0, kPortraitSide, kPortraitSide));
    // Half the side as radius, together with the clipping above, turns the square portrait into a
    // circle.
    portraitImageView->layer()->setCornerRadius(kPortraitSide / 2);
    portraitImageView->layer()->setBorderColor(UIColor::lightGrayColor());
    portraitImageView->layer()->setBorderWidth(0.5);
    portraitImageView->setImage(UIImage::imageNamed(QStringLiteral("DefaultPortrait")));
    // The gesture's action holds a guarded pointer, so one that arrives after the row is gone does
    // nothing. What a long press means is left to the owner; without an owner it is ignored.
    QPointer<ChatMessageBaseCell> self(this);
    longPressGesture = new UILongPressGestureRecognizer(this, [self](UIGestureRecognizer* g) {
        if (self && self->m_owner)
            self->m_owner->longPressOnCell(self, g);
    });
    longPressGesture->attachToView(bubbleImageView);
    // Image views take no touches by default, so without this line the long press would never
    // arrive.
    bubbleImageView->setUserInteractionEnabled(true);
}

// The width comes from the screen and not from the row's own frame, so a layout is right even
// before the table has sized the row.
CGFloat ChatMessageBaseCell::rowWidth() const { return screenWidth(); }

// The y at which portrait and bubble start: 5 below the time bar when the message has a time text,
// otherwise 5 below the top of the bar, whose space is then free.
CGFloat ChatMessageBaseCell::contentTop() const
{
    return m_item && !m_item->time().isEmpty() ? viewTime->frame().bottom() + 5 : viewTime->frame().top() + 5;
}

// The part shared by every kind, which overrides call first because their bubbles are placed from
// the portrait's and time bar's frames. A null item is stored and the old look stays; the press
// handlers check for it.
void ChatMessageBaseCell::setMessage(const MessageItemPtr& item)
{
    m_item = item;
    if (!m_item)
        return;
    timeLabel->setText(m_item->time());
    // Comes before the portrait is placed, since contentTop reads the frame set here.
    updateUITime();
    viewTime->setHidden(m_item->time().isEmpty());
    // Sent rows have the portrait at the right edge, received ones at the left, with the same
    // margin.
    const CGFloat x = isSentRow() ? rowWidth() - kPortraitMargin - kPortraitSide : kPortraitMargin;
    portraitImageView->setFrame(CGRect(x, contentTop(), kPortraitSide, kPortraitSide));
    portraitButton->setFrame(portraitImageView->frame());
}

// Spans the bar over the row and draws a thin line on each side of the time, leaving 160 free in
// the middle. In a row 320 wide the lines run from 10 to 80 and from 240 to 310; in a very narrow
// row their width stops at 0 instead of going negative.
void ChatMessageBaseCell::updateUITime()
{
    viewTime->setFrame(CGRect(0, 0, rowWidth(), kTimeBarHeight));
    timeLabel->setFrame(CGRect(0, 0, rowWidth(), kTimeBarHeight));
    const CGFloat half = viewTime->frame().width() / 2;
    imageviewTimeLineL->setFrame(CGRect(10, kTimeBarHeight / 2, std::max<CGFloat>(0, half - 80 - 10), 0.5));
    imageviewTimeLineR->setFrame(CGRect(half + 80, kTimeBarHeight / 2, std::max<CGFloat>(0, half - 80 - 10), 0.5));
}

// Fills the label from the data kept in the message item, which saves building it from the text
// again. drawImage has to follow, as it does when showText builds the label afresh.
void ChatMessageBaseCell::setOHLabelWith(const QHLabelData& data)
{
    MessageItem::applyLabelData(data, ohLabel);
    CustomMethod::drawImage(ohLabel);
}

// The bubble grows with the length of the recording, from 60 for none to its widest at 60 seconds.
// With 120 of free width, 15 seconds give 30 + 60 = 90, and 60 seconds or more give 180. The
// length label and the spinner must have their sizes already, since both are taken off the free
// width.
int ChatMessageBaseCell::calculateVoiceButtonLength() const
{
    const int length = m_item && m_item->message() ? std::max(0, m_item->message()->mediaLength()) : 0;
    const CGFloat free = rowWidth() - 2 * kPortraitSide - lblDuration->frame().width() - spinner->frame().width() - 60;
    int step = int(free * length / 60);
    // A recording longer than 60 seconds stops at the full width.
    if (step > free)
        step = int(free);
    return int(step + 60);
}

// Puts the wave 15 from the end of the bubble next to the portrait, by giving the rest of the
// width to the opposite inset. In a sent bubble 100 wide with a wave 20 wide the left inset is 65.
// The button needs its final width and its picture first.
void ChatMessageBaseCell::adjustWaveIconPos()
{
    const CGFloat w = btnVoice->frame().width();
    const CGFloat i = btnVoice->currentImage().size().width();
    if (isSentRow())
        btnVoice->setImageEdgeInsets(UIEdgeInsetsMake(0, w - 15 - i, 0, 15));
    else
        btnVoice->setImageEdgeInsets(UIEdgeInsetsMake(0, 15, 0, w - 15 - i));
}

// Sets the same font it measures with, so the width fits the text shown. The width is rounded up
// so the last character is not cut, and the height only ever grows.
void ChatMessageBaseCell::fitToTextSize(const QString& text)
{
    lblDuration->setFont(ChatStyle::voiceLengthFont());
    lblDuration->setTextColor(UIColor::darkGrayColor());
    lblDuration->setText(text);
    const QFontMetricsF metrics(ChatStyle::voiceLengthFont());
    CGRect f = lblDuration->frame();
    f.setWidth(std::ceil(metrics.horizontalAdvance(text)));
    f.setHeight(std::max<CGFloat>(f.height(), std::ceil(metrics.height())));
    lblDuration->setFrame(f);
}

QString ChatMessageBaseCell::formatTime2String(int s) { return OLMessageUI::durationText(std::max(0, s)); }

// Finds the logo of the sticker with this code by going through all groups. The search does not
// stop at a match, so when a code occurs twice the later one wins. Without a sticker source or a
// match the result is empty, and the row shows no icon.
QString ChatMessageBaseCell::getSurpriseLogoFile(const QString& surpriseCode, OLSurpriseManagerDelegate* stickers)
{
    QString logo;
    if (!stickers)
        return logo;
    for (const OLSurpriseGroupPtr& group : stickers->surpriseList())
        if (group)
            for (const OLSurprisePtr& s : group->surpriseList)
                if (s && s->surpriseCode == surpriseCode)
                    logo = SurpriseManager::findLogoFile(s->surprisePath);
    return logo;
}

// Only makes the mark visible; it stands where the last layout of the row put it.
void ChatMessageBaseCell::showSendFailedTip() { imgSendFailed->setHidden(false); }

// A manager set on this row goes before the application's own one. The result may be null, so
// callers check it.
OLMessageManager* ChatMessageBaseCell::manager() const
{
    return m_manager ? m_manager.data() : OLFactory::GetInstance()->messageManager();
}

UIViewController* ChatMessageBaseCell::hostViewController() const { return viewController(this); }

// A press on a playing row stops it, otherwise play starts. A row waiting for its download does
// not count as playing, but its button is disabled meanwhile, so a second press cannot start a
// second download.
void ChatMessageBaseCell::btnPlayPressed()
{
    if (m_owner)
        m_owner->stopAllPlay(this);
    if (m_isPlaying)
        stopPlay();
    else
        startDownloadAndPlay();
}

// Plays the recording at once when the manager has it as a file; otherwise downloads it first and
// plays it when the answer comes, provided the row still shows the same message and was not
// stopped.
void ChatMessageBaseCell::startDownloadAndPlay()
{
    if (!m_item || !m_item->message())
        return;
    // The running surprise is stopped and the surprise manager held in stop mode during voice
    // play; stopPlay, or a player that does not start, puts it back to normal.
    SurpriseManager::getInstance()->stopSurprise();
    SurpriseManager::getInstance()->enterStopMode();
    OLMessageManager* m = manager();
    if (!m)
        return;
    const OLMessage& msg = *m_item->message();
    // A message without a tid goes by its local id. The lookup, the download and the lookup after
    // it must all use the same id, or the downloaded file would not be found.
    const QString id = msg.messageTid().isEmpty() ? msg.localId() : msg.messageTid();
    if (const QString path = m->getMessageAudioById(id); !path.isEmpty()) {
        play(path);
        return;
    }
    // Marks the row as waiting: stopPlay clears this flag, and the destructor and prepareForReuse
    // look at it to know that there is something to call off.
    m_willPlay = true;
    btnVoice->setEnabled(false);
    spinner->startAnimating();
    QPointer<ChatMessageBaseCell> self(this);
    // The answer is valid only for this number. If it is 4 now and the row is reused while
    // waiting, stopPlay makes it 5, and the answer carrying 4 changes nothing in the row.
    const quint64 generation = m_generation;
    const OLMessagePtr message = m_item->message();
    m->asyncDownloadMessageAudio(msg.content(), id, OLAsyncCallback([self, generation, message](const OLAsyncResult& r) {
        // A row stopped or given another message meanwhile drops the answer.
        if (!self || self->m_generation != generation)
            return;
        // Done before the result is looked at, so that after a failed download the button can be
        // pressed again.
        self->btnVoice->setEnabled(true);
        self->spinner->stopAnimating();
        // The message is compared as well because setMessage does not raise the generation: a row
        // given another message without being stopped must not play the old one.
        if (!r.successed() || !self->m_willPlay || !self->m_item || self->m_item->message() != message)
            return;
        OLMessageManager* m = self->manager();
        const QString id = message->messageTid().isEmpty() ? message->localId() : message->messageTid();
        // The path is asked from the manager again, since the answer is used only for its success.
        // With no file there, nothing plays.
        if (const QString path = m ? m->getMessageAudioById(id) : QString(); !path.isEmpty())
            self->play(path);
    }));
}

// Starts a new player for PATH. Only when it has really started does the row count as playing,
// animate its wave and mark the message as heard.
void ChatMessageBaseCell::play(const QString& path)
{
    m_player = MsgVoicePlayer::make();
    // Raised before the start, so a finish report from an earlier player no longer matches.
    const quint64 generation = ++m_generation;
    QPointer<ChatMessageBaseCell> self(this);
    const bool started = m_player && m_player->startPlay(path, [self, generation] {
        // The report is queued to the application's thread instead of handled on the spot.
        // playOver destroys the player, which must not happen while the player is still inside its
        // own callback.
        QMetaObject::invokeMethod(qApp, [self, generation] {
            if (self && self->m_generation == generation)
                self->playOver();
        }, Qt::QueuedConnection);
    });
    // Undoes what was set up for playing. The message stays unread, because the read status is
    // updated only after a successful start.
    if (!started) {
        m_player.reset();
        m_willPlay = false;
        SurpriseManager::getInstance()->enterNormalMode();
        return;
    }
    m_isPlaying = true;
    startPlayTimer();
    updateVoiceReadStatus();
}

// Marks the recording as heard, both through the manager and in the message itself, without
// waiting for the manager's answer. The message has to carry the mark too: voiceLayout reads it,
// and the dot would come back at the next layout otherwise.
void ChatMessageBaseCell::updateVoiceReadStatus()
{
    if (!m_item || !m_item->message())
        return;
    OLMessage& msg = *m_item->message();
    if (OLMessageManager* m = manager())
        m->asyncSetMessageAudioPlayed(msg.fromId(), msg.toId(), 1, msg.messageTid(), OLAsyncCallback());
    msg.setIsMediaPlayed(true);
    imgUnread->setHidden(true);
}

// Brings the row back to rest from either state, waiting or playing. It also resets the shared
// surprise manager, so callers that may hold an idle row check the flags first.
void ChatMessageBaseCell::stopPlay()
{
    SurpriseManager::getInstance()->enterNormalMode();
    m_willPlay = false;
    m_isPlaying = false;
    // Raised before the player is stopped, so a finish report caused by the stop itself is
    // ignored, as is the answer of a download still under way.
    ++m_generation;
    stopPlayTimer();
    if (m_player)
        m_player->stopPlay();
    m_player.reset();
    // A download answer that is dropped returns before it enables the button and stops the
    // spinner, so both are done here.
    btnVoice->setEnabled(true);
    spinner->stopAnimating();
    // The animation can stop at any of its four pictures; the resting row shows the first.
    resumePlayButtonToDefaultImage();
}

// A recording that ends by itself is cleaned up just like one stopped by a press.
void ChatMessageBaseCell::playOver() { stopPlay(); }

void ChatMessageBaseCell::prepareForReuse()
{
    // A reused row must not play on for the message it showed before (nor stop another row later).
    if (m_isPlaying || m_willPlay)
        stopPlay();
    UITableViewCell::prepareForReuse();
}

// Ends a running timer first, so two can never step the same wave.
void ChatMessageBaseCell::startPlayTimer()
{
    stopPlayTimer();
    m_picIndex = 0;
    // The action uses the row through a bare pointer, so the timer must be invalidated before the
    // row goes. The destructor sees to that through stopPlay, as the row counts as playing while
    // the timer runs.
    m_timerPlay = NSTimer::scheduledTimerWithTimeInterval(0.5, this, [this](NSTimer*) { playTimerFunction(); }, true);
}

void ChatMessageBaseCell::stopPlayTimer()
{
    if (m_timerPlay)
        m_timerPlay->invalidate();
    m_timerPlay = nullptr;
}

// Steps through four pictures, numbered 1 to 4, one each half second. Index 3 shows picture 4 and
// wraps to 0, so a round takes two seconds.
void ChatMessageBaseCell::playTimerFunction()
{
    const QString name = isSentRow() ? QStringLiteral("voice_right_%1") : QStringLiteral("voice_left_%1");
    btnVoice->setImage(UIImage::imageNamed(name.arg(m_picIndex + 1)), UIControlStateNormal);
    m_picIndex = (m_picIndex + 1) % 4;
}

void ChatMessageBaseCell::resumePlayButtonToDefaultImage()
{
    btnVoice->setImage(UIImage::imageNamed(isSentRow() ? QStringLiteral("voice_right_1") : QStringLiteral("voice_left_1")),
                       UIControlStateNormal);
}

// Opens the page of the message's sender, whichever side the row is on.
void ChatMessageBaseCell::btnPortraitPressed()
{
    if (!m_item || !m_item->message())
        return;
    if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared())
        app->showBuddyInfo(hostViewController(), m_item->message()->fromId());
}

// Stops other play through the owner before the sticker starts. For a surprise message the content
// is the sticker's code, which is what the owner plays.
void ChatMessageBaseCell::btnPlaySurprisePressed()
{
    if (!m_item || !m_item->message() || !m_owner)
        return;
    m_owner->stopAllPlay(this);
    if (m_item->message()->type() == OLMessageType::Surprise)
        m_owner->playSurprise(m_item->message()->content());
}

// Shows the ring while the item's progress is 0 or more; a negative value means no upload. The
// progress is a fraction and the ring counts to 100, so 0.5 shows as 50. It is centred on the
// preview, so the preview must be laid out before.
void ChatMessageBaseCell::applyUploadProgress()
{
    if (m_item && m_item->progress() >= 0) {
        // The ring is made only when a row first needs it.
        if (!progress) {
            progress = new OLRadialProgressView(CGRect(0, 0, 60, 60));
            progress->setProgressTotal(100);
            progress->setLabelColour(UIColor::whiteColor());
            progress->setShowsDividers(false);
            progress->setShowsText(false);
            contentView()->addSubview(progress);
        }
        progress->setCenter(previewImage->center());
        progress->setProgressCounter(int(m_item->progress() * 100));
        // Ring and play button share the middle of the preview, so only one of them shows.
        playButton->setHidden(true);
    } else {
        // Covers both a finished upload and a reused row that still carries the ring of another
        // message. The pointer is cleared because the next upload makes a new ring.
        if (progress) {
            progress->removeFromSuperview();
            progress->deleteLater();
            progress = nullptr;
        }
        playButton->setHidden(false);
    }
}

// Fills the preview from a web address or from a local file in a permitted place. LOGFAILURE
// writes a failed download to the log; received rows and the business card ask for it, sent rows
// do not.
void ChatMessageBaseCell::loadPreview(const QString& source, bool logFailure)
{
    if (isWebAddress(source)) {
        // The empty placeholder clears the picture of the message shown before while the new one
        // loads.
        setImageWithURL(previewImage, QUrl(source), UIImage(), [logFailure](const UIImage&, const QString& error, UIImageCacheType) {
            if (logFailure && !error.isEmpty())
                OLLog(OLLogLevelError, error);
        }, UIActivityIndicatorViewStyleGray);
    } else if (TablePictureCell::isAllowedLocalPicture(source)) {
        // Local files are read only after the check above, since the path comes out of the
        // message.
        previewImage->setImage(UIImage::imageWithContentsOfFile(source));
    } else {
        // Anything else empties the preview, so a reused row does not keep a picture that belongs
        // to another message.
        previewImage->setImage(UIImage());
    }
}

// ---- text ----

namespace {
// The bubble around a laid-out label: label + (30, 20) on the left (label at 13, 10), on the right the same
// width with the label at 10, 10; RIGHT_GAP is the right kind's extra width.
void layoutTextBubble(ChatMessageBaseCell* c, MessageItem& item, bool right, CGFloat extraWidth)
{
    // The label must be filled already, since the bubble takes its size from it. A label of 100 by
    // 20 with 30 of extra width gives a bubble of 130 by 40, which starts 5 right of the portrait
    // on the left side and ends 5 before it on the right.
    const CGRect label = c->ohLabel->frame();
    const CGFloat w = label.width() + extraWidth, h = label.height() + 20;
    const CGRect portrait = c->portraitImageView->frame();
    const CGFloat top = item.time().isEmpty() ? c->viewTime->frame().top() + 5 : c->viewTime->frame().bottom() + 5;
    const CGFloat x = right ? portrait.left() - 5 - w : portrait.right() + 5;
    c->bubbleImageView->setFrame(CGRect(x, top, w, h));
    c->ohLabel->setFrame(CGRect(right ? 10 : 13, 10, label.width(), label.height()));
    c->bubbleImageView->setHidden(false);
}

// The failed mark of a sent row, beside its bubble on the side away from the portrait, shown while the message
// stands failed (the voice rows place theirs with their other marks).
void showSendFailedMark(ChatMessageBaseCell* c, const MessageItem& item)
{
    // Reads the bubble's frame, so it runs after the layout. For a bubble starting at y 5 and 40
    // high the mark stands at 5 + (40 - 16) / 2 = 17.
    constexpr CGFloat kSide = 16, kGap = 4;
    const CGRect b = c->bubbleImageView->frame();
    c->imgSendFailed->setFrame(CGRect(b.left() - kGap - kSide, b.top() + (b.height() - kSide) / 2, kSide, kSide));
    // Set in both directions, so a mark left from an earlier message, or from before a successful
    // resend, goes away.
    c->imgSendFailed->setHidden(item.message()->sendStatus() != OLMessageSendStatus::Failed);
}

void showText(ChatMessageBaseCell* c, MessageItem& item, const QString& text, bool reuse)
{
    // With REUSE the label kept in the item wins and TEXT is not looked at, so an item whose text
    // changes needs its label data cleared. Text rows reuse; call records and the friend notice
    // build their label every time.
    if (reuse && item.labelData()) {
        c->setOHLabelWith(*item.labelData());
    } else {
        // The result is kept in the item, which lets the next row that shows the message skip this
        // work.
        item.setLabelData(MessageItem::creatAttributedLabel(text, c->ohLabel));
        CustomMethod::drawImage(c->ohLabel);
    }
}
} // namespace

int ChatMessageLeftCell::cellHeight(MessageItem& item) { return textRowHeight(item); }
int ChatMessageRightCell::cellHeight(MessageItem& item) { return textRowHeight(item); }

void ChatMessageLeftCell::awakeFromNib()
{
    ChatMessageBaseCell::awakeFromNib();
    bubbleImageView->setImage(bubble(false, kBubbleInsets));
}

// The order counts: the base places the portrait, showText gives the label its size, and the
// bubble is then built around the label beside the portrait.
void ChatMessageLeftCell::setMessage(const MessageItemPtr& item)
{
    ChatMessageBaseCell::setMessage(item);
    if (!item || !item->message())
        return;
    showText(this, *item, item->message()->content(), true);
    layoutTextBubble(this, *item, false, 30);
}

void ChatMessageRightCell::awakeFromNib()
{
    ChatMessageBaseCell::awakeFromNib();
    bubbleImageView->setImage(bubble(true, kBubbleInsets));
}

// As on the left side, with the failed mark placed last because it stands beside the finished
// bubble.
void ChatMessageRightCell::setMessage(const MessageItemPtr& item)
{
    ChatMessageBaseCell::setMessage(item);
    if (!item || !item->message())
        return;
    showText(this, *item, item->message()->content(), true);
    layoutTextBubble(this, *item, true, 30);
    showSendFailedMark(this, *item);
    btnVoice->setFrame(CGRect(btnVoice->frame().x(), bubbleImageView->frame().top(), btnVoice->frame().width(),
                              btnVoice->frame().height()));
}

// ---- voice ----

namespace {
constexpr CGFloat kVoiceLengthInset = 9; // the length inside the bubble, from its end
constexpr CGFloat kVoiceMarkGap = 4;     // the marks beside the bubble

// In voice rows the button is the bubble: it carries the bubble picture as its background, so the
// ordinary bubble and the text label are hidden for good.
void voiceAwake(ChatMessageBaseCell* c, bool right)
{
    c->btnVoice->setBackgroundImage(bubble(right, kBubbleInsets), UIControlStateNormal);
    c->btnVoice->setHidden(false);
    c->lblDuration->setHidden(false);
    c->bubbleImageView->setHidden(true);
    c->ohLabel->setHidden(true);
}

// Places everything in a voice row from the portrait outwards. Label and spinner get their sizes
// first, as the button's width depends on them; their positions come after the button, as they
// depend on its frame.
void voiceLayout(ChatMessageBaseCell* c, const MessageItem& item, bool right)
{
    const OLMessage& m = *item.message();
    const CGFloat top = item.time().isEmpty() ? c->viewTime->frame().top() + 5 : c->viewTime->frame().bottom() + 5;
    // A row laid out again while it plays keeps the wave picture the animation has reached.
    if (!c->isPlaying())
        c->resumePlayButtonToDefaultImage();
    // The length in seconds with a double quote behind it: 12 seconds read 12". A negative length
    // shows as 0.
    c->fitToTextSize(QStringLiteral("%1\"").arg(std::max(0, m.mediaLength())));
    c->spinner->setFrame(CGRect(0, 0, 20, 20));
    const CGFloat w = c->calculateVoiceButtonLength();
    const CGRect portrait = c->portraitImageView->frame();
    c->btnVoice->setFrame(CGRect(right ? portrait.left() - 5 - w : portrait.right() + 5, top, w, 40));
    const CGRect b = c->btnVoice->frame();
    // The length stands inside the bubble at the end away from the wave; the spinner, the failed mark and the
    // unread dot stand outside it, on the side away from the portrait.
    CGRect d = c->lblDuration->frame();
    // Measured from the end of the bubble far from the portrait: 9 from the left edge in a sent
    // row, ending 9 before the right edge in a received one.
    d.moveLeft(right ? b.left() + kVoiceLengthInset : b.right() - kVoiceLengthInset - d.width());
    d.moveTop(b.top() + (b.height() - d.height()) / 2);
    c->lblDuration->setFrame(d);
    CGRect s = c->spinner->frame();
    if (right)
        s.moveRight(b.left() - kVoiceMarkGap);
    else
        s.moveLeft(b.right() + kVoiceMarkGap);
    s.moveTop(b.top() + (b.height() - s.height()) / 2);
    c->spinner->setFrame(s);
    // Only sent rows can show the failed mark and only received rows the unread dot, so each side
    // hides the other's mark.
    if (right) {
        c->imgUnread->setHidden(true);
        c->imgSendFailed->setFrame(CGRect(b.left() - kVoiceMarkGap - 16, b.top() + (b.height() - 16) / 2, 16, 16));
        c->imgSendFailed->setHidden(m.sendStatus() != OLMessageSendStatus::Failed);
    } else {
        c->imgSendFailed->setHidden(true);
        c->imgUnread->setFrame(CGRect(b.right() + kVoiceMarkGap, b.top() + kVoiceMarkGap, 8, 8));
        c->imgUnread->setHidden(m.isMediaPlayed());
    }
    // Last, because it reads the button's final width and current picture.
    c->adjustWaveIconPos();
}
} // namespace

void ChatVoiceLeftCell::awakeFromNib()
{
    ChatMessageBaseCell::awakeFromNib();
    voiceAwake(this, false);
}

void ChatVoiceLeftCell::setMessage(const MessageItemPtr& item)
{
    ChatMessageBaseCell::setMessage(item);
    if (item && item->message())
        voiceLayout(this, *item, false);
}

void ChatVoiceRightCell::awakeFromNib()
{
    ChatMessageBaseCell::awakeFromNib();
    voiceAwake(this, true);
}

void ChatVoiceRightCell::setMessage(const MessageItemPtr& item)
{
    ChatMessageBaseCell::setMessage(item);
    if (item && item->message())
        voiceLayout(this, *item, true);
}

// ---- video and picture ----

namespace {
// The bubble and preview of a picture or video row; the right bubble ends GAP left of the portrait.
void previewLayout(ChatMessageBaseCell* c, const MessageItem& item, bool right, const CGSize& preview, CGFloat gap,
                   bool keepLeftX)
{
    // Needs the portrait's frame from the base setMessage. The bubble is 20 larger than the
    // preview each way: a preview of 160 by 213 gets a bubble of 180 by 233. The preview starts 10
    // below the bubble's top, and 13 from its left edge in received rows against 10 in sent ones.
    const CGFloat top = item.time().isEmpty() ? c->viewTime->frame().top() + 5 : c->viewTime->frame().bottom() + 5;
    const CGFloat w = preview.width() + 20, h = preview.height() + 20;
    const CGRect portrait = c->portraitImageView->frame();
    CGFloat x = right ? portrait.left() - gap - w : portrait.right() + 5;
    // With KEEPLEFTX a bubble that already has a place stays at that x; only a row laid out for
    // the first time, with x still 0, takes the place beside the portrait.
    if (!right && keepLeftX && c->bubbleImageView->frame().x() > 0)
        x = c->bubbleImageView->frame().x();
    c->bubbleImageView->setFrame(CGRect(x, top, w, h));
    c->bubbleImageView->setHidden(false);
    c->ohLabel->setHidden(true);
    c->previewImage->setFrame(CGRect(x + (right ? 10 : 13), top + 10, preview.width(), preview.height()));
    c->previewImage->setHidden(false);
}
} // namespace

// The preview of 213, 20 of padding in the bubble, and 5 above and below it make 243; a time text
// adds 20.
int ChatVideoLeftCell::cellHeight(MessageItem& item) { return item.time().isEmpty() ? 243 : 263; }
int ChatVideoRightCell::cellHeight(MessageItem& item) { return ChatVideoLeftCell::cellHeight(item); }

void ChatVideoLeftCell::awakeFromNib()
{
    ChatMessageBaseCell::awakeFromNib();
    bubbleImageView->setImage(bubble(false, kBubbleInsets));
    // setMessage lays this button over the whole preview, so a press anywhere on the picture opens
    // the video.
    playButton->addTarget(this, &ChatVideoLeftCell::playVideo, UIControlEventTouchUpInside);
}

void ChatVideoLeftCell::setMessage(const MessageItemPtr& item)
{
    ChatMessageBaseCell::setMessage(item);
    if (!item || !item->message())
        return;
    previewLayout(this, *item, false, CGSize(160, 213), 5, false);
    playButton->setFrame(previewImage->frame());
    // The constructor hid the button, and received videos have no upload ring that would decide
    // about it.
    playButton->setHidden(false);
    loadPreview(item->message()->firstFrame(), true);
}

void ChatVideoRightCell::awakeFromNib()
{
    ChatMessageBaseCell::awakeFromNib();
    bubbleImageView->setImage(bubble(true, kBubbleInsets));
    playButton->addTarget(this, &ChatVideoRightCell::playVideo, UIControlEventTouchUpInside);
}

void ChatVideoRightCell::setMessage(const MessageItemPtr& item)
{
    ChatMessageBaseCell::setMessage(item);
    if (!item || !item->message())
        return;
    previewLayout(this, *item, true, CGSize(160, 213), 5, false);
    showSendFailedMark(this, *item);
    playButton->setFrame(previewImage->frame());
    loadPreview(item->message()->firstFrame(), false);
    // Runs after the layout because the ring is centred on the preview; it also decides whether
    // the play button shows.
    applyUploadProgress();
}

namespace {
// Opens the player on the navigation stack of the screen the row is in. A row outside such a
// screen, or without a message, does nothing. The player gets its message before it is pushed, so
// it has it when its view comes up.
void pushVideoPlayer(ChatMessageBaseCell* c)
{
    UIViewController* host = c->hostViewController();
    if (!c->message() || !host || !host->navigationController())
        return;
    VideoPlayViewController* player = VideoPlayViewController::controllerFromStoryboard();
    if (!player)
        return;
    player->setMessage(c->message()->message());
    host->navigationController()->pushViewController(player, true);
}

// For a picture message firstFrame is the picture itself. It is handed over as a list of one,
// opened at index 0.
void showPicture(ChatMessageBaseCell* c)
{
    if (!c->message() || !c->message()->message())
        return;
    if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared())
        app->showPictures(c->hostViewController(), {c->message()->message()->firstFrame()}, 0, UIImage(), nullptr);
}

// The scaled picture plus 20 of padding and 5 above and below: 320 by 240 shows as 160 by 120 and
// gives 150, or 170 with a time text. The item must have a message; OLChatCellHeight treats items
// without one as text and does not come here.
int pictureRowHeight(MessageItem& item)
{
    const OLMessage& m = *item.message();
    const CGSize s = ChatImageLeftCell::getRightSize(m.imgWidth(), m.imgHeight());
    return int(s.height() + 20 + 10) + (item.time().isEmpty() ? 0 : 20);
}

void pictureAwake(ChatMessageBaseCell* c, bool right, void (*tap)(ChatMessageBaseCell*))
{
    c->bubbleImageView->setImage(bubble(right, kBubbleInsets));
    // Needed for the tap to arrive, as image views take no touches by default.
    c->previewImage->setUserInteractionEnabled(true);
    // One tap action, however often the row is reused.
    QPointer<ChatMessageBaseCell> self(c);
    auto* g = new UITapGestureRecognizer(c, [self, tap](UIGestureRecognizer*) {
        if (self)
            tap(self);
    });
    g->attachToView(c->previewImage);
}
} // namespace

void ChatVideoLeftCell::playVideo() { pushVideoPlayer(this); }
void ChatVideoRightCell::playVideo() { pushVideoPlayer(this); }

// Fits a picture into 160 by 160, keeping its proportions in whole numbers: 320 by 240 becomes 160
// by 120, and 100 by 400 becomes 40 by 160. Smaller pictures are not enlarged. When neither side
// is known the full square is used, so the row has a size before the picture arrives.
CGSize ChatImageLeftCell::getRightSize(int width, int height)
{
    if (width > 160 || height > 160) {
        if (width > height)
            return CGSize(160, (height * 160) / width);
        return CGSize((width * 160) / height, 160);
    }
    if (width <= 0 && height <= 0)
        return CGSize(160, 160);
    return CGSize(width, height);
}

int ChatImageLeftCell::cellHeight(MessageItem& item) { return pictureRowHeight(item); }
int ChatImageRightCell::cellHeight(MessageItem& item) { return pictureRowHeight(item); }

void ChatImageLeftCell::awakeFromNib()
{
    ChatMessageBaseCell::awakeFromNib();
    pictureAwake(this, false, showPicture);
}

void ChatImageLeftCell::setMessage(const MessageItemPtr& item)
{
    ChatMessageBaseCell::setMessage(item);
    if (!item || !item->message())
        return;
    const OLMessage& m = *item->message();
    previewLayout(this, *item, false, getRightSize(m.imgWidth(), m.imgHeight()), 5, true);
    // A picture opens by a tap on the preview and needs no play button.
    playButton->setHidden(true);
    loadPreview(m.firstFrame(), true);
}

void ChatImageLeftCell::tapImage() { showPicture(this); }

void ChatImageRightCell::awakeFromNib()
{
    ChatMessageBaseCell::awakeFromNib();
    pictureAwake(this, true, showPicture);
}

void ChatImageRightCell::setMessage(const MessageItemPtr& item)
{
    ChatMessageBaseCell::setMessage(item);
    if (!item || !item->message())
        return;
    const OLMessage& m = *item->message();
    // The gap of 0 puts the bubble right against the portrait, where videos keep 5.
    previewLayout(this, *item, true, ChatImageLeftCell::getRightSize(m.imgWidth(), m.imgHeight()), 0, false);
    showSendFailedMark(this, *item);
    loadPreview(m.firstFrame(), false);
    // Must come before the play button is hidden: without an upload running this call shows that
    // button.
    applyUploadProgress();
    // A picture has no play mark; the ring alone shows the upload.
    playButton->setHidden(true);
}

void ChatImageRightCell::tapImage() { showPicture(this); }

// ---- call records ----

QString ChatConversationLeftCell::callText(int type, int seconds)
{
    // The wording by call type: 9 to 12 are voice calls, 50 to 53 video calls. The first of each
    // range says dialled, the second connected with the duration behind it, the last two not
    // connected. Other types give an empty text. isCallRecord holds the same ranges and must
    // agree.
    switch (type) {
    case 9: return QStringLiteral("语音通话已拨打");
    case 10: return QStringLiteral("%1 %2").arg(QStringLiteral("语音通话已接通"), ChatMessageBaseCell::formatTime2String(seconds));
    case 11:
    case 12: return QStringLiteral("语音通话未接通");
    case 50: return QStringLiteral("视频通话已拨打");
    case 51: return QStringLiteral("%1 %2").arg(QStringLiteral("视频通话已接通"), ChatMessageBaseCell::formatTime2String(seconds));
    case 52:
    case 53: return QStringLiteral("视频通话未接通");
    default: return QString();
    }
}

int ChatConversationLeftCell::cellHeight(MessageItem& item) { return textRowHeight(item); }
int ChatConversationRightCell::cellHeight(MessageItem& item) { return textRowHeight(item); }

void ChatConversationLeftCell::awakeFromNib()
{
    ChatMessageBaseCell::awakeFromNib();
    bubbleImageView->setImage(bubble(false, kBubbleInsets));
}

void ChatConversationLeftCell::setMessage(const MessageItemPtr& item)
{
    ChatMessageBaseCell::setMessage(item);
    if (!item || !item->message())
        return;
    const OLMessage& m = *item->message();
    // The text is derived from type and duration, not from the message's content, and the label is
    // built anew each time.
    showText(this, *item, callText(m.type(), m.mediaLength()), false);
    layoutTextBubble(this, *item, false, 30);
}

void ChatConversationRightCell::awakeFromNib()
{
    ChatMessageBaseCell::awakeFromNib();
    bubbleImageView->setImage(bubble(true, kBubbleInsets));
}

void ChatConversationRightCell::setMessage(const MessageItemPtr& item)
{
    ChatMessageBaseCell::setMessage(item);
    if (!item || !item->message())
        return;
    const OLMessage& m = *item->message();
    showText(this, *item, ChatConversationLeftCell::callText(m.type(), m.mediaLength()), false);
    // Sent call records take 20 of extra width, where received ones and text rows take 30.
    layoutTextBubble(this, *item, true, 20);
}

// ---- now friends ----

int ChatAddFriendCell::cellHeight(MessageItem& item) { return textRowHeight(item); }

// The notice belongs to neither side, so it has no portrait and a plain coloured bubble instead of
// a bubble picture.
void ChatAddFriendCell::awakeFromNib()
{
    ChatMessageBaseCell::awakeFromNib();
    bubbleImageView->setBackgroundColor(ChatStyle::addFriendBubble());
    portraitImageView->setHidden(true);
    portraitButton->setHidden(true);
}

// Shows a fixed sentence, so an item is enough and the message itself is not read. The bubble
// spans the row except for 20 at each side, however short the label is.
void ChatAddFriendCell::setMessage(const MessageItemPtr& item)
{
    ChatMessageBaseCell::setMessage(item);
    if (!item)
        return;
    showText(this, *item, QStringLiteral("你已经是我的好友啦！"), false);
    const CGRect label = ohLabel->frame();
    bubbleImageView->setFrame(CGRect(20, contentTop(), rowWidth() - 40, label.height() + 20));
    bubbleImageView->setHidden(false);
    ohLabel->setFrame(CGRect(10, 10, label.width(), label.height()));
    ohLabel->setTextColor(ChatStyle::addFriendText());
}

// ---- business card ----

int ChatBusinessChannelCell::heightWithString(const QString& text, int maxWidth, int fontSize)
{
    // Empty text takes no height at all, not one empty line.
    if (text.isEmpty() || maxWidth <= 0)
        return 0;
    QTextLayout layout(text, UIFont::systemFontOfSize(fontSize));
    layout.beginLayout();
    qreal height = 0;
    const qreal leading = QFontMetricsF(UIFont::systemFontOfSize(fontSize)).leading();
    // Each line must get its width before the next is created, since the width decides where the
    // text breaks. createLine returns an invalid line once the text is used up. A font may report
    // a negative leading, which is counted as 0.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(maxWidth);
        height += line.height() + std::max<qreal>(0, leading);
    }
    layout.endLayout();
    // Rounded up, so that the last line is not cut off.
    return int(std::ceil(height));
}

// Turns each run of blanks and line breaks into one space and trims the ends. Height and layout
// both use it, so what is measured is what is shown. Content made only of blanks becomes empty and
// gets the layout without a content part.
QString ChatBusinessChannelCell::collapsedContent(const QString& text)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return QString(text).replace(blanks, QStringLiteral(" ")).trimmed();
}

int ChatBusinessChannelCell::cellHeight(MessageItem& item)
{
    // The width for text: the card stands 16 from each side of the screen and its text 11 inside
    // the card, so 320 leaves 266. setMessage computes the same width, and the two must stay
    // equal.
    const int m = int(screenWidth() - 32 - 22);
    const auto& card = item.message() ? item.message()->businessChannelContent() : OLBusinessChannelContentPtr();
    const QString title = card ? card->title() : QString();
    const QString content = card ? collapsedContent(card->content()) : QString();
    int h = heightWithString(title, m, 15);
    // Both numbers are the card's height in setMessage, 252 or 264 plus the texts, with 20 more
    // for the space around it: 5 above and 15 below.
    h += content.isEmpty() ? 272 : heightWithString(content, m, 13) + 284;
    return h + (item.time().isEmpty() ? 0 : 20);
}

// Turns the shared parts into a card: the bubble becomes a rounded frame with no filling, the
// length label shows the time of day, and the preview holds the card's picture.
void ChatBusinessChannelCell::awakeFromNib()
{
    ChatMessageBaseCell::awakeFromNib();
    bubbleImageView->layer()->setCornerRadius(6);
    bubbleImageView->setClipsToBounds(true);
    bubbleImageView->layer()->setBorderWidth(0.8);
    bubbleImageView->layer()->setBorderColor(ChatStyle::cardBorder());
    bubbleImageView->setBackgroundColor(UIColor::clearColor());
    portraitImageView->setHidden(true);
    portraitButton->setHidden(true);
    ohLabel->setHidden(true);
    viewTitle = add<UIView>(contentView());
    viewContent = add<UIView>(contentView());
    viewShowContent = add<UIView>(contentView());
    auto* more = new UILabel;
    more->setText(QStringLiteral("查看详情"));
    more->setFont(ChatStyle::detailLinkFont());
    more->setFrame(CGRect(0, 0, 200, 30));
    viewShowContent->addSubview(more);
    lblDuration->setHidden(false);
    lblDuration->setFont(ChatStyle::cardTimeFont());
    lblDuration->setTextColor(UIColor::grayColor());
    previewImage->setHidden(false);
    playButton->setHidden(false);
    // The play button serves as the press area of the details line, so it loses its play picture.
    playButton->setImage(UIImage(), UIControlStateNormal);
    playButton->addTarget(this, &ChatBusinessChannelCell::viewDetail, UIControlEventTouchUpInside);
}

void ChatBusinessChannelCell::setMessage(const MessageItemPtr& item)
{
    ChatMessageBaseCell::setMessage(item);
    if (!item || !item->message())
        return;
    const OLMessage& msg = *item->message();
    const OLBusinessChannelContentPtr card = msg.businessChannelContent();
    const CGFloat S = rowWidth();
    const int m = int(S - 32 - 22);
    const CGFloat top = contentTop();
    const CGFloat left = 16 + 11;
    // Each message gets a new title label, so the one from the message before has to go first or
    // both would show.
    if (lbTitle) {
        lbTitle->removeFromSuperview();
        lbTitle->deleteLater();
    }
    // A message without a card still lays out, with an empty title.
    lbTitle = QHAttributedLabel::labelWithContent(card ? card->title() : QString(), CGSize(m, 40), ChatStyle::cardTitleFont());
    viewTitle->setFrame(CGRect(left, top + 14, lbTitle->frame().width(), lbTitle->frame().height()));
    viewTitle->addSubview(lbTitle);
    // The server time is in milliseconds and is cut to seconds. Of the formatted text the first
    // nine characters, date and blank, are skipped, and the next five are hours and minutes.
    const QString stamp = QDateTime::fromSecsSinceEpoch(msg.serverTime() / 1000).toString(QStringLiteral("yy-MM-dd HH:mm:ss"));
    lblDuration->setText(stamp.mid(9, 5));
    lblDuration->setFrame(CGRect(left, viewTitle->frame().bottom() + 10, 60, 15));
    previewImage->setFrame(CGRect(left, lblDuration->frame().bottom() + 10, m, 149));
    if (card)
        loadPreview(card->picture(), true);
    const QString content = card ? collapsedContent(card->content()) : QString();
    const CGFloat contentTopY = previewImage->frame().bottom() + 12;
    if (!content.isEmpty()) {
        if (lbContent) {
            lbContent->removeFromSuperview();
            lbContent->deleteLater();
        }
        lbContent = QHAttributedLabel::labelWithContent(content, CGSize(m, 0), ChatStyle::cardContentFont());
        lbContent->setTextColor(ChatStyle::cardContentText());
        viewContent->setFrame(CGRect(left, contentTopY, lbContent->frame().width(), lbContent->frame().height()));
        viewContent->addSubview(lbContent);
    } else {
        viewContent->setFrame(CGRect(left, contentTopY, 0, 0));
    }
    // The line stands 12 below what is above it in either case: contentTopY already holds that gap
    // when there is no content, and with content another 12 is added under the text.
    viewShowContent->setFrame(CGRect(left, viewContent->frame().bottom() + (content.isEmpty() ? 0 : 12), S - 65, 30));
    // The invisible button covers the whole details line.
    playButton->setFrame(viewShowContent->frame());
    const int titleH = int(viewTitle->frame().height());
    const int contentH = content.isEmpty() ? 0 : int(viewContent->frame().height());
    // Without content: 14 above the title, the title, 10, the time of 15, 10, the picture of 149,
    // 12, the line of 30 and 12 below make the title's height plus 252. Content adds its own
    // height and another gap of 12, hence 264. A changed distance above must be changed here and
    // in cellHeight.
    bubbleImageView->setFrame(CGRect(16, top, S - 32, content.isEmpty() ? titleH + 252 : titleH + contentH + 264));
    bubbleImageView->setHidden(false);
}

void ChatBusinessChannelCell::viewDetail()
{
    const auto card = m_item && m_item->message() ? m_item->message()->businessChannelContent() : nullptr;
    // Only web pages open, in the in-app page (whose bridge serves our own service's pages only).
    if (!card || !isWebAddress(card->linkUrl()))
        return;
    if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared())
        app->showWebView(hostViewController(), card->linkUrl(), card->title());
}

// ---- surprise ----

namespace {
// As in voice rows, the button carries the bubble picture and the ordinary bubble is hidden. The
// radius of 18 is half the icon's side in surpriseLayout, which makes the icon round.
void surpriseAwake(ChatMessageBaseCell* c, bool right)
{
    c->btnPlaySurpriseText->setBackgroundImage(bubble(right, kSurpriseInsets), UIControlStateNormal);
    c->bubbleImageView->setHidden(true);
    c->ohLabel->setHidden(true);
    c->imgSurpriseIcon->layer()->setBorderWidth(0);
    c->imgSurpriseIcon->layer()->setCornerRadius(18);
    c->imgSurpriseIcon->setClipsToBounds(true);
    for (UIView* v : {static_cast<UIView*>(c->btnPlaySurpriseText), static_cast<UIView*>(c->imgSurpriseIcon),
                      static_cast<UIView*>(c->imgSurpriseText), static_cast<UIView*>(c->imgSurprisePlay)})
        v->setHidden(false);
}

// Works outwards from the portrait, mirrored for sent rows. For a sent button from 100 to 210 the
// text runs from 154 to 194, the play mark from 132 to 152, and the icon stands outside the button
// from 62 to 98.
void surpriseLayout(ChatMessageBaseCell* c, const MessageItem& item, bool right)
{
    const CGFloat top = item.time().isEmpty() ? c->viewTime->frame().top() + 5 : c->viewTime->frame().bottom() + 5;
    const CGRect portrait = c->portraitImageView->frame();
    const CGFloat w = 110, h = 40;
    c->btnPlaySurpriseText->setFrame(CGRect(right ? portrait.left() - 5 - w : portrait.right() + 5, top, w, h));
    const CGRect b = c->btnPlaySurpriseText->frame();
    const CGFloat icon = 36;
    c->imgSurpriseIcon->setFrame(CGRect(right ? b.left() - 2 - icon : b.right() + 2, b.top(), icon, icon));
    const CGFloat textW = 40, textH = 20;
    c->imgSurpriseText->setFrame(CGRect(right ? b.right() - 16 - textW : b.left() + 16, b.top() + (h - textH) / 2, textW, textH));
    const CGFloat mark = 20;
    const CGRect t = c->imgSurpriseText->frame();
    c->imgSurprisePlay->setFrame(CGRect(right ? t.left() - 2 - mark : t.right() + 2, b.top() + (h - mark) / 2, mark, mark));
    QString logo;
    if (item.message()->type() == OLMessageType::Surprise)
        logo = ChatMessageBaseCell::getSurpriseLogoFile(item.message()->content(), c->stickerSource());
    // A code that no sticker has clears the icon, so a reused row does not show that of another
    // message.
    c->imgSurpriseIcon->setImage(logo.isEmpty() ? UIImage() : UIImage::imageWithContentsOfFile(logo));
}
} // namespace

void ChatSurpriseLeftCell::awakeFromNib()
{
    ChatMessageBaseCell::awakeFromNib();
    surpriseAwake(this, false);
}

void ChatSurpriseLeftCell::setMessage(const MessageItemPtr& item)
{
    ChatMessageBaseCell::setMessage(item);
    if (item && item->message())
        surpriseLayout(this, *item, false);
}

void ChatSurpriseRightCell::awakeFromNib()
{
    ChatMessageBaseCell::awakeFromNib();
    surpriseAwake(this, true);
}

void ChatSurpriseRightCell::setMessage(const MessageItemPtr& item)
{
    ChatMessageBaseCell::setMessage(item);
    if (item && item->message())
        surpriseLayout(this, *item, true);
}

// ---- kinds by message ----

namespace {
// Both ranges include their ends and match the cases of callText. A call type missing here would
// be shown as an ordinary text row.
bool isCallRecord(int type) { return (type >= 9 && type <= 12) || (type >= 50 && type <= 53); }
} // namespace

// Picks the cell class by message type and side. The friend notice (8) and the business card (13)
// have one class for both sides, and a type not known here falls back to a text row.
QString OLChatCellIdentifier(int type, bool isSend)
{
    switch (type) {
    case 2: return isSend ? ChatImageRightCell::chatReuseIdentifier() : ChatImageLeftCell::chatReuseIdentifier();
    case 3: return isSend ? ChatVideoRightCell::chatReuseIdentifier() : ChatVideoLeftCell::chatReuseIdentifier();
    case 4: return isSend ? ChatVoiceRightCell::chatReuseIdentifier() : ChatVoiceLeftCell::chatReuseIdentifier();
    case 8: return ChatAddFriendCell::chatReuseIdentifier();
    case 13: return ChatBusinessChannelCell::chatReuseIdentifier();
    case 14: return isSend ? ChatSurpriseRightCell::chatReuseIdentifier() : ChatSurpriseLeftCell::chatReuseIdentifier();
    default:
        if (isCallRecord(type))
            return isSend ? ChatConversationRightCell::chatReuseIdentifier() : ChatConversationLeftCell::chatReuseIdentifier();
        return isSend ? ChatMessageRightCell::chatReuseIdentifier() : ChatMessageLeftCell::chatReuseIdentifier();
    }
}

// The height for the row that OLChatCellIdentifier picks, found without making a cell. The
// right-hand classes answer for both sides, as the two sides are equally high. A new type with its
// own height needs a case in both functions.
int OLChatCellHeight(MessageItem& item)
{
    // An item without a message is measured as a text row, which keeps it away from height
    // functions that read the message.
    const int type = item.message() ? item.message()->type() : 1;
    switch (type) {
    case 2: return ChatImageRightCell::cellHeight(item);
    case 3: return ChatVideoRightCell::cellHeight(item);
    case 4: return ChatVoiceRightCell::cellHeight(item);
    case 8: return ChatAddFriendCell::cellHeight(item);
    case 13: return ChatBusinessChannelCell::cellHeight(item);
    default:
        return isCallRecord(type) ? ChatConversationRightCell::cellHeight(item) : ChatMessageRightCell::cellHeight(item);
    }
}

// Makes a complete row for an identifier, ready for setMessage. An unknown identifier gives null,
// which the caller has to handle.
ChatMessageBaseCell* OLMakeChatCell(const QString& identifier)
{
    using Maker = ChatMessageBaseCell* (*)();
    // Built once, at the first call. Each identifier that OLChatCellIdentifier can return needs an
    // entry here, so a new cell class is added in both places.
    static const QHash<QString, Maker> makers = {
        {ChatMessageLeftCell::chatReuseIdentifier(), [] () -> ChatMessageBaseCell* { return new ChatMessageLeftCell; }},
        {ChatMessageRightCell::chatReuseIdentifier(), [] () -> ChatMessageBaseCell* { return new ChatMessageRightCell; }},
        {ChatVoiceLeftCell::chatReuseIdentifier(), [] () -> ChatMessageBaseCell* { return new ChatVoiceLeftCell; }},
        {ChatVoiceRightCell::chatReuseIdentifier(), [] () -> ChatMessageBaseCell* { return new ChatVoiceRightCell; }},
        {ChatVideoLeftCell::chatReuseIdentifier(), [] () -> ChatMessageBaseCell* { return new ChatVideoLeftCell; }},
        {ChatVideoRightCell::chatReuseIdentifier(), [] () -> ChatMessageBaseCell* { return new ChatVideoRightCell; }},
        {ChatImageLeftCell::chatReuseIdentifier(), [] () -> ChatMessageBaseCell* { return new ChatImageLeftCell; }},
        {ChatImageRightCell::chatReuseIdentifier(), [] () -> ChatMessageBaseCell* { return new ChatImageRightCell; }},
        {ChatConversationLeftCell::chatReuseIdentifier(), [] () -> ChatMessageBaseCell* { return new ChatConversationLeftCell; }},
        {ChatConversationRightCell::chatReuseIdentifier(), [] () -> ChatMessageBaseCell* { return new ChatConversationRightCell; }},
        {ChatAddFriendCell::chatReuseIdentifier(), [] () -> ChatMessageBaseCell* { return new ChatAddFriendCell; }},
        {ChatBusinessChannelCell::chatReuseIdentifier(), [] () -> ChatMessageBaseCell* { return new ChatBusinessChannelCell; }},
        {ChatSurpriseLeftCell::chatReuseIdentifier(), [] () -> ChatMessageBaseCell* { return new ChatSurpriseLeftCell; }},
        {ChatSurpriseRightCell::chatReuseIdentifier(), [] () -> ChatMessageBaseCell* { return new ChatSurpriseRightCell; }},
    };
    // For a missing key the table returns a null function pointer, which the next line tests.
    const Maker make = makers.value(identifier);
    if (!make)
        return nullptr;
    ChatMessageBaseCell* cell = make();
    // Called here and not in the base constructor, because a virtual call made there would not yet
    // reach the kind's own version.
    cell->awakeFromNib();
    return cell;
}
