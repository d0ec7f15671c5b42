/*
 * Runs the page that fishes bottles out of the sea, shows the fished one on a card and throws new
 * ones. Fishing is a request to the bottle manager answered in asyncFetchBottleCallback; throwing
 * starts at an action sheet and splits into a pushed text page, the video recorder or the talk
 * button. Voice recording has two sides: the main thread keeps the timer, the tips and
 * m_recordingNow, while tasks on m_recordQueue work on the shared Recording. A finished recording
 * comes back from the queue to the main thread, which sends it.
 */
#include "BottleViewController.h"

#include "Base/OLFactory.h"
#include "Base/OLLog.h"
#include "Base/OLMainThread.h"
#include "Base/OLSerialQueue.h"
#include "Chat/RecordTipImpl.h"
#include "DriftBottle/DriftBottleStyle.h"
#include "DriftBottle/MybottleCell.h"
#include "DriftBottle/ui/BottleCardView.h"
#include "DriftBottle/ui/BottleSeaView.h"
#include "Helper/OLPersistentHelper.h"
#include "Manager/OLBottleManager.h"
#include "Manager/Model/OLMessage.h"
#include "Manager/OLMessageManager.h"
#include "Media/AMRRecorder.h"
#include "OrvaleFaceAppDelegate.h"
#include "VideoRecord/CVideoFile.h"
#include "VideoRecord/VideoRecordScreens.h"

#include <QFile>
#include <QImage>
#include <QUuid>

using namespace DriftBottleStyle;

namespace {

// Prefers the storyboard the app delegate holds and loads it by name when there is no delegate or
// it has none.
UIStoryboardPtr bottleStory()
{
    OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared();
    const UIStoryboardPtr story = app ? app->driftBottleStory() : nullptr;
    return story ? story : UIStoryboard::storyboardWithName(QStringLiteral("DriftBottle"));
}

void pushScene(UIViewController* from, const QString& identifier)
{
    const UIStoryboardPtr story = bottleStory();
    UIViewController* page = story ? story->instantiateViewControllerWithIdentifier(identifier) : nullptr;
    // A page that cannot be pushed has no navigation stack to hold it, so it is deleted here;
    // deleting null does nothing.
    if (page && from->navigationController())
        from->navigationController()->pushViewController(page, true);
    else
        delete page;
}

// Stops and drops the queue's recorder (on the queue); answers its whole seconds, -1 when there was none.
int finishRecorder(std::unique_ptr<AMRRecorder>& recorder)
{
    if (!recorder)
        return -1;
    recorder->stopRecord();
    // Read after the stop and before the reset destroys the recorder. The cast drops the fraction:
    // 1.9 seconds become 1.
    const int seconds = int(recorder->getDuration());
    recorder.reset();
    return seconds;
}

} // namespace

// The Recording starts empty, so finishRecorder answers -1 until a press has made a recorder.
BottleViewController::BottleViewController()
    : m_recordQueue(std::make_unique<OLSerialQueue>(kQueueLabel)), m_recording(std::make_shared<Recording>())
{
}

BottleViewController::~BottleViewController()
{
    stopTimingTimer();
    // A recording still running when the page goes is stopped and its file removed; the queue's destruction
    // waits for that.
    std::shared_ptr<Recording> rec = m_recording;
    // The task holds the Recording and not the page. The file goes only if a recorder was still
    // there: after a normal stop the recorder is already gone, and the file belongs to the send.
    m_recordQueue->async([rec] {
        if (finishRecorder(rec->recorder) >= 0)
            deleteAMRFile(rec->file);
    });
    m_recordQueue.reset();
}

void BottleViewController::loadView()
{
    m_sea = new BottleSeaView(CGRect(0, 0, 320, 480));
    setView(m_sea);
}

void BottleViewController::viewDidLoad()
{
    BaseUIViewController::viewDidLoad();
    setTitle(QStringLiteral("漂流瓶"));
    // Only a page with another one beneath it gets the button. It calls backButtonClicked instead
    // of popping directly, since in voice mode it must first bring the three buttons back.
    if (navigationController() && navigationController()->viewControllers().size() > 1) {
        UIButton* back = OLStyleBackButton();
        back->addTarget(this, [this](UIControl*) { backButtonClicked(); }, UIControlEventTouchUpInside);
        navigationItem()->setLeftBarButtonItem(new UIBarButtonItem(back));
    }
    m_sea->fetchButton()->addTarget(this, [this](UIControl*) { fetchButtonClick(); }, UIControlEventTouchUpInside);
    m_sea->throwButton()->addTarget(this, [this](UIControl*) { sendBottleClick(); }, UIControlEventTouchUpInside);
    m_sea->mineButton()->addTarget(this, [this](UIControl*) { myBottlesClick(); }, UIControlEventTouchUpInside);
    UIButton* talk = m_sea->talkButton();
    // A touch down starts the recording and a release inside sends it; the other three events
    // cancel it.
    talk->addTarget(this, [this](UIControl*) { btnSpeakerTouchDown(); }, UIControlEventTouchDown);
    talk->addTarget(this, [this](UIControl*) { btnSpeakerTouchUpInside(); }, UIControlEventTouchUpInside);
    talk->addTarget(this, [this](UIControl*) { btnSpeakerTouchCancel(); }, UIControlEventTouchCancel);
    talk->addTarget(this, [this](UIControl*) { btnSpeakerTouchDragExit(); }, UIControlEventTouchDragExit);
    talk->addTarget(this, [this](UIControl*) { bntSpeakerTouchUpOutside(); }, UIControlEventTouchUpOutside);
    m_card = new BottleCardView(m_sea->bounds());
    m_card->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    m_card->setHidden(true);
    m_card->chatButton()->addTarget(this, [this](UIControl*) {
        OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared();
        // Copied before hideBottleCard resets m_cardBottle; otherwise there would be no thrower
        // left to open the chat with.
        const OLBottlePtr bottle = m_cardBottle;
        hideBottleCard();
        if (app && bottle)
            app->makeChatUserId(this, bottle->friendId());
    }, UIControlEventTouchUpInside);
    m_card->closeButton()->addTarget(this, [this](UIControl*) { hideBottleCard(); }, UIControlEventTouchUpInside);
    m_sea->addSubview(m_card);
}

void BottleViewController::viewWillDisappear(bool animated)
{
    BaseUIViewController::viewWillDisappear(animated);
    // cancelRecord deletes the file named in the Recording, and that name stays after a recording
    // was passed on for sending. The flag keeps leaving the page from deleting such a file.
    if (m_recordingNow)
        cancelRecord();
    hideRecordTip();
}

UILabel* BottleViewController::lblTip() const { return m_sea ? m_sea->tipLabel() : nullptr; }

// Voice mode has no flag of its own: the visible talk button is the state, and showRecordButton
// changes it. Before loadView the answer is false.
bool BottleViewController::isVoiceMode() const
{
    return m_sea && !m_sea->viewWithTag(BottleSeaView::TagTalk)->isHidden();
}

void BottleViewController::backButtonClicked()
{
    if (isVoiceMode()) {
        showRecordButton(false);
        return;
    }
    if (navigationController())
        navigationController()->popViewControllerAnimated(true);
}

// --- fishing

void BottleViewController::fetchButtonClick() { requestFetchBottle(); }

void BottleViewController::requestFetchBottle()
{
    OLError error;
    if (OLBottleManagerDelegate* bottles = OLFactory::GetInstance()->bottleManager())
        bottles->AsyncFetchBottle(OLAsyncCallback(this, &BottleViewController::asyncFetchBottleCallback), &error);
}

void BottleViewController::asyncFetchBottleCallback(const OLAsyncResult& result)
{
    OLBottleManagerDelegate* bottles = OLFactory::GetInstance()->bottleManager();
    // The bottle is taken from the manager, not from the result. A successful answer with no
    // bottle leaves this null and, having no error, ends in the kEmptySea alert.
    const OLBottlePtr fished = result.successed() && bottles ? bottles->fishedBottle() : nullptr;
    if (fished) {
        showBottleCard(fished);
        return;
    }
    // A transport failure says what went wrong; an empty sea says so.
    if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared())
        app->showAlert(this, result.error().isNull() ? kEmptySea : result.error().getDescription());
}

// The bottle must not be null, as it is dereferenced for the texts. It is kept in m_cardBottle for
// the chat button until the card is hidden.
void BottleViewController::showBottleCard(const OLBottlePtr& bottle)
{
    m_cardBottle = bottle;
    m_card->cityLabel()->setText(MybottleCell::placeText(*bottle));
    m_card->contentLabel()->setText(MybottleCell::contentText(*bottle));
    m_card->timeLable()->setText(MybottleCell::dateText(bottle->createtime()));
    MybottleCell::showPortrait(m_card->headImageView(), *bottle);
    m_card->setFrame(m_sea->bounds());
    m_card->setHidden(false);
    m_sea->bringSubviewToFront(m_card);
}

void BottleViewController::hideBottleCard()
{
    m_cardBottle.reset();
    m_card->setHidden(true);
}

// --- throwing

void BottleViewController::sendBottleClick()
{
    auto* sheet = new UIActionSheet(QString(), this, QStringLiteral("取消"), QString(),
                                    {QStringLiteral("发视频漂流瓶"), QStringLiteral("发语音漂流瓶"), QStringLiteral("发文字漂流瓶")});
    sheet->showInView(view());
}

void BottleViewController::actionSheetClickedButtonAtIndex(UIActionSheet* sheet, NSInteger index)
{
    if (sheet && index == sheet->cancelButtonIndex())
        return;
    // The cases follow the order of the titles given to the sheet in sendBottleClick: 0 is video,
    // 1 voice, 2 text. Reordering the titles means changing KindButton too.
    switch (index) {
    case KindVideo:
        sendVideoMessage();
        break;
    case KindVoice:
        showRecordButton(true);
        break;
    case KindText:
        btnSendTextBottleClicked();
        break;
    default:
        break;
    }
}

void BottleViewController::btnSendTextBottleClicked() { pushScene(this, QStringLiteral("BottleTextView")); }

void BottleViewController::myBottlesClick() { pushScene(this, QStringLiteral("Mybottle")); }

// --- video bottles

void BottleViewController::sendVideoMessage()
{
    QPointer<BottleViewController> self(this);
    OLPushVideoRecorder(navigationController(), this, [self](const QString& path) { self->sendMessageVideo(path); });
}

UIImage BottleViewController::getVideoPreViewImage(const QString& path)
{
    const CVideoFilePtr video = CVideoFile::getCVideoFromFile(path);
    return video ? UIImage::imageWithData(video->getThumbData()) : UIImage();
}

// Takes the first picture out of the video file and sends it along with the video. A file that
// cannot be read or a picture that does not decode leaves the preview null, and the send ends with
// a log entry.
void BottleViewController::sendMessageVideo(const QString& path)
{
    OLMessageManager* messages = OLFactory::GetInstance()->messageManager();
    const CVideoFilePtr video = CVideoFile::getCVideoFromFile(path);
    const QImage preview = video ? QImage::fromData(video->getThumbData()) : QImage();
    if (!messages || preview.isNull()) {
        OLLog(OLLogLevelError, QStringLiteral("video bottle without a first picture: not sent"));
        return;
    }
    // Each send has its own preview, so a second send never overwrites the first one's before it is uploaded.
    const QString png = OLPersistentHelper::tempDirectory() + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".png");
    if (!preview.save(png, "PNG")) {
        OLLog(OLLogLevelError, QStringLiteral("video bottle preview not written"));
        return;
    }
    // The answer removes the preview, whether the page is still there or not.
    OLError error;
    // The callback captures the preview's path and nothing of the page, so it can run after the
    // page is gone.
    messages->asyncSendMessageVideo(kSeaPeer, path, video->length(), preview.width(), preview.height(), png, nullptr,
                                    OLAsyncCallback([png](const OLAsyncResult&) { QFile::remove(png); }), &error);
    // An error set by the call itself removes the preview here; should the callback remove it as
    // well, the second removal finds no file and does nothing.
    if (!error.isNull())
        QFile::remove(png);
}

// --- voice bottles

void BottleViewController::showRecordButton(bool show)
{
    for (NSInteger tag : {BottleSeaView::TagFetch, BottleSeaView::TagThrow, BottleSeaView::TagMine})
        m_sea->viewWithTag(tag)->setHidden(show);
    m_sea->viewWithTag(BottleSeaView::TagTalk)->setHidden(!show);
}

void BottleViewController::btnSpeakerTouchDown()
{
    showEnterTip();
    startRecord();
}

void BottleViewController::btnSpeakerTouchUpInside() { stopAndSendRecord(); }

void BottleViewController::btnSpeakerTouchCancel()
{
    showExitTip();
    cancelRecord();
}

// Leaving the button ends the recording for good. If the finger slides back and lets go inside,
// stopAndSendRecord finds m_recordingNow false and sends nothing.
void BottleViewController::btnSpeakerTouchDragExit()
{
    showExitTip();
    cancelRecord();
}

// The drag off has normally cancelled already; a repeated cancel finds no recorder. Lifting the
// finger then takes the tip away.
void BottleViewController::bntSpeakerTouchUpOutside()
{
    showExitTip();
    cancelRecord();
    hideRecordTip();
}

// The directory and the name are joined without a separator, so tempDirectory() has to end with
// one.
QString BottleViewController::buildFileName()
{
    return QStringLiteral("%1%2.amr").arg(OLPersistentHelper::tempDirectory(), QUuid::createUuid().toString(QUuid::WithoutBraces));
}

void BottleViewController::startRecord()
{
    // A hide still waiting from a too short press would otherwise take away the tip of this new
    // recording.
    if (m_pendingHide) {
        UIClock::cancel(m_pendingHide);
        m_pendingHide = 0;
    }
    startTimingTimer();
    // Set before the queue has tried to start the recorder, so it means that a press is under way,
    // not that sound is being recorded. A failed start shows up later as -1 seconds.
    m_recordingNow = true;
    m_currentAMRFileName = buildFileName();
    std::shared_ptr<Recording> rec = m_recording;
    const QString file = m_currentAMRFileName;
    m_recordQueue->async([rec, file] {
        // Finishes a recorder left from an earlier press while rec->file still names its file; the
        // lines below overwrite both.
        if (finishRecorder(rec->recorder) >= 0)
            deleteAMRFile(rec->file);
        rec->recorder = RecordTipImpl::makeRecorder();
        rec->file = file;
        if (!rec->recorder || !rec->recorder->startRecord(file)) {
            OLLog(OLLogLevelError, QStringLiteral("voice bottle: the recording could not start"));
            // Dropping the recorder that did not start makes the later finishRecorder answer -1,
            // so nothing is sent.
            rec->recorder.reset();
        }
    });
}

void BottleViewController::stopAndSendRecord()
{
    // Reached by the release and by the timer at 61 seconds. Whichever comes second finds the flag
    // down and leaves.
    if (!m_recordingNow)
        return;
    m_recordingNow = false;
    std::shared_ptr<Recording> rec = m_recording;
    // Measured from the press by the main thread's clock, not by the recorder: 999 ms is too
    // short, 1000 ms is sent.
    if (UIClock::nowMs() - m_beginTime < 1000) {
        showTip(QStringLiteral("说话时间太短"), tipAlertBackground());
        // Touches stay off while the tip is read; hideRecordTip turns them on again a second
        // later, or sooner if the page disappears.
        view()->setUserInteractionEnabled(false);
        stopTimingTimer();
        m_recordQueue->async([rec] {
            finishRecorder(rec->recorder);
            deleteAMRFile(rec->file);
        });
        m_pendingHide = UIClock::schedule(this, 1000, [this] {
            m_pendingHide = 0;
            hideRecordTip();
        });
        return;
    }
    stopTimingTimer();
    // The page is looked at on the main thread only: the queue hands its weak pointer on unread.
    QPointer<BottleViewController> self(this);
    m_recordQueue->async([rec, self] {
        const int seconds = finishRecorder(rec->recorder);
        const QString file = rec->file;
        // File and length are copied out of the Recording on the queue, because a new press may
        // change it before the main thread gets here. If the page is gone, this lambda is what
        // removes the file.
        ol::runOnMain(nullptr, [self, seconds, file] {
            if (!self) {
                deleteAMRFile(file);
                return;
            }
            // Comes before the check for -1, so the tip also goes when the recorder never started.
            self->hideRecordTip();
            if (seconds < 0)
                return;
            // The recorder's length may fall outside the limits although the press passed the
            // check: 0 becomes 1, and 61 from a timed stop becomes 60.
            self->sendMessageVoice(file, std::clamp(seconds, 1, 60));
            self->showRecordButton(false);
        });
    });
}

// Ends the recording without sending. The flag falls at once on the main thread, while the stop
// and the removal wait their turn on the queue behind the start they undo.
void BottleViewController::cancelRecord()
{
    stopTimingTimer();
    m_recordingNow = false;
    std::shared_ptr<Recording> rec = m_recording;
    m_recordQueue->async([rec] {
        finishRecorder(rec->recorder);
        deleteAMRFile(rec->file);
    });
}

void BottleViewController::deleteAMRFile(const QString& path)
{
    // The Recording's file name is empty until a first recording, so a cancel before that removes
    // nothing.
    if (!path.isEmpty())
        QFile::remove(path);
}

void BottleViewController::startTimingTimer()
{
    // Ends a timer still running, so that two never count at the same time.
    stopTimingTimer();
    m_beginTime = UIClock::nowMs();
    m_timerTiming = NSTimer::scheduledTimerWithTimeInterval(1.0, this, [this](NSTimer*) { timingTimerFunction(); }, true);
}

// May be called with no timer running, and from the timer's own callback, as happens at 61
// seconds. m_beginTime is left as it was.
void BottleViewController::stopTimingTimer()
{
    if (m_timerTiming)
        m_timerTiming->invalidate();
    m_timerTiming = nullptr;
}

void BottleViewController::timingTimerFunction()
{
    // Whole seconds since the press, rounded down: from 5000 to 7100 ms gives 2, shown as 2".
    // Taking it from the clock keeps a late tick from putting the count behind.
    const qint64 elapsed = (UIClock::nowMs() - m_beginTime) / 1000;
    // Leaves the opening tip in place for the first two seconds.
    if (elapsed < 2)
        return;
    showTip(QStringLiteral("%1\"").arg(elapsed), tipCountBackground());
    if (elapsed >= 61)
        stopAndSendRecord();
}

void BottleViewController::showTip(const QString& text, const UIColor& background)
{
    UILabel* tip = lblTip();
    tip->setText(text);
    tip->setBackgroundColor(background);
    tip->setHidden(false);
    // The tip shares its parent with the card, which is brought to the front when shown, so the
    // tip has to be raised each time.
    m_sea->bringSubviewToFront(tip);
}

void BottleViewController::showEnterTip() { showTip(QStringLiteral("开始录音"), tipAlertBackground()); }

void BottleViewController::showExitTip() { showTip(QStringLiteral("发送已取消"), tipAlertBackground()); }

void BottleViewController::hideRecordTip()
{
    if (UILabel* tip = lblTip())
        tip->setHidden(true);
    // Undoes the touch lock of a too short press. Asking isViewLoaded first keeps view() from
    // being called before there is one.
    if (isViewLoaded())
        view()->setUserInteractionEnabled(true);
}

void BottleViewController::sendMessageVoice(const QString& path, int seconds)
{
    OLMessageManager* messages = OLFactory::GetInstance()->messageManager();
    if (!messages)
        return;
    OLError error;
    // The callback owns the file from here and deletes it on success and failure alike; it
    // captures the path only, so it does not need the page.
    messages->asyncSendMessageAudio(kSeaPeer, 1, path, seconds, nullptr, OLAsyncCallback([path](const OLAsyncResult& result) {
        if (result.successed()) {
            OLLog(OLLogLevelInfo, QStringLiteral("***Send sucs"));
        } else {
            // A failed answer may carry the message; without one an empty id is logged.
            const OLMessagePtr m = result.result().value<OLMessagePtr>();
            OLLog(OLLogLevelInfo, QStringLiteral("***Send failed: %1").arg(m ? m->localId() : QString()));
        }
        deleteAMRFile(path);
    }), &error);
    if (!error.isNull())
        handleSendMessageVoiceError(error);
}

// Alerts only for an error the call reports at once; a failure that arrives in the callback is
// just logged.
void BottleViewController::handleSendMessageVoiceError(const OLError& error)
{
    if (error.isNull())
        return;
    if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared())
        app->showAlert(this, error.getDescription());
}
