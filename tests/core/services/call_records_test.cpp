/*
 * Feeds sequences of call statuses into a call record list and checks the one record that each
 * ended call leaves. The first two tests drive OLCallRecords directly with made-up times,
 * including saving, loading and files that cannot be read. The other two go through OLCallManager,
 * where login events load the list and ended calls save it without a call from the test. The data
 * root and the current user id are shared by the whole process, so these tests set them before the
 * login event and clear them at the end.
 */
#include "Base/OLEvents.h"
#include "Base/OLLoginStatusChangedArgs.h"
#include "Helper/OLPersistentHelper.h"
#include "Manager/OLCallManager.h"
#include "Manager/OLCallRecords.h"
#include "ol_test_wait.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Call statuses as the call manager reports them.
constexpr int kIncoming = 1, kCallingOut = 2, kRingback = 3, kConnected = 4, kEndedOk = 5, kDeclined = 14,
              kTimeout = 11;

// One status report and its time in milliseconds; only differences between times matter to the
// talk time.
struct Step {
    int status;
    qint64 atMs;
};

OLCallInfo report(qint64 id, int status, bool video, const QString& peer)
{
    OLCallInfo info;
    info.setCallID(id);
    info.setCallStatus(status);
    info.setWithVideo(video);
    info.setRemoteNumber(peer);
    return info;
}

// One call from its first report to its last. The last step must be the one that ends the call,
// because the test expects a record there and nowhere earlier.
struct Case {
    const char* name;
    std::vector<Step> steps;
    bool video;
    bool refuseHere; // this user declines while it rings
    OLCallRecord::Outcome outcome;
    bool outgoing;
    // Whole seconds from the connected report to the end, without the ringing: 5000 to 65500 is
    // 60.5 seconds and gives 60. A call that never connected has 0.
    qint64 talkSeconds;
};

// The end status alone does not decide the outcome. An incoming call that ends with kEndedOk is
// answered if it connected, refused if this user declined it, and missed otherwise.
const std::vector<Case>& cases()
{
    static const std::vector<Case> table = {
        {"answered out", {{kCallingOut, 1000}, {kRingback, 2000}, {kConnected, 5000}, {kEndedOk, 65500}}, false, false,
         OLCallRecord::Answered, true, 60},
        {"answered in", {{kIncoming, 1000}, {kConnected, 3000}, {kEndedOk, 13000}}, false, false, OLCallRecord::Answered,
         false, 10},
        {"missed in", {{kIncoming, 1000}, {kEndedOk, 30000}}, false, false, OLCallRecord::Missed, false, 0},
        {"unanswered out", {{kCallingOut, 1000}, {kRingback, 2000}, {kTimeout, 60000}}, false, false,
         OLCallRecord::Missed, true, 0},
        {"refused here", {{kIncoming, 1000}, {kEndedOk, 4000}}, false, true, OLCallRecord::Refused, false, 0},
        {"refused by peer", {{kCallingOut, 1000}, {kDeclined, 4000}}, false, false, OLCallRecord::Refused, true, 0},
        {"video answered", {{kIncoming, 1000}, {kConnected, 2000}, {kEndedOk, 7000}}, true, false,
         OLCallRecord::Answered, false, 5},
    };
    return table;
}

TEST(CallRecordStore, EachEndedCallGivesOneRecordThatSurvivesASaveAndLoad)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("calls.dat"));
    OLCallRecords records;
    qint64 id = 100;
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        // A new id for each row, from 101 on, keeps the calls apart in the one list they share.
        // The id also ends the peer number, so a record from the wrong call shows up.
        ++id;
        const QString peer = QStringLiteral("1390000%1").arg(id);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            // The refusal has to be marked before the last report, since that report settles the
            // outcome and writes the record.
            if (c.refuseHere && i + 1 == c.steps.size())
                records.markRefused(id);
            // The return value is true just for the report that ends a call, which tells a caller
            // when the list has grown.
            const bool ended = records.observe(report(id, c.steps[i].status, c.video, peer), c.steps[i].atMs);
            EXPECT_EQ(ended, i + 1 == c.steps.size()) << "step " << i;
        }
        // last() needs a list that is not empty, so the test stops here if no record was written.
        ASSERT_FALSE(records.records().isEmpty());
        const OLCallRecord& r = records.records().last();
        EXPECT_EQ(r.peer(), peer);
        EXPECT_EQ(r.isOutgoing(), c.outgoing);
        // The start is the time of the first report, when the call began to ring or dial, not when
        // it connected.
        EXPECT_EQ(r.startAt(), c.steps.front().atMs);
        EXPECT_EQ(r.talkSeconds(), c.talkSeconds);
        EXPECT_EQ(r.outcome(), c.outcome);
        EXPECT_EQ(r.isVideo(), c.video);
    }
    ASSERT_EQ(records.records().size(), qsizetype(cases().size()));

    // A report of a call that was never seen to begin, and a second end, add nothing.
    EXPECT_FALSE(records.observe(report(999, kEndedOk, false, QStringLiteral("x")), 1));
    EXPECT_FALSE(records.observe(report(id, kEndedOk, false, QStringLiteral("x")), 1));

    ASSERT_TRUE(records.save(path));
    // A second, empty list shows that the records come from the file; the comparison also covers
    // their order.
    OLCallRecords again;
    ASSERT_TRUE(again.load(path));
    EXPECT_EQ(again.records(), records.records());
}

TEST(CallRecordStore, ADamagedOrMissingFileKeepsTheRecords)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("calls.dat"));
    OLCallRecords records;
    // One missed call is in the list before the failed loads, so a load that cleared the list
    // first would be noticed.
    records.observe(report(1, kIncoming, false, QStringLiteral("13900000001")), 10);
    records.observe(report(1, kEndedOk, false, QStringLiteral("13900000001")), 20);
    ASSERT_TRUE(records.save(path));

    EXPECT_FALSE(records.load(dir.filePath(QStringLiteral("none.dat"))));
    EXPECT_EQ(records.records().size(), 1);
    const QString bad = dir.filePath(QStringLiteral("bad.dat"));
    {
        // The inner scope closes the file, which flushes the bytes to disk before load opens it.
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("OLKA\x01 not an archive");
    }
    EXPECT_FALSE(records.load(bad));
    EXPECT_EQ(records.records().size(), 1);

    EXPECT_FALSE(records.save(bad + QStringLiteral("/calls.dat"))) << "a folder that is a file takes no write";
}

// Sends the event alone. These tests choose the user through OLPersistentHelper instead of a login
// state object.
void postLoginStatus(OLLoginStatus status)
{
    OLEventHandler(QString::fromLatin1(OLEventLoginStatusChanged))
        .invokeInMainThread(OLAsyncResult(
            QVariant::fromValue(OLLoginStatusChangedArgs{status, OLLoginStatus::LoggedOut, OLLoginStatus::LoggedOut}), true));
    oltest::drainEvents();
}

// Reports one status from a fixed peer and drains the event loop, so each report is handled before
// the next is sent.
void postCall(OLCallManager& calls, qint64 id, int status, bool video)
{
    auto info = std::make_shared<OLCallInfo>(report(id, status, video, QStringLiteral("13900000077")));
    calls.doCallStatusChange(info, true, nullptr);
    oltest::drainEvents();
}

// The call manager keeps each ended call in the signed-in user's folder and reads it back at the next sign-in, in
// a new process's manager as in the same one after a logout.
TEST(CallRecordStore, TheCallManagerSavesEndedCallsPerUserAndLoadsThemAtSignIn)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    OLPersistentHelper::setDataRoot(root.path());
    OLPersistentHelper::setCurrentUserId(QStringLiteral("7001"));
    {
        // The inner scope ends this manager before the next one starts, so the second can know the
        // calls only from the file.
        OLCallManager calls;
        calls.initialize();
        postLoginStatus(OLLoginStatus::LoggedIn);
        postCall(calls, 5, kIncoming, true);
        postCall(calls, 5, kConnected, true);
        postCall(calls, 5, kEndedOk, true);
        postCall(calls, 6, kIncoming, false);
        // Without this hangup the same two reports would leave a missed call instead of a refused
        // one.
        calls.asyncHangup(); // declined while it rang
        postCall(calls, 6, kEndedOk, false);
        ASSERT_EQ(calls.callRecords().size(), 2);
        // Only the list in memory goes; the saved file has to stay, as the restarted manager reads
        // both calls from it.
        calls.reset();
        EXPECT_TRUE(calls.callRecords().isEmpty()) << "logout drops the list from memory";
    }
    OLCallManager restarted;
    restarted.initialize();
    postLoginStatus(OLLoginStatus::LoggedIn);
    ASSERT_EQ(restarted.callRecords().size(), 2);
    EXPECT_EQ(restarted.callRecords()[0].outcome(), OLCallRecord::Answered);
    EXPECT_TRUE(restarted.callRecords()[0].isVideo());
    EXPECT_EQ(restarted.callRecords()[1].outcome(), OLCallRecord::Refused);
    EXPECT_EQ(restarted.callRecords()[1].peer(), QStringLiteral("13900000077"));

    // Another user signs in: their own (empty) list, not the previous user's.
    OLPersistentHelper::setCurrentUserId(QStringLiteral("7002"));
    // The login event makes the manager load again for the user id set just before. The previous
    // list must be replaced even though the new user has no saved calls.
    postLoginStatus(OLLoginStatus::LoggedIn);
    EXPECT_TRUE(restarted.callRecords().isEmpty());
    OLPersistentHelper::setDataRoot(QString());
    OLPersistentHelper::setCurrentUserId(QString());
}

// Removed records leave the saved list too: a later sign-in reads only the rest; positions outside the list and
// repeated ones remove nothing more.
TEST(CallRecordStore, RemovedRecordsStayRemovedAtTheNextSignIn)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    OLPersistentHelper::setDataRoot(root.path());
    OLPersistentHelper::setCurrentUserId(QStringLiteral("7003"));
    {
        OLCallManager calls;
        calls.initialize();
        postLoginStatus(OLLoginStatus::LoggedIn);
        // None of the three calls connects: 5 is a missed video call, 6 is refused and 7 is
        // missed. Only 6 can be told by its outcome, so it is the one that should remain.
        for (qint64 id : {5, 6, 7}) {
            postCall(calls, id, kIncoming, id == 5);
            if (id == 6)
                calls.asyncHangup(); // declined while it rang
            postCall(calls, id, kEndedOk, id == 5);
        }
        ASSERT_EQ(calls.callRecords().size(), 3);
        // Positions refer to the list as it was before the call. 2 and 0 remove calls 7 and 5, the
        // second 0 is a repeat, and 9 and -1 are out of range. Removing one after another would
        // let the second 0 take call 6 as well and leave nothing.
        calls.removeCallRecords({2, 0, 0, 9, -1});
        ASSERT_EQ(calls.callRecords().size(), 1);
        EXPECT_EQ(calls.callRecords()[0].outcome(), OLCallRecord::Refused);
    }
    OLCallManager restarted;
    restarted.initialize();
    postLoginStatus(OLLoginStatus::LoggedIn);
    // The test never saves by itself, so a single record here shows that the removal also rewrote
    // the stored list.
    ASSERT_EQ(restarted.callRecords().size(), 1);
    EXPECT_EQ(restarted.callRecords()[0].outcome(), OLCallRecord::Refused);
    OLPersistentHelper::setDataRoot(QString());
    OLPersistentHelper::setCurrentUserId(QString());
}

} // namespace
