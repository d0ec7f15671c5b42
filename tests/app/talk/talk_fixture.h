/*
 * Each test gets a key window with a host controller and one TalkViewController that is not yet
 * presented, while time, sound and the call operations are replaced. What the screen asks of the
 * engine is kept as text in operations. What the engine would report goes in through postStatus
 * and postRemoteFirstFrame, which send an event and then drain the queue. Timed work follows the
 * fake clock, so a test usually posts, advances and then checks. SetUp installs the replacements
 * before the screen is built, and TearDown deletes the screen before it takes them away.
 */
#pragma once
// The call screen on a window, with the layer's fake clock, a recording sound player and recorded engine
// operations; the call manager's and video manager's events are posted as the managers post them.
#include "ol_test_wait.h"
#include "ui_driving.h"

#include "Base/OLEventHandler.h"
#include "Base/OLEvents.h"
#include "Base/OLError.h"
#include "Manager/Model/OLCallInfo.h"
#include "Manager/OLVideoManager.h"
#include "Talk/TalkViewController.h"
#include "sound/OLSystemSound.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace talktest {

class TalkFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        UIClock::setFake(true);
        UIView::setAnimationsCompleteImmediately(true);
        auto player = std::make_unique<OLRecordingSoundPlayer>();
        // The raw pointer is taken before the move, since the sound layer then owns the recorder;
        // it must not be used after TearDown sets another player.
        sounds = player.get();
        OLSystemSound::setPlayer(std::move(player));
        UIApplication::sharedApplication()->setApplicationState(UIApplicationStateActive);
        TalkCallOperations ops;
        // The returned token becomes the call's id, so a test must post its statuses with the same
        // number: 7 unless it changes nextToken first.
        ops.makeCall = [this](const QString& number, bool video, OLError*) {
            operations.append(QStringLiteral("make %1 %2").arg(number).arg(video ? "video" : "voice"));
            return nextToken;
        };
        ops.answerCall = [this] { operations.append(QStringLiteral("answer")); };
        ops.hangup = [this] { operations.append(QStringLiteral("hangup")); };
        TalkViewController::overrideCallOperations(ops);
        window = new UIWindow;
        host = new UIViewController;
        window->setRootViewController(host);
        window->makeKeyAndVisible();
        talk = new TalkViewController;
    }
    void TearDown() override
    {
        uitest::dismissAlerts();
        if (host->presentedViewController())
            host->dismissViewControllerAnimated(false);
        // A screen released by its own dismissal has already cleared the QPointer, and deleting
        // null does nothing.
        delete talk.data();
        window->setRootViewController(nullptr);
        delete window;
        TalkViewController::overrideCallOperations({});
        OLSystemSound::setPlayer(nullptr);
        UIClock::setFake(false);
        // Objects handed to deleteLater are destroyed here, so that none lives on into the next
        // test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void present() { host->presentViewController(talk, false); }

    static void postStatus(qint64 id, int status, qint64 errorCode = 0, const QString& remote = QStringLiteral("80001"))
    {
        auto info = std::make_shared<OLCallInfo>();
        info->setCallID(id);
        info->setRemoteNumber(remote);
        info->setCallStatus(status);
        // A nonzero code does two things: it fills the error and marks the result as failed. With
        // 0 the event is a plain success.
        const OLError error = errorCode ? OLMakeError(errorCode, QString(), QString()) : OLError();
        OLEventHandler(QLatin1String(OLEventCallStatusChange))
            .invokeInMainThread(OLAsyncResult(QVariant::fromValue(info), errorCode == 0, error));
        oltest::drainEvents();
    }
    static void postRemoteFirstFrame()
    {
        auto args = std::make_shared<OLVideoChangeArgs>();
        args->setIsRemote(true);
        args->setVideoSize(QSizeF(352, 288));
        OLEventHandler(QLatin1String(OLEventVideoFirstFrame)).invokeInMainThread(OLAsyncResult(QVariant::fromValue(args), true));
        oltest::drainEvents();
    }
    static QVariant incoming(qint64 id, bool video, const QString& remote = QStringLiteral("80001"))
    {
        auto info = std::make_shared<OLCallInfo>();
        info->setCallID(id);
        info->setWithVideo(video);
        info->setRemoteNumber(remote);
        info->setCallStatus(1);
        return QVariant::fromValue(info);
    }
    // Runs what is due now (the next pass of the main loop) and moves the clock by MS.
    static void advance(qint64 ms) { UIClock::advance(ms); }

    OLRecordingSoundPlayer* sounds = nullptr;
    QStringList operations;
    qint64 nextToken = 7;
    UIWindow* window = nullptr;
    UIViewController* host = nullptr;
    QPointer<TalkViewController> talk;
};

} // namespace talktest
