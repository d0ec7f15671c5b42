/*
 * Checks how a factory starts and resets its managers, and how ol::call behaves on null and live
 * pointers. TestFactory adopts fake managers that append to one shared log, so the order and
 * number of initialize and reset calls can be compared as text. The logout reset is driven by
 * posting the login status event and draining the main loop, not by calling the factory.
 */
#include "Base/OLCall.h"
#include "Base/OLEventHandler.h"
#include "Base/OLEvents.h"
#include "Base/OLFactory.h"
#include "Base/OLLoginStatusChangedArgs.h"
#include "Base/OLMainThread.h"

#include "ol_test_wait.h"

#include <gtest/gtest.h>

// An interface of a slot the registry never fills, as a later screen would declare it.
class OLLaterGiftsDelegate
{
public:
    virtual ~OLLaterGiftsDelegate() = default;
    virtual int giftCount() const = 0;
    virtual QString giftName(int index) = 0;
    virtual void asyncCheckNewGift() = 0;
};

namespace {

class FakeManager : public QObject, public OLManagerDelegate
{
public:
    // The log is borrowed, so it must outlive the manager.
    FakeManager(QString name, QStringList* log) : m_name(std::move(name)), m_log(log) {}
    void initialize() override { *m_log << m_name + QStringLiteral(".initialize"); }
    void reset() override { *m_log << m_name + QStringLiteral(".reset"); }

private:
    QString m_name;
    QStringList* m_log;
};

class TestFactory : public OLFactory
{
public:
    // Declared before the managers, so it is constructed before them and destroyed after them
    // while they hold its address.
    QStringList log;
    FakeManager a{QStringLiteral("config"), &log};
    FakeManager b{QStringLiteral("login"), &log};

protected:
    void startLogging() override {}
    void createManagers() override
    {
        // The order of adoption is the order in which initialize and later reset run.
        adopt(&a);
        adopt(&b);
        adopt(&a); // adopting twice keeps one entry
    }
};

void deliverPending()
{
    bool flushed = false;
    // Queued after the status post, so the factory has already reacted when the flag turns true.
    ol::runOnMain(nullptr, [&] { flushed = true; });
    ASSERT_TRUE(oltest::waitUntil([&] { return flushed; }));
}

void postLoginStatus(const OLAsyncResult& r)
{
    // A temporary handler is enough, since the event's name alone links the post to the factory's
    // subscription.
    OLEventHandler(QLatin1String(OLEventLoginStatusChanged)).invokeInMainThread(r);
    deliverPending();
}

OLAsyncResult statusResult(OLLoginStatus newStatus, bool ok = true)
{
    // Only the first status and the success flag vary between cases; the other two statuses stay
    // fixed, so they cannot explain a different outcome.
    return OLAsyncResult(QVariant::fromValue(OLLoginStatusChangedArgs{newStatus, OLLoginStatus::LoggingOut, OLLoginStatus::LoggedIn}), ok);
}

TEST(Factory, InitializesInOrderOnceAndResetsOnLogout)
{
    TestFactory f;
    f.Initialize();
    // A second Initialize must add nothing: the log keeps two entries, not four.
    f.Initialize();
    EXPECT_EQ(f.log, (QStringList{QStringLiteral("config.initialize"), QStringLiteral("login.initialize")}));
    f.log.clear();

    postLoginStatus(statusResult(OLLoginStatus::LoggedIn));                      // logged in: nothing
    postLoginStatus(statusResult(OLLoginStatus::LoggedOut, false));               // failed post: nothing
    postLoginStatus(OLAsyncResult(QStringLiteral("0"), true)); // not the status argument: nothing
    EXPECT_TRUE(f.log.isEmpty());
    // A successful LoggedOut is the one post of the four that resets. Each manager appears once,
    // in adoption order, although config was adopted twice and Initialize ran twice.
    postLoginStatus(statusResult(OLLoginStatus::LoggedOut));
    EXPECT_EQ(f.log, (QStringList{QStringLiteral("config.reset"), QStringLiteral("login.reset")}));
}

TEST(Factory, EmptySlotsAnswerNullAndCallsThroughThemDoNothing)
{
    OLFactory* f = OLFactory::GetInstance();
    EXPECT_EQ(f, OLFactory::GetInstance());
    EXPECT_EQ(f->discoverManager(), nullptr);
    EXPECT_EQ(f->picWallManager(), nullptr);
    EXPECT_EQ(f->remindManager(), nullptr);
    EXPECT_EQ(f->conversationManager(), nullptr);
    EXPECT_EQ(f->greetingManager(), nullptr);
    EXPECT_EQ(f->surpriseManager(), nullptr);
    EXPECT_EQ(f->followWBMnager(), nullptr);
    EXPECT_EQ(f->bottleManager(), nullptr);

    OLLaterGiftsDelegate* unfilled = nullptr;
    // With a null pointer ol::call yields a default value of the method's return type, here 0 and
    // a null string, and a void method is simply not run.
    EXPECT_EQ(ol::call(unfilled, &OLLaterGiftsDelegate::giftCount), 0);
    EXPECT_TRUE(ol::call(unfilled, &OLLaterGiftsDelegate::giftName, 3).isNull());
    ol::call(unfilled, &OLLaterGiftsDelegate::asyncCheckNewGift);
}

TEST(Factory, CallForwardsToLiveObject)
{
    class Gifts : public OLLaterGiftsDelegate
    {
    public:
        int checks = 0;
        int giftCount() const override { return 5; }
        QString giftName(int i) override { return QString::number(i); }
        void asyncCheckNewGift() override { ++checks; }
    } gifts;
    OLLaterGiftsDelegate* p = &gifts;
    EXPECT_EQ(ol::call(p, &OLLaterGiftsDelegate::giftCount), 5);
    EXPECT_EQ(ol::call(p, &OLLaterGiftsDelegate::giftName, 3), QStringLiteral("3"));
    ol::call(p, &OLLaterGiftsDelegate::asyncCheckNewGift);
    // Exactly one check shows that the void call was forwarded, and only once.
    EXPECT_EQ(gifts.checks, 1);
}

} // namespace
