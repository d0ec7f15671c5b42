/*
 * Puts sample posts into the anonymous feed's screens and passes the window to the save callback,
 * once per picture. anonymousFeed builds the shares, fill hands them to a page's list, and settle
 * lays the page out and gives the posts their pictures; the save comes after that. The screens
 * take turns as the window's root: first the three-page container, then one share's own page, then
 * the user's own list.
 */
#include "Share/AnonymShareScreenshots.h"

#include "Share/AnonymShare.h"
#include "Share/NSString+OLShare.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace {

// Takes seconds and answers milliseconds, counted back from the layout's own clock: at second
// 1000000, ago(600) is 999400000.
qint64 ago(qint64 seconds) { return (OLShareLayout::now().toSecsSinceEpoch() - seconds) * 1000; }

// Anonymous posts of the feed's parents under their aliases, with comments on numbered floors.
QList<OLSharePtr> anonymousFeed(int variant)
{
    struct Post {
        const char* alias;
        const char* text;
        int pictures;
        qint64 age;
        int praise;
        QList<std::pair<const char*, const char*>> comments;
    };
    // VARIANT indexes this array unchecked, so it must be 0, 1 or 2.
    const QList<Post> posts[3] = {
        {{"小鱼儿", "婆婆又来帮忙带娃了，感动又有点压力，大家都怎么相处的？", 0, 600, 12, {{"向日葵", "多夸夸她，老人家也需要被认可"}, {"小鱼儿", "嗯，今晚就试试"}}},
         {"晴天", "孩子第一次自己骑车去学校，在后面偷偷跟了一路", 2, 3600, 30, {{"橘子", "哈哈，我也这么干过"}}},
         {"向日葵", "周末去哪儿遛娃？求推荐上海周边", 0, 7200, 5, {}}},
        {{"橘子", "全职妈妈第三年，终于重新找到工作了！", 1, 5 * 3600, 208, {{"晴天", "恭喜恭喜！"}, {"小鱼儿", "给你点赞"}}},
         {"晴天", "孩子第一次自己骑车去学校，在后面偷偷跟了一路", 2, 3600, 30, {{"橘子", "哈哈，我也这么干过"}}}},
        {{"月亮船", "这个小时谁还醒着？宝宝刚睡着", 0, 300, 3, {{"小鱼儿", "我！在喂奶"}}},
         {"向日葵", "周末去哪儿遛娃？求推荐上海周边", 0, 1200, 5, {}}},
    };
    QList<OLSharePtr> shares;
    // Ten numbers for each variant keep the ids apart: variant 1 starts at 910 and its first share
    // is 911. More than ten posts in a variant would run into the next one's.
    int id = 900 + variant * 10;
    for (const Post& p : posts[variant]) {
        auto s = std::make_shared<OLShare>();
        s->setShareId(QString::number(++id));
        s->setObjectId(s->shareId());
        s->setRole(7);
        s->setType(p.pictures ? 2 : 1);
        s->setCategory(7);
        s->setUserId(QStringLiteral("301%1").arg(id));
        s->setAlias(QString::fromUtf8(p.alias));
        s->setBUseAliasName(true); // posted under the alias: the bar reads "来自:" and the alias
        // Derived from the praise so that there are always more readers than praises: 12 praises
        // give 43 visits.
        s->setVisits(int(p.praise * 3 + 7));
        s->setContent(QString::fromUtf8(p.text));
        s->setCreateAt(ago(p.age));
        QStringList pictures;
        for (int i = 0; i < p.pictures; ++i)
            pictures << QStringLiteral("gallery:photo%1").arg(i + 1);
        s->setPictures(pictures);
        auto praise = std::make_shared<OLPraise>();
        praise->setTotal(p.praise);
        s->setPraise(praise);
        int floor = 0;
        for (const auto& [alias, text] : p.comments) {
            auto c = std::make_shared<OLComment>();
            c->setShare(s);
            // The floor number is part of the id, so the second comment of share 901 is "901-2";
            // the same number gives its row and its user id.
            c->setCommentId(s->shareId() + QLatin1Char('-') + QString::number(++floor));
            c->setUserId(QStringLiteral("302%1").arg(floor));
            c->setAlias(QString::fromUtf8(alias));
            c->setName(QString::fromUtf8(alias));
            c->setRows(QString::number(floor));
            c->setContent(QString::fromUtf8(text));
            // Half the post's age puts a comment between the post and now: a post 600 seconds old
            // has comments 300 seconds old.
            c->setCreateAt(ago(p.age / 2));
            s->commentList().append(c);
        }
        // Taken from the finished list, so the number shown agrees with the comments.
        s->setCommentCount(int(s->commentList().size()));
        shares << s;
    }
    return shares;
}

// Gives the pictures in each cell bundled images in turn, garden first and then kite. Only image
// views that take touches count, and the turn starts afresh in each cell.
void dressPictures(UIView* page)
{
    QCoreApplication::processEvents();
    for (NewShareCell* c : page->findChildren<NewShareCell*>()) {
        int i = 0;
        for (UIView* v : c->viewImageContainer->subviews())
            if (auto* picture = qobject_cast<UIImageView*>(v); picture && picture->isUserInteractionEnabled())
                picture->setImage(UIImage::imageNamed(i++ % 2 ? QStringLiteral("chat_photo_kite") : QStringLiteral("chat_photo_garden")));
    }
}

// The first layout and event round come before the pictures are dressed, so that the cells are
// there to be found; the second layout takes in the new images.
void settle(UIWindow& window, UIView* page)
{
    window.layoutTreeIfNeeded();
    QCoreApplication::processEvents();
    dressPictures(page);
    window.layoutTreeIfNeeded();
}

void fill(AnonymShareViewController* page, const QList<OLSharePtr>& shares)
{
    // Called for its effect: it loads the view, before the list controller and containers are
    // used.
    page->view();
    page->shareListController()->setShareList(shares);
    page->view()->bringSubviewToFront(page->viewContainer);
    // Raised last, so the bottom bar lies above the container.
    page->view()->bringSubviewToFront(page->viewBottom);
}

} // namespace

void OLFillAnonymScreenshotPages(UIWindow& window, AnonymFilterShareViewController* pages)
{
    // The container has no pages until its view is loaded; before that, nothing is filled.
    if (!pages || !pages->anonymNewController())
        return;
    fill(pages->anonymNewController(), anonymousFeed(0));
    settle(window, pages->view());
}

int OLRenderAnonymShareScreenshots(UIWindow& window, const std::function<bool(UIView*, const QString& name)>& save)
{
    int count = 0;
    // The three pages under their bar, each page on its own posts.
    AnonymFilterShareViewController* pages = makeAnonymFilterShare();
    pages->setTitle(QStringLiteral("匿名圈"));
    window.setRootViewController(new UINavigationController(pages));
    window.makeKeyAndVisible();
    window.layoutTreeIfNeeded();
    pages->view(); // the pages are made with the view
    AnonymShareViewController* each[3] = {pages->anonymNewController(), pages->anonymHotController(), pages->anonymRandomController()};
    const char* names[3] = {"Share_anonymFilterShareList_new", "Share_anonymFilterShareList_hot", "Share_anonymFilterShareList_random"};
    // Same order as each and names, since one index picks the page, the channel and the file name.
    const int channels[3] = {0, 2, 3};
    for (int i = 0; i < 3; ++i) {
        fill(each[i], anonymousFeed(i));
        pages->showSharePage(channels[i]);
        settle(window, pages->view());
        // A true answer adds one, so a picture that could not be saved is not counted.
        count += save(&window, QString::fromLatin1(names[i]));
    }

    // An anonymous share's own page: the comments on their floors, the alias strip and check buttons over the bar.
    const QList<OLSharePtr> feed = anonymousFeed(0);
    AnonymShareViewController* page = makeAnonymShare(0);
    // Set before the page becomes the window's root and its view is loaded.
    page->setShare(feed.first());
    page->setTitle(QStringLiteral("详情"));
    window.setRootViewController(new UINavigationController(page));
    window.makeKeyAndVisible();
    settle(window, page->view());
    // The service does not hold the fixture's post and answers that it is deleted: once that answer is in, the
    // page is shown as it is for a post that exists, the strip over the open bar.
    QEventLoop wait;
    // Runs the event loop for 400 milliseconds, so the service's answer can arrive before the
    // state below is set; an earlier change would be overwritten by it.
    QTimer::singleShot(400, &wait, &QEventLoop::quit);
    wait.exec();
    page->share()->setDeleted(false);
    page->viewInputTop->setHidden(false);
    page->shareListController()->setInitInputView(true);
    // Comes after the changes above, so that the list is built from the restored share.
    page->refreshShareList();
    settle(window, page->view());
    page->btnAllowAddFriendClicked();
    settle(window, page->view());
    count += save(&window, QStringLiteral("Share_anonymshare_detail"));

    // The own list: the user's own posts, the wide publish button at the foot.
    AnonymShareViewController* mine = makeAnonymShare(0);
    // Set before the view loads, like the share above.
    mine->setShareUserID(QStringLiteral("30001"));
    mine->setTitle(QStringLiteral("我的匿名圈"));
    window.setRootViewController(new UINavigationController(mine));
    window.makeKeyAndVisible();
    window.layoutTreeIfNeeded();
    fill(mine, anonymousFeed(1));
    settle(window, mine->view());
    count += save(&window, QStringLiteral("Share_anonymshare_mine"));
    // Takes the last screen off the window, so the caller gets it back without a root.
    window.setRootViewController(nullptr);
    return count;
}
