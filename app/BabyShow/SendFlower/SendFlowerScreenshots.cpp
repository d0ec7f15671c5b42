/*
 * Renders the flower screens with sample data into the given window and passes each picture to the
 * save callback. The panel is laid over a plain root screen and closed again; then the two lists
 * are pushed in turn on the navigation controller, filled through showList, saved and popped. The
 * scenes have to be registered beforehand, as the screens are made by name; one that is not of the
 * expected type is left out.
 */
#include "SendFlowerScreenshots.h"

#include "FlowerRecevieVC.h"
#include "SendFlowerViewController.h"
#include "SendFlowersVC.h"

#include "Base/OLFactory.h"
#include "Manager/Model/OLAccount.h"
#include "Manager/Model/OLBuddy.h"
#include "Manager/Model/OLFlower.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLMemberPointsManager.h"

#include <QDateTime>

namespace {

// Senders of flowers to a hot-mom entry and the mothers the user gave flowers to: name, flowers, hours ago.
const struct {
    const char* name;
    qint64 count;
    qint64 hoursAgo;
} kPeople[] = {
    {"王秀英", 5, 1}, {"李国强", 2, 3}, {"张静", 9, 7}, {"刘洋", 1, 26}, {"陈桂兰", 3, 50}, {"杨志明", 4, 75}, {"赵丽", 2, 120},
};

// Builds one record per person, with ids from 31001 to 31007 and times counted back from a single
// reading of the clock. The first record has 5 flowers and is one hour old; all of them together
// make 26.
QList<OLFlowerPtr> fixtureList(const QString& ownUserId, bool sent)
{
    const QDateTime now = UIClock::currentDateTime();
    QList<OLFlowerPtr> list;
    int id = 31001;
    for (const auto& p : kPeople) {
        auto buddy = std::make_shared<OLBuddy>();
        buddy->setFriendId(QString::number(id));
        buddy->setName(QString::fromUtf8(p.name));
        auto f = std::make_shared<OLFlower>();
        // A sent record is the user's own, with the mother as the other party: its row offers the chat.
        f->setUserId(sent ? ownUserId : QString::number(id));
        // A received record runs the other way: the person owns it and the user is the other
        // party, so showsChat refuses the button.
        f->setFriendId(sent ? QString::number(id) : ownUserId);
        f->setBuddy(buddy);
        f->setTodaySendToFriendCount(p.count);
        f->setLastUpdateAt(now.addSecs(-3600 * p.hoursAgo).toMSecsSinceEpoch());
        list.append(f);
        ++id;
    }
    return list;
}

UIViewController* scene(const char* board, const char* id)
{
    return UIStoryboard::storyboardWithName(QString::fromLatin1(board))->instantiateViewControllerWithIdentifier(QString::fromLatin1(id));
}

} // namespace

int OLRenderSendFlowerScreenshots(UIWindow& window, const std::function<bool(UIView*, const QString& name)>& save)
{
    auto* root = new UIViewController;
    root->view()->setBackgroundColor(UIColor::whiteColor());
    auto* nav = new UINavigationController(root);
    window.setRootViewController(nav);
    window.makeKeyAndVisible();
    int count = 0;

    if (auto* panel = qobject_cast<SendFlowerViewController*>(scene("ChildrenPresentation", "SenfFlower"))) {
        // The panel reads the points when it loads: 25 points, two flowers' worth.
        OLMemberPointsManager* points = OLFactory::GetInstance()->memberPointsManager();
        // The score belongs to the shared manager, so its former value is kept and put back once
        // the panel is closed.
        const qint64 kept = points ? points->totalScore() : 0;
        if (points)
            points->setTotalScore(25);
        panel->view()->setFrame(window.bounds());
        window.addSubview(panel->view());
        root->addChildViewController(panel);
        panel->btnAddClicked();
        window.layoutTreeIfNeeded();
        // A save that returns true adds 1, so the function's result is the number of pictures
        // saved with success.
        count += save(&window, QStringLiteral("SendFlower_SenfFlower"));
        panel->btnCancelClicked();
        if (points)
            points->setTotalScore(kept);
    }
    // The signed-in user's own records offer the chat.
    OLAccountManager* accounts = OLFactory::GetInstance()->accountManager();
    const OLAccountPtr account = accounts ? accounts->account() : nullptr;
    // The fallback lies outside the sample ids, so the user and the other party still differ when
    // nobody is signed in.
    const QString own = account && !account->userId().isEmpty() ? account->userId() : QStringLiteral("30000");
    if (auto* received = qobject_cast<FlowerRecevieVC*>(scene("HotMomShow", "FlowerRecevieVC"))) {
        nav->pushViewController(received, false);
        // No share is set, so loading this view starts no fetch that could replace the sample
        // list.
        received->showList(fixtureList(own, false));
        window.layoutTreeIfNeeded();
        count += save(&window, QStringLiteral("SendFlower_FlowerRecevieVC"));
        received->showList({});
        window.layoutTreeIfNeeded();
        count += save(&window, QStringLiteral("SendFlower_FlowerRecevieVC_empty"));
        nav->popViewControllerAnimated(false);
    }
    if (auto* sent = qobject_cast<SendFlowersVC*>(scene("HotMomShow", "SendFlowersVC"))) {
        nav->pushViewController(sent, false);
        sent->showList(fixtureList(own, true));
        window.layoutTreeIfNeeded();
        count += save(&window, QStringLiteral("SendFlower_SendFlowersVC"));
        nav->popViewControllerAnimated(false);
    }
    window.setRootViewController(nullptr);
    return count;
}
