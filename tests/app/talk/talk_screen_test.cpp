// The call screen on its own: failures by error code, the peer's hang-up, the refused call, redial, the ring and calling-out loops,
// talk time, network loss, the dial button, the control animation over a video call and the video geometry.
#include "talk_fixture.h"

#include "Common/UILabelEx.h"
#include "Media/OLVideoDevices.h"
#include "uikit/UIToastView.h"

#include "qstring_print.h"

namespace {

using talktest::TalkFixture;

class TalkScreen : public TalkFixture {};

// The cast to int lets the result be compared with plain int literals, as QStringList counts in a
// wider type in Qt 6.
int count(const QStringList& list, const QString& item) { return int(list.count(item)); }

// Each row starts a call on a new screen, ends it with status 13 and the row's code, and reads the
// outcome. The side matters as well as the code: 26000006 gives the caller an alert, but simply
// closes the screen of the one being called.
TEST_F(TalkScreen, CallFailuresByTheirErrorCode)
{
    // TryAgain puts the text on the screen itself with the retry view, and no alert. Alert offers
    // redial and return, with tag 0. AlertReturn offers return alone and carries kTagReturn.
    // Dismissed closes the screen without an alert.
    enum Kind { TryAgain, Alert, AlertReturn, Dismissed };
    const struct Case {
        qint64 code;
        bool caller;
        Kind kind;
        const char* text;
    } cases[] = {
        {26000001, true, Alert, "网络连接中断，通话已结束"},
        {26000001, false, Alert, "网络连接中断，通话已结束"},
        {26000002, true, Alert, "对方无应答"},
        {26000004, false, AlertReturn, "呼叫失败，无法建立音视频连接"},
        {26000008, true, Alert, "您拨打的用户正忙，请稍候再拨"},
        {26000009, true, Alert, "您拨打的用户正忙，请稍候再拨"},
        {26000006, true, Alert, "对方无应答"},
        {26000006, false, Dismissed, ""},
        {26000012, true, Alert, "网络超时，请稍后重试"},
        {26000005, true, TryAgain, "对方不在线"},
        {26000010, true, TryAgain, "对方已设置隐私陌生人免打扰，无法进行此操作"},
        {26000013, true, AlertReturn, "您不是对方的好友，无法进行呼叫"},
        {26000014, true, AlertReturn, "呼叫失败，您已经将对方加入黑名单"},
        {26000015, true, AlertReturn, "呼叫失败，对方已经将您加入黑名单"},
        {26000007, true, Dismissed, ""},
        {26000003, false, AlertReturn, "呼叫失败，未知错误"},
        {26000000, true, AlertReturn, "呼叫失败，未知错误"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // This screen is never presented, so the loop owns it and can still read isDismissed after
        // it has closed. Both branches below give the call id 7, the maker through nextToken and
        // the incoming one through its info, so one postStatus serves both.
        auto* screen = new TalkViewController;
        if (c.caller)
            screen->asyncMakeCall(QStringLiteral("80001"), false);
        else
            screen->switchToIncomingCallStatus(incoming(7, false));
        postStatus(7, 13, c.code);
        advance(0);
        EXPECT_EQ(screen->isDismissed(), c.kind == Dismissed);
        UIAlertView* alert = screen->currentAlert();
        switch (c.kind) {
        case TryAgain:
            EXPECT_FALSE(alert);
            EXPECT_EQ(screen->bottomInfo()->text(), c.text);
            EXPECT_FALSE(screen->bottomInfo()->isHidden());
            EXPECT_FALSE(screen->viewRetry->isHidden());
            EXPECT_EQ(screen->lblInfo->text(), "呼叫失败");
            break;
        case Alert:
        case AlertReturn:
            // The lines below dereference the alert, so a missing one has to end the test here.
            ASSERT_TRUE(alert);
            EXPECT_EQ(alert->message(), c.text);
            EXPECT_EQ(alert->shownButtonTitles(), c.kind == Alert ? QStringList({"重拨", "返回"}) : QStringList({"返回"}));
            EXPECT_EQ(alert->tag(), c.kind == Alert ? 0 : TalkViewController::kTagReturn);
            EXPECT_FALSE(screen->viewCallBar->isHidden());
            break;
        case Dismissed:
            EXPECT_FALSE(alert);
            break;
        }
        // An alert left open would still be there when the next row starts, so it goes before its
        // screen is deleted.
        uitest::dismissAlerts();
        delete screen;
    }
}

// The peer's hang-up of a running talk is told as the screen closes; this side's own closes it without a word.
TEST_F(TalkScreen, ThePeersHangUpIsToldAsTheScreenCloses)
{
    // The texts are read from the window and not from the screen, because the message has to be
    // visible while the screen is closing.
    auto toasts = [this] {
        QStringList texts;
        for (UIToastView* t : UIToastView::toastsIn(window))
            texts << t->text();
        return texts;
    };
    for (const bool peer : {true, false}) {
        SCOPED_TRACE(peer);
        auto* screen = new TalkViewController;
        screen->asyncMakeCall(QStringLiteral("80001"), false);
        postStatus(7, 4);
        advance(0);
        if (peer)
            postStatus(7, 5);
        else
            screen->btnPressedHangup();
        advance(0);
        EXPECT_TRUE(screen->isDismissed());
        EXPECT_EQ(toasts().contains(QStringLiteral("对方已挂断")), peer) << toasts().join(u',').toStdString();
        delete screen;
        // Five seconds let the first pass's toast run out; if it were still on the window, the
        // second pass, which expects no such text, would fail.
        advance(5000);
    }
}

TEST_F(TalkScreen, ACallRefusedAtOnceFailsInsteadOfDiallingForever)
{
    // The operation answers -1 and no status is ever posted, so the failure has to come from the
    // returned token alone.
    nextToken = -1;
    present();
    talk->asyncMakeCall(QStringLiteral("80001"), true);
    advance(0);
    ASSERT_TRUE(talk->currentAlert());
    EXPECT_EQ(talk->currentAlert()->message(), "呼叫失败，未知错误");
    // This alert has the return button as its only one, so index 0 closes the screen.
    uitest::tapSheetButtonAtIndex(talk->currentAlert(), 0);
    EXPECT_EQ(host->presentedViewController(), nullptr);
}

TEST_F(TalkScreen, RedialAfterBusyPlacesANewCallWithTheSameVideoFlag)
{
    talk->asyncMakeCall(QStringLiteral("80001"), true);
    postStatus(7, 13, 26000008);
    advance(0);
    ASSERT_TRUE(talk->currentAlert());
    // The new token must be set before the tap, because the redial asks for it while the tap is
    // handled. Afterwards the screen follows call 9 and ignores call 7.
    nextToken = 9;
    uitest::tapSheetButtonAtIndex(talk->currentAlert(), 0); // "重拨"
    EXPECT_EQ(operations, QStringList({"make 80001 video", "make 80001 video"}));
    EXPECT_EQ(talk->callID(), 9);
    EXPECT_TRUE(talk->isCaller());
    EXPECT_EQ(talk->lblInfo->text(), "正在拨号...");
    postStatus(7, 4); // the old call's events no longer concern the screen
    EXPECT_FALSE(talk->isConnected());
    postStatus(9, 4);
    EXPECT_TRUE(talk->isConnected());
}

TEST_F(TalkScreen, IncomingCallRingsAndVibratesInLoopsUntilAcceptedThenCountsTalkTime)
{
    present();
    talk->switchToIncomingCallStatus(incoming(7, false));
    EXPECT_EQ(talk->lblInfo->text(), "邀请您进行语音通话...");
    EXPECT_FALSE(talk->viewIncomingCall->isHidden());
    advance(0);
    EXPECT_EQ(sounds->played(), QStringList({"sound ringing1.caf", "vibrate"}));
    // The ring (1.6 s) comes back 0.1 s after it ends; the vibration (0.4 s) 2 s after it ends.
    const qint64 ring = OLSystemSound::soundDurationMs(QStringLiteral("ringing1"));
    EXPECT_NEAR(ring, 1600, 2);
    // The first ring starts at 0 and ends near 1600 ms, so the second is due near 1700. The
    // measured length is used because it may differ from 1600 by up to 2 ms.
    advance(ring + 100);
    EXPECT_EQ(count(sounds->played(), "sound ringing1.caf"), 2);
    // The ring's length and the 100 ms are taken off again, which brings the total to exactly 2400
    // ms: 400 of vibration and 2000 of pause.
    advance(2400 - ring - 100);
    EXPECT_EQ(count(sounds->played(), "vibrate"), 2);

    uitest::tap(talk->btnAccept);
    EXPECT_EQ(operations, QStringList({"answer"}));
    EXPECT_FALSE(talk->btnAccept->isEnabled());
    sounds->clear();
    // Ten seconds is several times both periods, about 1700 and 2400 ms, so a loop still running
    // would leave an entry.
    advance(10000);
    EXPECT_TRUE(sounds->played().isEmpty()) << "accepting stops the ring at once, before the connection";
    EXPECT_FALSE(talk->isTalkTimerRunning());

    postStatus(8, 5); // another call's end
    EXPECT_FALSE(talk->isDismissed());
    postStatus(7, 4);
    EXPECT_TRUE(talk->isTalkTimerRunning());
    EXPECT_TRUE(talk->btnMute->isEnabled());
    EXPECT_FALSE(talk->btnCloseVideo->isEnabled()) << "a voice call has no video to close";
    EXPECT_TRUE(UIApplication::sharedApplication()->isIdleTimerDisabled());
    // 3725 s is 62 minutes and 5 seconds; the minutes run on past 59 and are not turned into
    // hours.
    advance(3725 * 1000);
    EXPECT_EQ(talk->lblTalkTime->text(), "62:05");
    EXPECT_FALSE(talk->viewTopInfo->isVisible());
    EXPECT_TRUE(talk->lblTalkName->isVisible()) << "with the top bar gone, the peer is named beside the talk time";
    EXPECT_EQ(talk->lblTalkName->text(), talk->lblNumber->text());

    postStatus(7, 5);
    EXPECT_TRUE(talk.isNull()) << "dismissed and released";
    EXPECT_FALSE(UIApplication::sharedApplication()->isIdleTimerDisabled());
    EXPECT_EQ(host->presentedViewController(), nullptr);
}

TEST_F(TalkScreen, CallingOutToneFromRingingUntilConnected)
{
    talk->asyncMakeCall(QStringLiteral("80001"), false);
    postStatus(7, 3);
    advance(5000);
    EXPECT_TRUE(sounds->played().isEmpty()) << "the tone starts with status 2";
    postStatus(7, 2);
    advance(0);
    EXPECT_EQ(sounds->played(), QStringList({"sound call.caf"}));
    postStatus(7, 3); // ringing back does not stop it
    // By 3000 ms after the first tone exactly one more has been played. A restart caused by status
    // 3 would show as an extra entry.
    advance(1000 + 2000);
    EXPECT_EQ(sounds->played().size(), 2);
    postStatus(7, 4);
    sounds->clear();
    advance(10000);
    EXPECT_TRUE(sounds->played().isEmpty());
}

TEST_F(TalkScreen, NetworkLossEndsTheEngineCallBeforeTheAlert)
{
    present();
    talk->asyncMakeCall(QStringLiteral("80001"), false);
    postStatus(7, 4);
    OLEventHandler(QLatin1String(OLEventNetworkStatusChanged)).invokeInMainThread(OLAsyncResult(QVariant(0), true));
    oltest::drainEvents();
    // The hang-up is checked before the clock moves, which proves that the engine's call ends
    // while the event is handled and not when the alert is answered.
    EXPECT_EQ(operations.last(), "hangup");
    EXPECT_FALSE(talk->isTalkTimerRunning());
    advance(0);
    ASSERT_TRUE(talk->currentAlert());
    EXPECT_EQ(talk->currentAlert()->message(), "网络无法连接，请稍后再试");
    EXPECT_EQ(talk->currentAlert()->tag(), TalkViewController::kTagNetworkLost);
    postStatus(7, 13, 26000008); // call statuses are no longer followed
    EXPECT_EQ(talk->currentAlert()->message(), "网络无法连接，请稍后再试");
    uitest::tapSheetButtonAtIndex(talk->currentAlert(), 0);
    EXPECT_EQ(host->presentedViewController(), nullptr);
}

TEST_F(TalkScreen, TheDialButtonCallsOnlyAMobileNumber)
{
    for (const auto& [number, dial] : {std::pair{"13912345678", true}, std::pair{"80001", false}}) {
        SCOPED_TRACE(number);
        auto* screen = new TalkViewController;
        screen->asyncMakeCall(QString::fromLatin1(number), false);
        // The failure arrives here with status 10, not 13, and the same code still leads to the
        // retry view. The dial button in that view then depends on the number alone.
        postStatus(7, 10, 26000005);
        EXPECT_FALSE(screen->viewRetry->isHidden());
        EXPECT_EQ(!screen->btnDial->isHidden(), dial);
        EXPECT_EQ(screen->dialNumber(), dial ? QString::fromLatin1(number) : QString());
        delete screen;
    }
}

TEST_F(TalkScreen, ControlsHideFiveSecondsAfterThePeersFirstFrameAndComeBackOnATouch)
{
    present();
    talk->asyncMakeCall(QStringLiteral("80001"), true);
    PresentViewController* video = talk->presentVC();
    ASSERT_TRUE(video);
    // The bar's top edge lies 60 above the bottom of the view. Hiding moves it down by the same
    // 60, just out of sight, so barY and barY + 60 are its two resting places.
    const CGFloat barY = talk->view()->bounds().height() - 60;
    video->touchesBegan();
    EXPECT_EQ(video->animationType(), 0) << "before the connection a touch does nothing";
    postStatus(7, 4);
    EXPECT_FALSE(talk->viewPortrait->isHidden()) << "the loading tip until the first frame";
    EXPECT_FALSE(talk->lblLoadingTip->isHidden());
    video->touchesBegan();
    EXPECT_EQ(video->animationType(), 0) << "before the peer's first frame a touch does nothing";
    postRemoteFirstFrame();
    EXPECT_TRUE(talk->viewPortrait->isHidden());
    advance(4900);
    EXPECT_EQ(talk->viewCallBar->frame().y(), barY);
    // This completes the 5000 ms since the first frame. The animation has now begun but not ended,
    // so its type can be seen; 400 ms later it is back to 0.
    advance(100);
    EXPECT_EQ(video->animationType(), PresentViewController::kAnimationHide);
    EXPECT_TRUE(UIApplication::sharedApplication()->isStatusBarHidden());
    advance(400);
    EXPECT_EQ(video->animationType(), 0);
    EXPECT_EQ(talk->viewCallBar->frame().y(), barY + 60);
    EXPECT_EQ(talk->viewTime->alpha(), 0);

    video->touchesBegan();
    advance(400);
    EXPECT_EQ(talk->viewCallBar->frame().y(), barY);
    EXPECT_EQ(talk->viewTime->alpha(), 1);
    EXPECT_TRUE(video->isAnimationTimerRunning()) << "shown again, they go again after 5 s";
    // The 5400 ms are the wait of 5000 and the 400 of the hiding animation, so the bar has reached
    // its hidden place.
    advance(5400);
    EXPECT_EQ(talk->viewCallBar->frame().y(), barY + 60);

    // The plain pointer may dangle once the screen is released, so the child is watched through a
    // QPointer from here on.
    QPointer<PresentViewController> child = video;
    postStatus(7, 5);
    EXPECT_TRUE(talk.isNull());
    EXPECT_TRUE(child.isNull() || !child->isPresenting()) << "the camera and the renderer stop with the screen";
}

TEST_F(TalkScreen, ARandomCallTakenOverCountsFromItsConnection)
{
    present();
    // The start is taken from the fake clock, 20 s back, so the elapsed time is exact. The screen
    // counts as connected at once, without a status 4.
    talk->switchToOpenVideoStatus(true, QStringLiteral("80001"), 7, UIClock::currentDateTime().addSecs(-20));
    EXPECT_TRUE(talk->isConnected());
    EXPECT_EQ(talk->lblTalkTime->text(), "00:20");
    EXPECT_EQ(talk->lblLoadingTip->text(), "正在邀请对方打开视频");
    advance(1000);
    EXPECT_EQ(talk->lblTalkTime->text(), "00:21");
}

TEST(TalkGeometry, OwnVideoTalkTimeAndQualityIcon)
{
    // In a 320 by 568 area each picture keeps 11 from the right edge and 71 from the bottom. For
    // 352 by 288 upright, the width is 80 and the height 80 * 352 / 288, about 97.8, which puts
    // the top at about 399.2. In landscape the two sides change places.
    const struct {
        CGSize video;
        bool landscape;
        CGRect expected;
    } rects[] = {
        {CGSize(352, 288), false, CGRect(320 - 91, 568 - 80.0 * 352 / 288 - 71, 80, 80.0 * 352 / 288)},
        {CGSize(352, 288), true, CGRect(320 - 80.0 * 352 / 288 - 11, 568 - 151, 80.0 * 352 / 288, 80)},
        {CGSize(0, 0), false, CGRect(229, 568 - 60 - 71, 80, 60)}, // no camera: 3:4, no division by zero
    };
    for (const auto& r : rects)
        EXPECT_EQ(TalkViewController::localVideoRectOnConnected(320, 568, r.video, r.landscape), r.expected);
    const std::pair<quint64, const char*> times[] = {{0, "00:00"}, {59, "00:59"}, {3725, "62:05"}, {6000, "100:00"}};
    for (const auto& [s, text] : times)
        EXPECT_EQ(TalkViewController::talkTimeText(s), text);
    // Levels 2 and 3 share one icon, and a level outside 0 to 3, such as 7, falls back to the good
    // one.
    const std::pair<int, const char*> icons[] = {{0, "NetworkGood"}, {1, "NetworkBad"}, {2, "NetworkWorse"}, {3, "NetworkWorse"}, {7, "NetworkGood"}};
    for (const auto& [level, name] : icons)
        EXPECT_EQ(TalkViewController::networkImageName(level), name);
}

} // namespace

namespace {

// The renderer's view covers the call screen exactly, in the window's coordinates: from the first frame of a
// video call, once connected, and after the window is resized; whatever size the screen's default was.
TEST_F(TalkScreen, TheVideoViewCoversTheCallScreenExactlyAndFollowsTheWindow)
{
    // The maker fills this in when the screen asks for a video view; it turns null if that view is
    // destroyed, which expectCovered checks first.
    QPointer<QWidget> made;
    OLVideoDevices::installViewMaker([&made](QObject* parent) -> QObject* {
        auto* w = new QWidget(qobject_cast<QWidget*>(parent));
        w->setObjectName(QStringLiteral("video"));
        made = w;
        return w;
    });
    const auto inWindow = [this](QWidget* w) { return QRect(w->mapTo(window, QPoint(0, 0)), w->size()); };
    const auto expectCovered = [&](const char* when) {
        SCOPED_TRACE(when);
        ASSERT_TRUE(made);
        // The part of the screen beyond the window's edge is cut off, since nothing can show
        // there.
        const QRect screen = inWindow(talk->view()) & window->rect();
        QRect shown = inWindow(made);
        // Qt clips a child to its parents, so a view of the right size can still be partly hidden.
        // A view 414 wide inside a parent 320 wide would pass the frame check, but only 320 of it
        // would show.
        for (QWidget* p = made->parentWidget(); p && p != window; p = p->parentWidget())
            shown &= inWindow(p); // what the parents let show
        EXPECT_EQ(inWindow(made), screen) << "the view's own frame";
        EXPECT_EQ(shown, screen) << "what shows of it";
    };
    window->resize(414, 736);
    oltest::drainEvents();
    present();
    talk->asyncMakeCall(QStringLiteral("80001"), true);
    oltest::drainEvents();
    expectCovered("calling");
    postStatus(7, 4);
    postRemoteFirstFrame();
    expectCovered("connected");
    // Both directions are tried because they fail differently: a view that does not shrink sticks
    // out of the screen, and one that does not grow leaves a strip uncovered.
    window->resize(360, 640);
    oltest::drainEvents();
    expectCovered("made smaller");
    window->resize(414, 896);
    oltest::drainEvents();
    expectCovered("made larger");
    postStatus(7, 5);
    // The maker holds a reference to the local variable made, so it has to be removed before the
    // test returns.
    OLVideoDevices::installViewMaker({});
}

} // namespace
