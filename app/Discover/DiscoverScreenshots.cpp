#include "DiscoverScreenshots.h"

#include "DiscoverViewController.h"

#include "ServiceScreenshots.h"
#include "Manager/OLDiscoverManager.h"

#include <QCoreApplication>

namespace {

// A full first page held in memory; refreshes are refused (the page is not fetched again anyway).
class FixedPeople : public QObject, public OLDiscoverManagerDelegate {
public:
    FixedPeople()
    {
        const QStringList women = {"王秀英", "张丽娟", "陈晓燕", "赵雅琴", "周美玲", "徐婷婷", "胡佳怡", "高欣悦", "何淑芬"};
        const QStringList men = {"李建国", "刘志强", "杨伟", "黄浩然", "吴子轩", "孙俊杰", "朱国平", "林宇航", "郭明辉"};
        for (int i = 0; i < 36; ++i) {
            auto b = std::make_shared<OLBuddy>();
            const bool woman = i % 2 == 0;
            b->setFriendId(QString::number(20001 + i));
            b->setName((woman ? women : men).at((i / 2) % 9));
            b->setGender(woman ? 0 : 1);
            b->setAge(19 + (i * 7) % 50);
            list.append(b);
        }
    }
    void initialize() override {}
    void reset() override {}
    QList<OLBuddyPtr>& getDiscoverList() override { return list; }
    bool AsyncRefreshList(int, int, int, int, OLAsyncCallback, OLError*) override { return false; }
    QList<OLBuddyPtr> list;
};

} // namespace

bool OLShowDiscoverScene(UIViewController* made, UIWindow& window)
{
    auto* page = qobject_cast<DiscoverViewController*>(made);
    if (!page)
        return false;
    static FixedPeople fixed;
    page->setDiscoverManager(&fixed);
    page->setTitle(QStringLiteral("发现"));
    window.setRootViewController(new UINavigationController(page));
    window.makeKeyAndVisible();
    // Shown as the signed-in page is: without the network tip (the run over every scene signs nobody in).
    QCoreApplication::processEvents(); // the page's second half of set-up
    if (page->lbNetTip())
        page->lbNetTip()->setHidden(true);
    return true;
}

int OLRenderDiscoverScreenshots(UIWindow& window, const std::function<bool(UIView*, const QString& name)>& save,
                                OLDiscoverManagerDelegate* people)
{
    FixedPeople fixed;
    OLDiscoverManagerDelegate* source = people ? people : &fixed;
    auto* page = new DiscoverViewController;
    page->setDiscoverManager(source);
    auto* nav = new UINavigationController(page);
    window.setRootViewController(nav);
    page->setTitle(QStringLiteral("发现"));
    QCoreApplication::processEvents(); // the page's second half of set-up
    // A fetched page: the first 36 people.
    if (people)
        OLScreenshotSpinUntil([source] { return source->getDiscoverList().size() >= 36; }, 20000);
    int count = 0;
    // The shots show the signed-in page: no network tip.
    if (page->lbNetTip())
        page->lbNetTip()->setHidden(true);
    count += save(&window, QStringLiteral("Discover_list"));
    page->filterBtnPoped();
    page->onFilterChanged(page->btnDisplayImgs());
    page->onFilterChanged(page->btnGenFemale());
    count += save(&window, QStringLiteral("Discover_filterPanel"));
    page->filterBtnPoped(); // closed unapplied
    page->onFilterChanged(page->btnDisplayImgs());
    page->filterBtnOkClicked();
    // An item tapped, its profile shown and left: the item keeps its mask.
    page->collectionViewDidSelectItemAtIndexPath(page->imgsView(), NSIndexPath(0, 4));
    nav->popViewControllerAnimated(false);
    count += save(&window, QStringLiteral("Discover_grid"));
    window.setRootViewController(nullptr);
    delete nav;
    return count;
}
