/*
 * Checks that named events reach observers through the shared notification centre, where handlers
 * built separately from one name act as one. Posting only queues a notification, so the tests post
 * with invokeInMainThread and then call deliverPending before they read what the observers
 * recorded. The centre is shared by the whole process, so each test ends its attachments by
 * detaching or destroying the observers; a leftover one would point at a dead local and change
 * later observer counts.
 */
#include "Base/OLEventHandler.h"
#include "Base/OLMainThread.h"

#include "ol_test_wait.h"

#include <gtest/gtest.h>

namespace {

class Observer : public QObject
{
public:
    QStringList seen;
    void onEvent(const OLNotification& n)
    {
        // A post made without a result carries a null object(), recorded as "none". The entries
        // therefore read like "ol.event.test.shared:b" or "ol.event.test.shared:none".
        seen << n.name() + QLatin1Char(':') + (n.object() ? n.object()->result().toString() : QStringLiteral("none"));
    }
    void onOther(const OLNotification&) { seen << QStringLiteral("other"); }
};

// Runs the main loop until every post queued so far has been delivered.
void deliverPending()
{
    bool flushed = false;
    // This block queues behind the posts made before it, so once the flag is set those posts have
    // been delivered.
    ol::runOnMain(nullptr, [&] { flushed = true; });
    ASSERT_TRUE(oltest::waitUntil([&] { return flushed; }));
}

TEST(EventHandler, SameNameReachesSameObserversWhoeverPosts)
{
    const QString name = QStringLiteral("ol.event.test.shared");
    OLEventHandler managerA(name);
    OLEventHandler managerB(name);
    OLEventHandler otherName(QStringLiteral("ol.event.test.unrelated"));
    Observer obs;
    managerA.attachEvent(&obs, &Observer::onEvent);
    // Were names not kept apart, this subscription would add "other" to the same list and break
    // the exact comparison below.
    otherName.attachEvent(&obs, &Observer::onOther);

    managerB.invokeInMainThread(OLAsyncResult(QStringLiteral("b"), true));
    EXPECT_TRUE(obs.seen.isEmpty()); // posted asynchronously
    deliverPending();
    EXPECT_EQ(obs.seen, QStringList{QStringLiteral("ol.event.test.shared:b")});

    managerA.invokeInMainThread();
    deliverPending();
    EXPECT_EQ(obs.seen.last(), QStringLiteral("ol.event.test.shared:none"));
    managerA.detachEvent(&obs);
    otherName.detachEvent(&obs);
}

TEST(EventHandler, SecondAttachmentAddsSubscriptionAndDetachRemovesAllOfThatName)
{
    const QString name = QStringLiteral("ol.event.test.twice");
    OLEventHandler event(name);
    OLEventHandler other(QStringLiteral("ol.event.test.kept"));
    Observer obs;
    Observer bystander;
    event.attachEvent(&obs, &Observer::onEvent);
    event.attachEvent(&obs, &Observer::onEvent);
    event.attachEvent(&bystander, &Observer::onEvent);
    other.attachEvent(&obs, &Observer::onOther);
    event.invokeInMainThread(OLAsyncResult(QStringLiteral("x"), true));
    deliverPending();
    // One post gives two entries, because attaching the same method twice makes two subscriptions.
    EXPECT_EQ(obs.seen.size(), 2);

    OLEventHandler(name).detachEvent(&obs); // any handler of the name detaches
    OLEventHandler(name).detachEvent(&obs); // again: nothing to do
    event.invokeInMainThread(OLAsyncResult(QStringLiteral("y"), true));
    other.invokeInMainThread();
    deliverPending();
    // Two entries from "x" plus one "other"; the "y" post reached only the bystander, which ends
    // with one entry for each of the two posts.
    EXPECT_EQ(obs.seen.size(), 3);
    EXPECT_EQ(obs.seen.last(), QStringLiteral("other")); // other names stay attached
    EXPECT_EQ(bystander.seen.size(), 2);
    event.detachEvent(&bystander);
    other.detachEvent(&obs);
    EXPECT_EQ(OLNotificationCenter::defaultCenter().observerCount(name), 0);
}

TEST(EventHandler, DestroyedObserverIsNeverCalled)
{
    const QString name = QStringLiteral("ol.event.test.destroyed");
    OLEventHandler event(name);
    auto* obs = new Observer;
    event.attachEvent(obs, &Observer::onEvent);
    int ownedBlockCalls = 0;
    // Passing obs as the owner ties the block to its lifetime. The counter lives outside obs, so
    // it can still be read after the delete.
    event.attachBlock([&](const OLNotification&) { ++ownedBlockCalls; }, obs);
    event.invokeInMainThread(OLAsyncResult({}, true)); // queued while the observer lives
    delete obs;
    deliverPending();
    EXPECT_EQ(ownedBlockCalls, 0);
    EXPECT_EQ(OLNotificationCenter::defaultCenter().observerCount(name), 0);
}

TEST(EventHandler, BlocksAndDetachDuringDelivery)
{
    const QString name = QStringLiteral("ol.event.test.blocks");
    OLEventHandler event(name);
    QObject owner;
    Observer late;
    QStringList order;
    event.attachBlock([&](const OLNotification& n) {
        order << QStringLiteral("first");
        EXPECT_TRUE(n.object() && n.object()->successed());
        // late is attached after this block and so comes later in the same delivery; it must be
        // skipped although the delivery had already begun.
        event.detachEvent(&late); // an earlier observer detaches a later one
    }, &owner);
    event.attachEvent(&late, &Observer::onEvent);
    event.invokeInMainThread(OLAsyncResult({}, true));
    deliverPending();
    EXPECT_EQ(order, QStringList{QStringLiteral("first")});
    EXPECT_TRUE(late.seen.isEmpty());

    OLNotificationCenter::defaultCenter().removeObserver(&owner); // leaving the centre ends all attachments
    EXPECT_EQ(OLNotificationCenter::defaultCenter().observerCount(name), 0);
}

} // namespace
