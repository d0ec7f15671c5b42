/*
 * Drives a voice recording from start to send or cancel and keeps the overlay in step with it.
 * startRecord starts two repeating timers and then the recorder: one timer feeds the recorder's
 * level to the meter, the other checks the elapsed time and can end the recording by itself. The
 * recording ends through stopAndSendRecord or cancelRecord, which both stop the timers and release
 * the recorder. A non-null m_recorder marks a recording in progress, and m_beginMs is the start
 * that lengths are measured from.
 */
#include "RecordTipImpl.h"

#include "Chat/ChatStyle.h"

#include "Base/OLEventHandler.h"
#include "Base/OLFactory.h"
#include "Base/OLLog.h"
#include "Manager/Model/OLCallInfo.h"
#include "Manager/OLCallManager.h"

#include <QDir>
#include <QFile>
#include <QUuid>
#include <algorithm>

namespace {
// The function-local static is built on first use, so a factory can be set at any point of
// start-up. Returning a reference lets the setter and makeRecorder share it.
RecordTipImpl::RecorderFactory& recorderFactory()
{
    static RecordTipImpl::RecorderFactory f;
    return f;
}
} // namespace

// ---- overlay ----

void RecordTipViewController::viewDidLoad()
{
    UIView* v = view();
    v->setBackgroundColor(ChatStyle::recordCard());
    imgMic = new UIImageView(CGRect(30, 25, 50, 80));
    imgMic->setImage(UIImage::imageNamed(QStringLiteral("Record_mic")));
    v->addSubview(imgMic);
    for (int i = 1; i <= 7; ++i) {
        // The bars stack upwards and widen: bar 1 is at y 90 and 14 wide, bar 7 at y 30 and 38
        // wide.
        const CGRect f(95, 100 - i * 10, 10 + i * 4, 6);
        auto* bk = new UIImageView(f);
        bk->setBackgroundColor(ChatStyle::recordLevelTrack());
        v->addSubview(bk);
        imgViewBkList.append(bk);
        // Same frame as the track and added after it, so a visible mark covers its track and a
        // hidden one uncovers it.
        auto* level = new UIImageView(f);
        level->setContentMode(UIViewContentModeCenter);
        level->setImage(UIImage::imageNamed(QStringLiteral("Record_level_%1").arg(i)));
        level->setBackgroundColor(UIColor::whiteColor());
        v->addSubview(level);
        imgViewLevelList.append(level);
    }
    lblTime = new UILabel(CGRect(0, 20, 160, 90));
    lblTime->setFont(ChatStyle::recordSecondsFont());
    lblTime->setTextColor(UIColor::whiteColor());
    lblTime->setTextAlignment(NSTextAlignmentCenter);
    lblTime->setHidden(true);
    v->addSubview(lblTime);
    lblTip = new UILabel(CGRect(8, 125, 144, 26));
    lblTip->setFont(ChatStyle::recordTipFont());
    lblTip->setTextColor(UIColor::whiteColor());
    lblTip->setTextAlignment(NSTextAlignmentCenter);
    v->addSubview(lblTip);
}

void RecordTipViewController::showEnterTip()
{
    // Called for its side effect: asking for the view loads it, and the labels and images are null
    // until viewDidLoad has run. The other methods that start with view() rely on the same.
    view();
    lblTime->setHidden(true);
    showRecordBackgroundControls();
    lblTip->setText(QStringLiteral("手指上滑，取消发送"));
}

void RecordTipViewController::showExitTip()
{
    view();
    lblTime->setHidden(true);
    showRecordBackgroundControls();
    lblTip->setText(QStringLiteral("松开手指，取消发送"));
}

void RecordTipViewController::showShortTimeTip()
{
    view();
    lblTime->setHidden(true);
    showRecordBackgroundControls();
    lblTip->setText(QStringLiteral("说话时间太短"));
}

void RecordTipViewController::showTimingTip(int secondsLeft)
{
    // lblTip is not among the hidden controls, so the last hint text stays under the number.
    hideAllRecordControls();
    lblTime->setHidden(false);
    lblTime->setText(QString::number(secondsLeft));
}

void RecordTipViewController::showTimingControls(bool show) { view(); lblTime->setHidden(!show); }

// Leaves the level marks alone, since updateLevelMeter decides how many of them show.
void RecordTipViewController::showRecordBackgroundControls()
{
    view();
    imgMic->setHidden(false);
    for (UIImageView* v : imgViewBkList)
        v->setHidden(false);
}

void RecordTipViewController::hideAllRecordControls()
{
    view();
    imgMic->setHidden(true);
    for (UIImageView* v : imgViewBkList + imgViewLevelList)
        v->setHidden(true);
}

void RecordTipViewController::updateLevelMeter(float level)
{
    view();
    // Works out as level times 8, cut to a whole number: below 0.125 no mark shows, 0.5 shows 4,
    // and 1.0 gives 8, which shows all seven.
    const int n = int(level * 10000 / 1250);
    for (int i = 0; i < imgViewLevelList.size(); ++i)
        imgViewLevelList[i]->setHidden(i >= n);
}

int RecordTipViewController::visibleLevelCount() const
{
    // Unlike the other methods this does not load the view; before loading, the list is empty and
    // the count is 0.
    int n = 0;
    for (UIImageView* v : imgViewLevelList)
        n += v->isHidden() ? 0 : 1;
    return n;
}

// ---- recorder ----

void RecordTipImpl::setRecorderFactory(RecorderFactory factory) { recorderFactory() = std::move(factory); }

// The factory is tested before the call because calling an empty std::function throws.
std::unique_ptr<AMRRecorder> RecordTipImpl::makeRecorder() { return recorderFactory() ? recorderFactory()() : nullptr; }

RecordTipImpl::RecordTipImpl(UIView* parentView, QObject* parent) : QObject(parent), m_parentView(parentView)
{
    m_tipVC = new RecordTipViewController;
    // The QObject parent owns the controller and deletes it only after the destructor body below
    // has run, so that body may still use m_tipVC.
    m_tipVC->setParent(this);
    if (OLCallManager* calls = OLFactory::GetInstance()->callManager())
        calls->eventCallStatusChange().attachEvent(this, &RecordTipImpl::onCallStatusChange);
}

RecordTipImpl::~RecordTipImpl()
{
    if (OLCallManager* calls = OLFactory::GetInstance()->callManager())
        calls->eventCallStatusChange().detachEvent(this);
    stopTimers();
    // A recorder still here means the recording was neither sent nor cancelled, so its file is
    // dropped. After a send m_recorder is null and the file is left to the delegate.
    if (m_recorder) {
        m_recorder->stopRecord();
        m_recorder.reset();
        QFile::remove(m_fileName);
    }
    // isViewLoaded comes first so that destruction does not load a view just to remove it.
    if (m_tipVC->isViewLoaded() && m_tipVC->view()->superview())
        m_tipVC->view()->removeFromSuperview();
}

void RecordTipImpl::showRecordTip(bool show)
{
    UIView* tip = m_tipVC->view();
    // The QPointer turns null when the parent view is destroyed; showing is then treated as
    // hiding.
    if (!show || !m_parentView) {
        tip->removeFromSuperview();
        tip->setHidden(true);
        return;
    }
    m_parentView->addSubview(tip);
    tip->setClipsToBounds(true);
    tip->layer()->setCornerRadius(6);
    const CGRect b = m_parentView->bounds();
    // Centres the 160 by 165 card: 80 and 82.5 are half its size. A parent of 320 by 480 puts it
    // at (80, 157.5).
    tip->setFrame(CGRect(b.width() / 2 - 80, b.height() / 2 - 82.5, 160, 165));
    m_parentView->bringSubviewToFront(tip);
    tip->setHidden(false);
}

// Gives input back as well, the counterpart of onDisableInput in startRecord, so each path that
// ends a recording must come through here.
void RecordTipImpl::hideRecordTip()
{
    showRecordTip(false);
    if (m_delegate)
        m_delegate->onEnableInput();
}

void RecordTipImpl::stopTimers()
{
    if (m_levelTimer)
        m_levelTimer->invalidate();
    if (m_lengthTimer)
        m_lengthTimer->invalidate();
    // Cleared so that a repeated call does nothing. The call may come from inside the length
    // timer's own callback, through onLengthTick and stopAndSendRecord.
    m_levelTimer = nullptr;
    m_lengthTimer = nullptr;
}

void RecordTipImpl::startRecord()
{
    if (m_delegate)
        m_delegate->stopAllPlay();
    // A hide left over from a too short recording would otherwise take away the new overlay and
    // enable input in the middle of this recording.
    if (m_pendingHide) {
        UIClock::cancel(m_pendingHide);
        m_pendingHide = 0;
    }
    showRecordTip(true);
    if (m_delegate)
        m_delegate->onDisableInput();
    m_tipVC->showEnterTip();
    m_tipVC->updateLevelMeter(0);
    stopTimers();
    m_levelTimer = NSTimer::scheduledTimerWithTimeInterval(0.02, this, [this](NSTimer*) {
        // The timer is set up before the recorder exists, hence the null test.
        m_tipVC->updateLevelMeter(m_recorder ? m_recorder->getLevelMeter() : 0);
    }, true);
    m_beginMs = UIClock::nowMs();
    m_lengthTimer = NSTimer::scheduledTimerWithTimeInterval(1.0, this, [this](NSTimer*) { onLengthTick(); }, true);
    // Must happen before m_fileName gets its new value, or the path of the unfinished file would
    // be lost and the file left behind.
    if (m_recorder) {
        m_recorder->stopRecord();
        QFile::remove(m_fileName);
    }
    m_recorder = makeRecorder();
    // A fresh name for each recording keeps a new one from overwriting a file already handed to
    // the delegate.
    m_fileName = QDir::tempPath() + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".amr");
    if (!m_recorder || !m_recorder->startRecord(m_fileName))
        OLLog(OLLogLevelError, QStringLiteral("voice recording could not start"));
}

void RecordTipImpl::stopAndSendRecord()
{
    // 999 ms counts as too short, 1000 ms is accepted.
    if (UIClock::nowMs() - m_beginMs < 1000) {
        m_tipVC->showShortTimeTip();
        if (m_delegate)
            m_delegate->onDisableInput();
        stopTimers();
        if (m_recorder)
            m_recorder->stopRecord();
        m_recorder.reset();
        QFile::remove(m_fileName);
        // The message stays for a second before the overlay goes; the id is kept so that
        // startRecord can cancel this.
        m_pendingHide = UIClock::schedule(this, 1000, [this] {
            m_pendingHide = 0;
            hideRecordTip();
        });
        return;
    }
    // When the length timer has already sent the recording, the later release of the button ends
    // here and nothing is sent twice.
    if (!m_recorder)
        return;
    stopTimers();
    m_recorder->stopRecord();
    // Read after stopping and before the recorder is released. A duration of 0 is passed on as 1,
    // and 61 as 60.
    const int seconds = int(std::clamp<int64_t>(m_recorder->getDuration(), 1, 60));
    m_recorder.reset();
    hideRecordTip();
    if (m_delegate)
        m_delegate->sendVoiceMessageWithFileName(m_fileName, seconds);
}

void RecordTipImpl::cancelRecord()
{
    hideRecordTip();
    stopTimers();
    if (m_recorder)
        m_recorder->stopRecord();
    // The recorder is stopped and released before its file is deleted.
    m_recorder.reset();
    QFile::remove(m_fileName);
}

void RecordTipImpl::showEnterTip() { m_tipVC->showEnterTip(); }
void RecordTipImpl::showExitTip() { m_tipVC->showExitTip(); }

// Counts whole seconds since the start: at 50 the overlay shows 10, at 59 it shows 1, at 60 it
// shows 0. Sending waits for 61, so the zero gets its turn on screen.
void RecordTipImpl::onLengthTick()
{
    const qint64 s = (UIClock::nowMs() - m_beginMs) / 1000;
    if (s < 50)
        return;
    m_tipVC->showTimingTip(int(qMax<qint64>(0, 60 - s)));
    if (s >= 61)
        stopAndSendRecord();
}

void RecordTipImpl::onCallStatusChange(const OLNotification& notification)
{
    const OLAsyncResult* r = notification.object();
    // A notification without a result, or with a result that holds no call info, is ignored. A
    // matching status stops playback only; a running recording goes on.
    const OLCallInfoPtr info = r ? r->result().value<OLCallInfoPtr>() : nullptr;
    if (info && info->callStatus() == 1 && m_delegate)
        m_delegate->stopAllPlay();
}
