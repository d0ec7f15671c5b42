/*
 * Renders the family feed in four states from made-up posts and counts the pictures saved.
 * familyFeed builds the shares with their praise and comments, and showPage puts a new page on the
 * window, replaces its list when a feed is given, and lays it out. OLDressFeedPictures then swaps
 * images into the rows that exist, so it has to run after a layout and before each save that shows
 * rows. The answer picture goes on using the page of the full feed, so it must come before the
 * detail page replaces it.
 */
#include "Share/FamilyShareScreenshots.h"

#include "Share/FamilyShare.h"
#include "Share/NSString+OLShare.h"
#include "Share/FamilyCommentCell.h"

#include <QCoreApplication>

// Once the loads of the fixtures' addresses have failed: our drawings in the pictures, the default portraits.
void OLDressFeedPictures(UIView* page)
{
    // Pending events are handled first, so that a load failing now cannot replace the images set
    // below.
    QCoreApplication::processEvents();
    const UIImage portrait = UIImage::imageNamed(QStringLiteral("DefaultPortrait"));
    for (NewShareCell* c : page->findChildren<NewShareCell*>()) {
        // Counts only the image views that accept touches, starting again in each row: the first
        // picture is the garden, the second the kite, and so on in turn. Other subviews are
        // skipped without shifting the turn.
        int i = 0;
        for (UIView* v : c->viewImageContainer->subviews())
            if (auto* picture = qobject_cast<UIImageView*>(v); picture && picture->isUserInteractionEnabled())
                picture->setImage(UIImage::imageNamed(i++ % 2 ? QStringLiteral("chat_photo_kite") : QStringLiteral("chat_photo_garden")));
        c->imgPortrait->setImage(portrait);
    }
    for (FamilyCommentDetailCell* c : page->findChildren<FamilyCommentDetailCell*>())
        c->imgPortrait->setImage(portrait);
}

namespace {

// Milliseconds since the epoch, counted back from the layout's own clock, so ages shown against
// that clock match the fixtures: 1800 is half an hour ago.
qint64 ago(qint64 seconds) { return (OLShareLayout::now().toSecsSinceEpoch() - seconds) * 1000; }

OLCommentPtr comment(const OLSharePtr& s, const QString& userId, const QString& name, const QString& content, qint64 age)
{
    auto c = std::make_shared<OLComment>();
    c->setShare(s);
    // Unique because the caller gives each comment of a share a different user id; the first
    // comment of the first post becomes "701-30021".
    c->setCommentId(s->shareId() + QLatin1Char('-') + userId);
    c->setUserId(userId);
    c->setName(name);
    c->setContent(content);
    c->setCreateAt(ago(age));
    c->setPicUrl(QStringLiteral("gallery:portrait"));
    return c;
}

// The demo user's family feed: the relatives' posts of the last days.
QList<OLSharePtr> familyFeed()
{
    struct Post {
        const char* name;
        const char* text;
        int pictures;
        qint64 age;
        QStringList praise;
        QList<std::pair<const char*, const char*>> comments;
    };
    const QList<Post> posts = {
        {"妈妈", "院子里的月季开了，今年开得特别好:/微笑", 3, 1800, {"爸爸", "小雨"}, {{"爸爸", "明天给你拍几张"}, {"小雨", "好漂亮！周末回去看"}}},
        {"爸爸", "带孙女去植物园，她第一次看到这么多郁金香", 1, 3 * 3600, {"妈妈"}, {{"妈妈", "孩子长高了"}}},
        {"小雨", "国庆全家福，一张都舍不得删", 6, 26 * 3600, {}, {{"爸爸", "这张拍得好"}, {"妈妈", "挂到客厅里"}, {"小雨", "好的"}}},
    };
    QList<OLSharePtr> shares;
    int id = 700;
    for (const Post& p : posts) {
        auto s = std::make_shared<OLShare>();
        // The counter is raised before use, so the posts are 701, 702 and 703, and their authors
        // 300701 to 300703.
        s->setShareId(QString::number(++id));
        s->setObjectId(s->shareId());
        s->setRole(0);
        s->setType(2);
        s->setCategory(2);
        s->setUserId(QStringLiteral("300%1").arg(id));
        s->setName(QString::fromUtf8(p.name));
        s->setContent(QString::fromUtf8(p.text));
        s->setCreateAt(ago(p.age));
        QStringList pictures;
        // Numbering starts at 3: a post with three pictures gets photo3, photo4 and photo5.
        for (int i = 0; i < p.pictures; ++i)
            pictures << QStringLiteral("gallery:photo%1").arg(i + 3);
        s->setPictures(pictures);
        auto praise = std::make_shared<OLPraise>();
        int n = 0;
        for (const QString& name : p.praise) {
            auto u = std::make_shared<OLPraisePusher>();
            u->setUserId(QString::number(30010 + ++n));
            u->setName(name);
            praise->pusherList().append(u);
        }
        praise->setTotal(int(p.praise.size()));
        s->setPraise(praise);
        int k = 0;
        // Every comment of a post has half the post's age, so none is older than its post: the
        // post of 1800 seconds ago has comments of 900 seconds ago.
        for (const auto& [name, text] : p.comments)
            s->commentList().append(comment(s, QString::number(30020 + ++k), QString::fromUtf8(name), QString::fromUtf8(text), p.age / 2));
        s->setCommentCount(int(s->commentList().size()));
        shares << s;
    }
    return shares;
}

// A family feed page on the window, its table showing SHARES (the page's own list when none are given).
FamilyShareViewController* showPage(UIWindow& window, const QList<OLSharePtr>& shares, const OLSharePtr& own = nullptr)
{
    FamilyShareViewController* page = makeFamilyShare();
    // Must precede the window's layout: once the view loads, the page has already chosen between
    // feed and single share.
    page->setShare(own);
    page->setTitle(own ? QStringLiteral("详情") : QStringLiteral("亲友圈"));
    window.setRootViewController(new UINavigationController(page));
    window.makeKeyAndVisible();
    window.layoutTreeIfNeeded();
    if (!own && !shares.isEmpty()) {
        // Loading the view has filled the list from the share manager, so the fixtures are set
        // afterwards. The container is raised by hand because an empty manager list leaves the tip
        // in front.
        page->shareListController()->setShareList(shares);
        page->view()->bringSubviewToFront(page->viewContainer);
    }
    window.layoutTreeIfNeeded();
    QCoreApplication::processEvents();
    OLDressFeedPictures(page->view());
    window.layoutTreeIfNeeded();
    return page;
}

} // namespace

int OLRenderFamilyShareScreenshots(UIWindow& window, const std::function<bool(UIView*, const QString& name)>& save)
{
    int count = 0;
    showPage(window, {});
    // save answers a bool, so a picture that failed adds 0 to the count.
    count += save(&window, QStringLiteral("Share_familyshare_empty"));

    const QList<OLSharePtr> feed = familyFeed();
    FamilyShareViewController* page = showPage(window, feed);
    count += save(&window, QStringLiteral("Share_familyshare_full"));

    // Answering the second post's comment: the bar under the rows, the comment just above it.
    NewShareListViewController* table = page->shareListController();
    table->shareListCellReplay(nullptr, feed.at(1)->commentList().first());
    window.layoutTreeIfNeeded();
    // Dressed a second time, since the layout may have filled rows anew with the fixtures'
    // addresses.
    OLDressFeedPictures(page->view());
    count += save(&window, QStringLiteral("Share_familyshare_answer"));

    // A family share's own page: the post with its praise and comments, the bar open below.
    page = showPage(window, {}, feed.at(2));
    count += save(&window, QStringLiteral("Share_familyshare_detail"));
    window.setRootViewController(nullptr);
    return count;
}
