#pragma once
// What the contest tests that start on the home screen share: a signed-in user, the contest fixture and its banners
// seeded on devserver, and the road a person takes to the baby-show grids: 动态 on the home screen, the found tab,
// its "宝宝秀" row.
#include "main_fixture.h"
#include "ui_driving.h"

#include "BabyShow/Contest/BabyShowVC.h"
#include "Base/OLFactory.h"
#include "Manager/Model/OLAccount.h"
#include "Manager/OLAccountManager.h"
#include "Share/ShareFoundViewController.h"
#include "Share/ShareViewController.h"

namespace contesttest {

class ContestHomeFixture : public maintest::MainScreenFixture {
protected:
    static QString myId() { return OLFactory::GetInstance()->accountManager()->account()->userId(); }
    QJsonObject seedContest()
    {
        const QJsonObject seeded = h.server()->postJson(QStringLiteral("/test/fixtures/contest"), QJsonObject{{"userId", myId()}});
        h.server()->postJson(QStringLiteral("/test/banners"), QJsonObject{{"headpic", seeded.value("headpic")}});
        return seeded;
    }
    // 动态, the found tab, the "宝宝秀" row: the contest screen pushed on the home stack.
    BabyShowVC* babyShowFromHome(FYMainViewController* home)
    {
        auto* share = qobject_cast<ShareViewController*>(home->shareListController());
        EXPECT_TRUE(share);
        if (!share)
            return nullptr;
        uitest::tap(home->btnBuddyList());
        uitest::tap(home->btnShare());
        uitest::tap(share->btnBabyShow());
        auto* found = qobject_cast<ShareFoundViewController*>(share->shareFoundController());
        EXPECT_TRUE(found);
        if (!found)
            return nullptr;
        UITableViewCell* row = nullptr;
        for (NSInteger r = 0; r < found->tableView()->numberOfRowsInSection(0); ++r)
            if (UITableViewCell* cell = found->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(r, 0));
                cell && cell->tag() == ShareFoundViewController::kTagBabyShow)
                row = cell;
        EXPECT_TRUE(row);
        if (!row)
            return nullptr;
        EXPECT_EQ(row->textLabel()->text(), "宝宝秀");
        uitest::tap(row);
        auto* show = waitForPushed<BabyShowVC>();
        EXPECT_TRUE(show) << (stack() && stack()->topViewController() ? stack()->topViewController()->metaObject()->className() : "no stack");
        return show;
    }
    PresentationCellView* cellAt(PhotoListVC* list, int row)
    {
        const NSIndexPath index = NSIndexPath::indexPathForItem(row, 0);
        list->collectionView()->scrollToItemAtIndexPath(index, UICollectionViewScrollPositionCenteredVertically, false);
        window->layoutTreeIfNeeded();
        return qobject_cast<PresentationCellView*>(list->collectionView()->cellForItemAtIndexPath(index));
    }
};

} // namespace contesttest
