/*
 * Puts the contest screens into a window one after another, hands each to save() and adds up what
 * save() returns. A screen gets a fresh navigation stack, is pushed and laid out, given time for
 * its data and pictures where it has some, saved, and then removed from the window. The entry
 * lists come from the service if it answers in time; otherwise entries() builds them and they go
 * into the shared channel bag, after which the screen is told to refresh. The address book source
 * is replaced for the last screen only and reset at the end.
 */
#include "MyBabyScreenshots.h"

#include "BabyShowActivityInviteViewController.h"
#include "BabyShowActivityViewController.h"
#include "HotMyFavoriteVC.h"
#include "Manager/Model/OLChannel.h"
#include "MyBabyVC.h"
#include "addressbook/ABAddressBook.h"
#include "PictureCacheScreenshots.h"
#include "ol_test_wait.h"

#include <climits>

namespace {

// One of our pictures (resources/images) as an entry's photo at its size, served from the picture cache; "gone"
// an address that cannot be loaded.
QString photoUrl(const QString& name, int width, int height)
{
    if (name == QLatin1String("gone"))
        return QStringLiteral("http://127.0.0.1/pictures/gone.jpg");
    return OLServedScreenshotPicture(name, CGSize(width, height));
}

// One built-in entry. The lists below fill it by position, so the order of the fields matters.
// INT_MIN in the size or the rank means "not given", and the picture is a name that photoUrl()
// takes.
struct Entry {
    const char* content;
    const char* picture;
    int width, height;
    int status, rank, votes, flowers;
};

// Turns the rows into entries as the service would deliver them. Ids start at 8101 for role 20 and
// at 8001 otherwise, which keeps the two roles apart; the first hot-mom entry has the object id
// 900008101. Counting starts over at each call, so two lists of one role share their ids.
QList<OLSharePtr> entries(int role, const QList<Entry>& list)
{
    QList<OLSharePtr> out;
    int id = role == 20 ? 8100 : 8000;
    for (const Entry& e : list) {
        auto s = std::make_shared<OLShare>();
        s->setShareId(QString::number(++id));
        s->setObjectId(QString::number(900000000 + id));
        s->setRole(role);
        s->setCategory(role);
        s->setType(2);
        s->setContent(QString::fromUtf8(e.content));
        s->setPictures({photoUrl(QString::fromLatin1(e.picture), e.width, e.height)});
        s->setHorizontalPixel(e.width);
        s->setVerticalPixel(e.height);
        s->setStatus(e.status);
        s->setRank(e.rank);
        s->setFlowerCount(e.flowers);
        // The cell reads its vote count from the praise object and shows 0 without one.
        auto praise = std::make_shared<OLPraise>();
        praise->setObjectId(s->objectId());
        praise->setTotal(e.votes);
        s->setPraise(praise);
        out.append(s);
    }
    return out;
}

// The empty controller at the bottom makes the tested screen the second on the stack, as if it had
// been opened from another one.
UINavigationController* stackOn(UIWindow& window)
{
    auto* nav = new UINavigationController(new UIViewController);
    window.setRootViewController(nav);
    window.makeKeyAndVisible();
    return nav;
}

// Returns null when the scene is not of type T, and callers then skip the picture. The push is not
// animated, so the screen can be laid out and saved at once.
template <class T>
T* push(UINavigationController* nav, const char* board, const char* scene)
{
    auto* screen = qobject_cast<T*>(UIStoryboard::storyboardWithName(QString::fromLatin1(board))
                                        ->instantiateViewControllerWithIdentifier(QString::fromLatin1(scene)));
    if (screen)
        nav->pushViewController(screen, false);
    return screen;
}

// The own entries of ROLE shown from their channel once every photo on screen has come (or failed).
int ownEntries(UIWindow& window, const std::function<bool(UIView*, const QString&)>& save, const char* scene, int role,
               const QList<Entry>& list, const QString& name)
{
    UINavigationController* nav = stackOn(window);
    auto* screen = push<MyBabyVC>(nav, "ChildrenPresentation", scene);
    if (!screen)
        return 0;
    // The screen must have loaded its view before the test below: viewDidLoad() settles the
    // channel and sends the first request.
    window.layoutTreeIfNeeded();
    // Signed in against the service, the contest fixture's own entries come from it; otherwise built-in ones.
    if (!list.isEmpty() && !oltest::waitUntil([screen] { return !screen->shareList().isEmpty(); }, 3000) && screen->channelPara()) {
        // The entries go into the bag under the screen's own channel, not into the screen, because
        // refreshShareList() fetches its list by that channel and would replace anything set
        // directly.
        OLChannelBag::getInstance()->getChannel(*screen->channelPara())->addShareList(entries(role, list), true);
        screen->refreshShareList();
    }
    window.layoutTreeIfNeeded();
    // A cell is finished when it has an image or shows the failed icon. Without the second test
    // the "gone" entry would hold the wait for its full 5 seconds. The cast skips the upload tile,
    // and after the time limit the screen is saved as it stands.
    oltest::waitUntil([&] {
        for (UICollectionViewCell* c : screen->collectionView()->visibleCells())
            if (auto* cell = qobject_cast<MyBabyCellView*>(c); cell && cell->imgViewPhoto()->image().isNull() && cell->imgViewFailed()->isHidden())
                return false;
        return true;
    }, 5000);
    window.layoutTreeIfNeeded();
    const int count = save(&window, name);
    window.setRootViewController(nullptr);
    return count;
}

} // namespace

int OLRenderMyBabyScreenshots(UIWindow& window, const std::function<bool(UIView*, const QString& name)>& save)
{
    int count = 0;
    // Own baby-show entries: placed, under review, refused, and a placed one whose picture is gone.
    count += ownEntries(window, save, "MyBabyVC", 4,
                        {{"宝宝第一次自己吃饭", "share_baby_activity", 600, 300, 1, 4, 128, 6},
                         {"周末去公园", "chat_photo_garden", 800, 600, 0, INT_MIN, 0, 0},
                         {"看我的小酒窝", "babyshow_tactic_2", 300, 140, -1, INT_MIN, 0, 0},
                         {"和爷爷一起", "gone", INT_MIN, INT_MIN, 1, 27, 35, 0}},
                        QStringLiteral("MyBaby_MyBabyVC_states"));
    // Role 20 has to agree with the channel that MyHotMomVC settles on, since the entries carry
    // this role but are stored under the screen's channel.
    count += ownEntries(window, save, "MyHotMomVC", 20,
                        {{"辣妈的周末", "chat_photo_garden", 800, 600, 1, 12, 56, 3},
                         {"新发型", "share_baby_activity", 600, 300, 0, INT_MIN, 0, 0}},
                        QStringLiteral("MyBaby_MyHotMomVC"));

    // The hot-mom ranking grid: the service's entries when signed in against it, otherwise built-in ones.
    {
        UINavigationController* nav = stackOn(window);
        auto* grid = qobject_cast<HotMyFavoriteVC*>(UIStoryboard::storyboardWithName(QStringLiteral("HotMomShow"))
                                                        ->instantiateViewControllerWithIdentifier(QStringLiteral("HotMyFavoriteVC")));
        if (grid) {
            // Set before the push so that it is in place when the view loads. It is the same 2 as
            // in the OLChannelPara below, which puts the built-in entries into the channel this
            // grid shows.
            grid->setChannel(2);
            nav->pushViewController(grid, false);
            window.layoutTreeIfNeeded();
            if (!oltest::waitUntil([grid] { return !grid->shareList().isEmpty(); }, 3000)) {
                QList<OLSharePtr> ranked = entries(20, {{"辣妈的周末", "chat_photo_garden", 800, 600, 1, 1, 318, 25},
                                                        {"新发型", "share_baby_activity", 600, 300, 1, 2, 207, 9},
                                                        {"一起去海边", "babyshow_tactic_1", 300, 140, 1, 3, 96, 4},
                                                        {"亲子瑜伽", "babyshow_tactic_3", 300, 140, 1, 4, 51, 0}});
                // Names are matched to entries by position; value() gives an empty name for an
                // entry beyond the fourth.
                const QStringList names{QStringLiteral("王秀英"), QStringLiteral("张静"), QStringLiteral("赵丽"), QStringLiteral("周敏")};
                for (int i = 0; i < ranked.size(); ++i)
                    ranked[i]->setName(names.value(i));
                OLChannelBag::getInstance()->getChannel(OLChannelPara::initWith(20, 2))->addShareList(ranked, true);
                grid->refreshData();
            }
            window.layoutTreeIfNeeded();
            // Only the image is tested here, so a picture that cannot be loaded uses up the whole
            // 5 seconds before the grid is saved.
            oltest::waitUntil([grid] {
                for (UICollectionViewCell* c : grid->collectionView()->visibleCells())
                    if (auto* cell = qobject_cast<HotMyFavoriteCell*>(c); cell && cell->imgViewPhoto()->image().isNull())
                        return false;
                return true;
            }, 5000);
            window.layoutTreeIfNeeded();
            count += save(&window, QStringLiteral("MyBaby_HotMyFavoriteVC"));
        }
        window.setRootViewController(nullptr);
    }

    // The activity and tactics pages.
    for (const auto& [board, scene, name] : {std::tuple{"BabyActivity", "babyActivity", "MyBaby_babyActivity"},
                                             std::tuple{"ChildrenPresentation", "babyActivityTactic", "MyBaby_babyActivityTactic"}}) {
        UINavigationController* nav = stackOn(window);
        // The base type is enough because nothing is read from these pages. They are saved right
        // after the layout, without a wait.
        if (push<UIViewController>(nav, board, scene)) {
            window.layoutTreeIfNeeded();
            count += save(&window, QString::fromLatin1(name));
        }
        window.setRootViewController(nullptr);
    }

    // The invitation list over an address book of the family (one card without a name, one landline).
    ABAddressBook::setSource(std::make_unique<ABScriptedAddressBook>(
        QList<ABPerson>{ABPerson{QStringLiteral("秀英"), QStringLiteral("王"), {QStringLiteral("138-0013-8000")}},
                        ABPerson{QStringLiteral("国强"), QStringLiteral("李"), {QStringLiteral("139 0139 0001")}},
                        ABPerson{QStringLiteral("静"), QStringLiteral("张"), {QStringLiteral("(137) 1234-0002"), QStringLiteral("6552 3344")}},
                        ABPerson{QString(), QString(), {QStringLiteral("13900139000")}}},
        true));
    // Pushed only after the scripted address book is installed, so that the list is read from it
    // and not from the source used before.
    UINavigationController* nav = stackOn(window);
    if (auto* invite = push<BabyShowActivityInviteViewController>(nav, "ChildrenPresentation", "babyActivityInvite")) {
        // Four is the size expected for the address book above. Other cards may need another
        // number here, or the wait runs to its limit.
        oltest::waitUntil([invite] { return invite->sectionListAddressBook().size() == 4; }, 5000);
        window.layoutTreeIfNeeded();
        count += save(&window, QStringLiteral("MyBaby_babyActivityInvite"));
    }
    window.setRootViewController(nullptr);
    // Reset even when the screen could not be made, so that the scripted family does not reach
    // code that runs later.
    ABAddressBook::setSource(nullptr);
    return count;
}
