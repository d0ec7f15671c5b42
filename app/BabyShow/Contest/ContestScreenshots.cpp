/*
 * Renders the contest screens with made-up entries and hands each finished picture to the caller's
 * save function. The channels and banners are filled first, so the screens find their data as they
 * load. Each screen is then pushed onto one navigation stack, given time to settle, saved in its
 * different states and popped again. The entries are computed from their index alone, so repeated
 * runs show the same content.
 */
#include "ContestScreenshots.h"

#include "BabyShowVC.h"
#include "ChildrenPresentationVC.h"
#include "HotMomTabVController.h"

#include "Base/OLFactory.h"
#include "Base/OLList.h"
#include "Helper/OLPersistentHelper.h"
#include "Manager/Model/OLChannel.h"
#include "Manager/Model/OLHeadAD.h"
#include "Manager/OLWidgetManager.h"
#include "PictureCacheScreenshots.h"

#include <QCoreApplication>

namespace {

// People and entries of devserver/fixtures/contest/contest.json, their pictures our drawings at the entries' sizes.
const char* const kPeople[] = {"林晓燕", "陈美玲", "王丽娟", "赵雪", "孙晓梅", "周婷", "吴芳", "郑佳", "刘建国", "黄磊", "何静", "马丽"};
// Portrait, landscape and square sizes are mixed so that the grids show entries of different
// proportions.
const struct {
    int width, height;
} kSizes[] = {{300, 400}, {400, 300}, {320, 320}, {240, 480}, {500, 250}, {360, 480}, {480, 360}, {250, 250}};

QList<OLSharePtr> entries(int role, int count, bool byVotes)
{
    QList<OLSharePtr> out;
    for (int i = 0; i < count; ++i) {
        auto s = std::make_shared<OLShare>();
        // The role shifts the numbers so that the two kinds of entries don't share ids: role 4
        // starts at 8000500, role 20 at 8002100. Lists of the same role do repeat the same ids.
        s->setShareId(QString::number(8000100 + role * 100 + i));
        s->setObjectId(QString::number(908000100 + role * 100 + i));
        s->setUserId(QString::number(20001 + i % 12));
        // Role 20 steps through the names by five, which gives another order without early
        // repeats, as 5 and 12 share no factor: 0, 5, 10, 3 and so on.
        s->setName(QString::fromUtf8(kPeople[(i * (role == 20 ? 5 : 1)) % 12]));
        s->setRole(role);
        s->setStatus(1);
        // Steps of three visit all eight sizes before one repeats. For role 4 the sequence starts
        // with 4, 7, 2.
        const auto size = kSizes[(i * 3 + role) % 8];
        // One entry whose picture is gone, one without a size.
        if (i == 5)
            s->setPictures({QStringLiteral("http://127.0.0.1:1/fixtures/contest/gone.png")});
        else
            s->setPictures({OLServedScreenshotPicture(i % 2 ? QStringLiteral("chat_photo_kite") : QStringLiteral("chat_photo_garden"),
                                                      CGSize(size.width, size.height))});
        // The picture keeps its real size here; only the stated size is missing, so the grid has
        // to cope without it.
        s->setHorizontalPixel(i == 3 ? -1 : size.width);
        s->setVerticalPixel(i == 3 ? -1 : size.height);
        s->setPortrait(OLServedScreenshotPicture(QStringLiteral("default_portrait"), CGSize(60, 60)));
        auto praise = std::make_shared<OLPraise>();
        praise->setObjectId(s->objectId());
        // By votes the totals fall steadily, 380, 367, 354, down to 237 for the twelfth entry.
        // Otherwise they jump about: 11, 48, 85, 122, 159, 6.
        praise->setTotal(byVotes ? 380 - i * 13 : (i * 37 + 11) % 190);
        praise->setUserCount(i % 4);
        s->setPraise(praise);
        s->setFlowerCount((i * 7) % 13);
        out << s;
    }
    return out;
}

// Replaces the lists outright, so it can also restore them after the empty state has been shown.
// Channels 2 and 4 and the role 20 list are in order of votes; 0 and 3 are not.
void fillChannels()
{
    OLChannelBag* bag = OLChannelBag::getInstance();
    bag->getChannel(OLChannelPara::initWithBaby(0))->setShareList(entries(4, 12, false));
    bag->getChannel(OLChannelPara::initWithBaby(2))->setShareList(entries(4, 12, true));
    bag->getChannel(OLChannelPara::initWithBaby(3))->setShareList(entries(4, 12, false));
    bag->getChannel(OLChannelPara::initWithBaby(4))->setShareList(entries(4, 12, true));
    bag->getChannel(OLChannelPara::initWith(20, 5))->setShareList(entries(20, 10, true));
}

// The baby-show banners: our drawings as the service's pictures.
bool installBanners()
{
    OLWidgetManager* widgets = OLFactory::GetInstance()->widgetManager();
    if (!widgets)
        return false;
    QList<OLHeadADPtr> banners;
    for (const QString& drawing : {QStringLiteral("chat_photo_kite"), QStringLiteral("chat_photo_garden")}) {
        auto ad = std::make_shared<OLHeadAD>();
        ad->setPic(OLServedScreenshotPicture(drawing, CGSize(640, 230)));
        ad->setRole(4);
        ad->setAction(QStringLiteral(R"({"action":"showChildrenPresentation:"})"));
        banners << ad;
    }
    // The banners reach the manager through the saved list file, so loading is tried only when
    // saving succeeded.
    return OLSaveRecordListFile(banners, OLPersistentHelper::headADListPath()) && widgets->loadHeadAD();
}

UIViewController* contestScene(const char* board, const char* identifier)
{
    return UIStoryboard::storyboardWithName(QString::fromLatin1(board))->instantiateViewControllerWithIdentifier(QString::fromLatin1(identifier));
}

// Lets the pictures and the banner arrive.
void settle(UIWindow& window)
{
    // Handling events and laying out alternate because an arriving picture can change the layout.
    // The number of rounds is fixed; nothing here checks that everything has arrived.
    for (int i = 0; i < 40; ++i) {
        QCoreApplication::processEvents();
        window.layoutTreeIfNeeded();
    }
}

} // namespace

int OLRenderContestScreenshots(UIWindow& window, const std::function<bool(UIView*, const QString& name)>& save)
{
    // Done before any screen is created, so that the lists have entries when they first load.
    fillChannels();
    installBanners();
    int count = 0;
    // An empty root stays at the bottom of the stack, so each screen can be pushed above it and
    // popped after its pictures.
    auto* root = new UIViewController;
    auto* nav = new UINavigationController(root);
    window.setRootViewController(nav);
    window.makeKeyAndVisible();

    // When the scene is missing or of another type the cast gives null, and this group is skipped
    // without adding to the count.
    if (auto* show = qobject_cast<BabyShowVC*>(contestScene("ChildrenPresentation", "BabyShowVC"))) {
        nav->pushViewController(show, false);
        settle(window);
        const char* const pages[] = {"newest", "hot", "random", "ranking"};
        for (int i = 0; i < 4; ++i) {
            // Calls the tab's own handler, so colours, pager position and reloads change as they
            // do on a tap.
            show->btnFilterTypePressed(show->buttonList().at(i));
            settle(window);
            // save returns a bool, so count rises by one for a saved picture and stays the same
            // for a failed one.
            count += save(&window, QStringLiteral("Contest_BabyShow_%1").arg(QLatin1String(pages[i])));
        }
        // A contest without entries yet: the newest grid, its channel emptied after the service's answer, shows
        // its tip under the banner.
        if (PhotoListVC* newest = show->photoListVCNew()) {
            // The loop above ended on the ranking page, so the pager first has to go back to the
            // newest one.
            show->btnFilterTypePressed(show->buttonList().at(0));
            OLChannelBag::getInstance()->getChannel(OLChannelPara::initWithBaby(0))->setShareList({});
            newest->refreshShareList();
            settle(window);
            count += save(&window, QStringLiteral("Contest_BabyShow_empty"));
            // The children screen below reads channel 0 as well, so the entries are put back.
            fillChannels();
        }
        auto* filter = qobject_cast<BabyShowFilterVC*>(contestScene("ChildrenPresentation", "BabyShowFilterVC"));
        if (filter) {
            // Must come before the first use of filter->view(), because the panel reads its
            // default while loading.
            filter->setDefaultIndex(1);
            filter->view()->setFrame(window.bounds());
            show->addChildViewController(filter);
            // Added to the window rather than to the contest's view, so the panel lies over the
            // navigation bar too.
            window.addSubview(filter->view());
            settle(window);
            count += save(&window, QStringLiteral("Contest_BabyShowFilter"));
            filter->view()->removeFromSuperview();
        }
        nav->popViewControllerAnimated(false);
    }
    if (auto* children = qobject_cast<ChildrenPresentationVC*>(contestScene("ChildrenPresentation", "BabyActivityHome"))) {
        nav->pushViewController(children, false);
        settle(window);
        count += save(&window, QStringLiteral("Contest_Children_banner"));
        UICollectionView* grid = children->newVC()->collectionView();
        grid->setContentOffset(CGPoint(0, 120));
        // Without this the picture could catch the banner halfway through its slide. The setting
        // stays on for the screens rendered after it.
        UIView::setAnimationsCompleteImmediately(true);
        // Reports a move from the resting offset, minus the banner's height, to 120. That is a
        // rise ending at or above 0, which is the condition for the banner to slide up.
        children->contentOffsetChanged(-children->viewActivity()->frame().height(), 120);
        settle(window);
        count += save(&window, QStringLiteral("Contest_Children_slidUp"));
        nav->popViewControllerAnimated(false);
    }
    if (auto* tab = qobject_cast<HotMomTabVController*>(contestScene("HotMomShow", "HotMomTab"))) {
        nav->pushViewController(tab, false);
        settle(window);
        const char* const pages[] = {"own", "favourites", "flowers"};
        for (int i = 0; i < 3; ++i) {
            // The tab strip and the screen are told of the new index by separate calls, so that
            // both show the same page.
            tab->tabView()->selectedWithIndex(i);
            tab->onSelectIndexChanged(i);
            settle(window);
            count += save(&window, QStringLiteral("Contest_HotMomTab_%1").arg(QLatin1String(pages[i])));
        }
        nav->popViewControllerAnimated(false);
    }
    // The window belongs to the caller and is given back without these screens.
    window.setRootViewController(nullptr);
    return count;
}
