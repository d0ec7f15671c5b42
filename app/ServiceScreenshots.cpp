/*
 * Signs a demo user in against a running service, waits until the managers hold its data, and then
 * runs a fixed series of renderers over one window, adding up the counts they return. Answers
 * arrive asynchronously, so each step spins the event loop until its data shows or a deadline
 * passes. A missing configuration, login, profile or list of relatives ends the run with a message
 * on standard error and a count of 0. Missing groups, discover people or pictures cost only their
 * waiting time. The pictures are fetched last, once the lists that name their addresses have come
 * in.
 */
#include "ServiceScreenshots.h"

#include "Chat/ChatScreenshots.h"
#include "Contact/ContactScreenshots.h"
#include "Discover/DiscoverScreenshots.h"
#include "Group/GroupScreenshots.h"
#include "Main/MainScreenshots.h"
#include "Relationship/RelationshipScreenshots.h"
#include "Remind/RemindScreenshots.h"
#include "Share/ShareContainerScreenshots.h"
#include "Share/ShareScreenshots.h"
#include "Web/WebScreenshots.h"

#include "uikit/UIWebImage.h"

#include "ol_test_wait.h"

#include "Base/OLFactory.h"
#include "Session/OLSession.h"
#include "Manager/Model/OLAccount.h"
#include "Manager/Model/OLLoginAccount.h"
#include "Manager/Model/OLNormalBuddyList.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLDiscoverManager.h"
#include "Manager/OLGroupManager.h"
#include "Manager/OLLoginEnvironment.h"
#include "Manager/OLLoginManager.h"

#include <QSet>
#include <QTextStream>

namespace {

// The answer is false whatever the reason, so a step can report and give up in a single return
// statement.
bool fail(const QString& why)
{
    QTextStream(stderr) << "screenshots with the service's data left out: " << why << "\n";
    return false;
}

// The result may be null, with no account manager for one, so callers test it before use.
OLAccountPtr account()
{
    OLAccountManager* accounts = OLFactory::GetInstance()->accountManager();
    return accounts ? accounts->account() : nullptr;
}

// Loads the pictures of the user, the relatives and the first discover page into the web image cache, so that the
// screens find them at once.
void prefetchPictures()
{
    // A set, so that an address shared by several people is loaded and counted once.
    QSet<QUrl> urls;
    auto add = [&urls](const QString& address) {
        // Only addresses that begin with http are queued; an empty portrait is dropped here.
        if (address.startsWith(QLatin1String("http")))
            urls.insert(QUrl(address));
    };
    if (const OLAccountPtr a = account())
        add(a->portrait());
    for (const OLBuddyPtr& b : OLNormalBuddyList::getInstance().buddy_list().list())
        add(b->portrait());
    if (OLDiscoverManagerDelegate* discover = OLFactory::GetInstance()->discoverManager()) {
        // The outcome is not looked at: after 10 seconds the loop goes over whatever list there
        // is, even an empty one.
        OLScreenshotSpinUntil([discover] { return !discover->getDiscoverList().isEmpty(); }, 10000);
        for (const OLBuddyPtr& b : discover->getDiscoverList())
            add(b->portrait());
    }
    // Loads still running after the wait end later on their own: the count outlives this call.
    auto waiting = std::make_shared<int>(int(urls.size()));
    // The counter holds the full number before the first load begins, so a callback that runs at
    // once is counted correctly too. With 12 addresses it starts at 12 and the wait below ends
    // when it reaches 0.
    for (const QUrl& url : std::as_const(urls))
        UIWebImageManager::sharedManager()->loadImageWithURL(url, 0, {}, [waiting](const UIImage&, const QString&, UIImageCacheType) {
            // The arguments are ignored, so a call that brings an error counts down just like one
            // that brings a picture.
            --*waiting;
        });
    OLScreenshotSpinUntil([waiting] { return *waiting <= 0; }, 30000);
}

// Signs the demo user in and waits for its profile, relatives and groups.
bool signIn()
{
    OLFactory* registry = OLFactory::GetInstance();
    OLSession::start();
    // Nothing is sent before the configuration names the login endpoint; until then its address is
    // empty.
    if (!OLScreenshotSpinUntil([] { return !OLLoginEnvironment::endpointAddress(QStringLiteral("Login")).isEmpty(); }, 20000))
        return fail(QStringLiteral("no service configuration"));
    // Whatever earlier scenes put in the lists goes: only what the service answers is shown.
    OLNormalBuddyList::getInstance().reset();
    OLLoginManager* login = registry->loginManager();
    OLError error;
    const auto demo = OLLoginAccount::initWithPassport(qEnvironmentVariable("OL_SCREENSHOT_DEMO_MOBILE"),
                                                       qEnvironmentVariable("OL_SCREENSHOT_DEMO_PASSWORD"));
    // The call only starts the login. A false answer is an immediate refusal with its code in the
    // error; success shows later, in the login status.
    if (!login->asyncLogin(demo, &error))
        return fail(QStringLiteral("login refused (%1)").arg(error.code()));
    if (!OLScreenshotSpinUntil([login] { return login->currentLoginStatus() == OLLoginStatus::LoggedIn; }, 30000))
        return fail(QStringLiteral("no login"));
    // The account can exist before its fields are filled, so both the name and a web portrait are
    // awaited.
    if (!OLScreenshotSpinUntil([] { const OLAccountPtr a = account(); return a && !a->name().isEmpty() && a->portrait().startsWith(QLatin1String("http")); }, 20000))
        return fail(QStringLiteral("no profile"));
    // The list was reset above, so people left from earlier scenes cannot satisfy this wait.
    if (!OLScreenshotSpinUntil([] { return OLNormalBuddyList::getInstance().count() >= 3; }, 20000))
        return fail(QStringLiteral("no relatives"));
    // Groups are optional: the result of the wait is dropped, and a user without any costs 20
    // seconds at most.
    if (OLGroupManager* groups = registry->groupManager()) {
        groups->AsyncGetMyGroupListRefresh(20, {});
        OLScreenshotSpinUntil([groups] { return !groups->getMyGroupsList().isEmpty(); }, 20000);
    }
    prefetchPictures();
    return true;
}

} // namespace

bool OLScreenshotSpinUntil(const std::function<bool()>& cond, int ms)
{
    return oltest::waitUntil(cond, ms);
}

// Both variables must be set and not empty; one alone counts as not asked.
bool OLServiceScreenshotsAsked()
{
    return !qEnvironmentVariable("OL_SCREENSHOT_DEMO_MOBILE").isEmpty() &&
           !qEnvironmentVariable("OL_SCREENSHOT_DEMO_PASSWORD").isEmpty();
}

int OLRenderServiceScreenshots(OrvaleFaceAppDelegate& delegate, UIWindow& window,
                               const std::function<bool(UIView*, const QString& name)>& save)
{
    // The environment is tested first, so a run without a demo user neither tries to sign in nor
    // prints an error.
    if (!OLServiceScreenshotsAsked() || !signIn())
        return 0;
    // Pictures come from the service as the screens show them: each shot waits a moment for them.
    auto settled = [&save](UIView* v, const QString& name) {
        // The condition never holds, which makes this a plain pause of 1.5 seconds with the event
        // loop running.
        OLScreenshotSpinUntil([] { return false; }, 1500);
        return save(v, name);
    };
    int count = OLRenderMainScreenshots(delegate, window, settled);
    count += OLRenderDiscoverScreenshots(window, settled, OLFactory::GetInstance()->discoverManager());
    count += OLRenderWebScreenshots(delegate, window, settled);
    count += OLRenderServiceChatScreenshots(window, settled);
    count += OLRenderContactScreenshots(window, settled);
    // This renderer and the group one at the end receive SAVE itself, so their shots are taken
    // without the pause.
    count += OLRenderServiceRelationshipScreenshots(window, save);
    count += OLRenderRemindScreenshots(window, settled);
    count += OLRenderServiceShareScreenshots(window, settled);
    count += OLRenderServiceFeedRowsScreenshots(window, settled);
    count += OLRenderServiceGroupScreenshots(window, save);
    return count;
}
