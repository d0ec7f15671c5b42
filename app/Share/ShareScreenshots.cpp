#include "Share/ShareScreenshots.h"

#include "Share/AnnouncementShareCell.h"
#include "Share/CommentListCell.h"
#include "Share/FamilyCommentCell.h"
#include "Share/ForwardShareCell.h"
#include "Share/NSString+OLShare.h"
#include "Share/NewShareCell.h"
#include "Share/OLComment+UI.h"
#include "Share/OLShare+NewUI.h"
#include "Share/ShareStyle.h"
#include "Share/SortCommentCell.h"

#include <QCoreApplication>
#include <QDateTime>

namespace {

const QString kOwnId = QStringLiteral("30001"); // the demo user

qint64 ago(qint64 seconds) { return (OLShareLayout::now().toSecsSinceEpoch() - seconds) * 1000; }

// Pictures of the fixtures: our drawings, put in place of the loaded ones ("failed" stays the failed tile).
QStringList photos(int n)
{
    QStringList list;
    for (int i = 0; i < n; ++i)
        list << (i == 2 ? QStringLiteral("gallery:failed") : QStringLiteral("gallery:photo%1").arg(i));
    return list;
}

void showPhotos(UIView* container)
{
    int i = 0;
    for (UIView* v : container->subviews()) {
        auto* picture = qobject_cast<UIImageView*>(v);
        if (!picture || !picture->isUserInteractionEnabled()) // the play disc and the badges stay
            continue;
        if (i++ != 2)
            picture->setImage(UIImage::imageNamed(i % 2 ? QStringLiteral("chat_photo_garden") : QStringLiteral("chat_photo_kite")));
    }
}

// Once the loads of the fixtures' addresses have failed: our drawings in the pictures, the default portraits.
void dressPictures(UIView* page)
{
    QCoreApplication::processEvents();
    for (NewShareCell* c : page->findChildren<NewShareCell*>()) {
        showPhotos(c->viewImageContainer);
        c->imgPortrait->setImage(UIImage::imageNamed(QStringLiteral("DefaultPortrait")));
    }
    for (AnnouncementShareCell* c : page->findChildren<AnnouncementShareCell*>())
        c->imgviewPicture->setImage(UIImage::imageNamed(QStringLiteral("chat_photo_garden")));
    for (ForwardShareCell* c : page->findChildren<ForwardShareCell*>())
        if (c->share() && c->share()->forwardShare() && !c->share()->forwardShare()->pictures().isEmpty())
            c->imgForwardPic->setImage(UIImage::imageNamed(QStringLiteral("chat_photo_kite")));
    for (FamilyCommentDetailCell* c : page->findChildren<FamilyCommentDetailCell*>())
        c->imgPortrait->setImage(UIImage::imageNamed(QStringLiteral("DefaultPortrait")));
    for (CommentListCell* c : page->findChildren<CommentListCell*>())
        if (!c->btnName->isHidden())
            c->imgPortrait->setImage(UIImage::imageNamed(QStringLiteral("DefaultPortrait")));
    for (RealtimeCommentCell* c : page->findChildren<RealtimeCommentCell*>()) {
        c->imgPortrait->setImage(UIImage::imageNamed(QStringLiteral("DefaultPortrait")));
        if (c->realtimeComment() && !c->realtimeComment()->sharePicture.isEmpty())
            c->imgPreview->setImage(UIImage::imageNamed(QStringLiteral("chat_photo_garden")));
    }
}

OLSharePtr share(int role, int type, const QString& content, qint64 age, const QString& name = QStringLiteral("张建国"))
{
    static int id = 500;
    auto s = std::make_shared<OLShare>();
    s->setShareId(QString::number(++id));
    s->setRole(role);
    s->setType(type);
    s->setCategory(role == 7 ? 7 : 2);
    s->setUserId(QStringLiteral("30%1").arg(id));
    s->setName(name);
    s->setContent(content);
    s->setCreateAt(ago(age));
    return s;
}

OLPraisePtr praise(const QStringList& names)
{
    auto p = std::make_shared<OLPraise>();
    int n = 0;
    for (const QString& name : names) {
        auto u = std::make_shared<OLPraisePusher>();
        u->setUserId(QString::number(30010 + ++n));
        u->setName(name);
        p->pusherList().append(u);
    }
    p->setTotal(int(names.size()));
    return p;
}

OLCommentPtr comment(const OLSharePtr& s, const QString& userId, const QString& name, const QString& content, qint64 age,
                     const QString& toUserId = {}, const QString& toName = {})
{
    auto c = std::make_shared<OLComment>();
    c->setShare(s);
    c->setUserId(userId);
    c->setName(name);
    c->setContent(content);
    c->setCreateAt(ago(age));
    c->setToUserId(toUserId);
    c->setToName(toName);
    c->setPicUrl(QStringLiteral("gallery:portrait"));
    return c;
}

struct Row {
    CGFloat height;
    std::function<UIView*(CGFloat width)> make;
};

template <class Cell>
Cell* cell(Cell* c, CGFloat width, CGFloat height)
{
    c->setFrame(CGRectMake(0, 0, width, height));
    c->setOwnUserId(kOwnId);
    return c;
}

Row shareRow(const OLSharePtr& s, bool detail = false)
{
    const CGFloat h = OLShareNewUI::rowHeight(*s, detail);
    return {h, [s, h, detail](CGFloat w) -> UIView* {
                if (s->type() == 19) {
                    auto* c = cell(new AnnouncementShareCell, w, h);
                    c->setShowShareBackground(true);
                    c->setShare(s);
                    return c;
                }
                if (s->type() == 40 || s->type() == 41) {
                    auto* c = cell(new ForwardShareCell, w, h);
                    c->setShare(s);
                    return c;
                }
                auto* c = cell(new NewShareCell, w, h);
                c->setShowShareDetail(detail);
                c->setShare(s);
                return c;
            }};
}

// The rows of the gallery, in the order they are shown.
QList<Row> galleryRows()
{
    QList<Row> rows;
    auto text = share(0, 1, QStringLiteral("周末带孙女去植物园，她第一次看到这么多郁金香，一直喊“奶奶快看”:/微笑"), 40 * 60);
    text->setPraise(praise({QStringLiteral("李娜"), QStringLiteral("老爸"), QStringLiteral("王芳")}));
    text->setCommentCount(2);
    auto first = comment(text, kOwnId, QStringLiteral("李娜"), QStringLiteral("郁金香开得真好，下次一起去"), 30 * 60);
    auto second = comment(text, QStringLiteral("30011"), QStringLiteral("老爸"), QStringLiteral("好的，周六上午"), 20 * 60,
                          kOwnId, QStringLiteral("李娜"));
    text->commentList() = {first, second};
    rows << shareRow(text);
    for (const OLCommentPtr& c : {first, second})
        rows << Row{OLCommentNewUI::NewListCommentContentHeight(*c) + 4, [c](CGFloat w) -> UIView* {
                        auto* cellView = cell(new FamilyCommentCell, w, OLCommentNewUI::NewListCommentContentHeight(*c) + 4);
                        cellView->setComment(c);
                        return cellView;
                    }};

    auto one = share(0, 2, QStringLiteral("院子里的月季开了"), 3 * 3600);
    one->setPictures(photos(1));
    one->setHorizontalPixel(400);
    one->setVerticalPixel(300);
    rows << shareRow(one);
    auto grid = share(0, 2, QStringLiteral("国庆全家福，一张都舍不得删"), 26 * 3600, QStringLiteral("王芳"));
    grid->setPictures(photos(4));
    rows << shareRow(grid);
    auto nine = share(0, 2, QString(), 3 * 86400, QStringLiteral("李娜"));
    nine->setPictures(photos(9));
    rows << shareRow(nine);
    auto video = share(0, 3, QStringLiteral("宝宝会走路了！"), 9 * 86400, QStringLiteral("老爸"));
    video->setPictures(photos(1));
    video->setHorizontalPixel(640);
    video->setVerticalPixel(480);
    rows << shareRow(video);
    auto contestForward = share(0, 2, QStringLiteral("给我家宝贝投一票吧"), 40 * 86400, QStringLiteral("王芳"));
    contestForward->setPictures(photos(1));
    contestForward->setForwardShare(share(20, 2, QStringLiteral("辣妈大赛"), 41 * 86400));
    rows << shareRow(contestForward);
    auto baby = share(4, 2, QStringLiteral("我家小宝三岁啦"), 2 * 86400, QStringLiteral("陈志强"));
    baby->setPictures(photos(1));
    baby->setRank(12);
    baby->setUpCount(328);
    rows << shareRow(baby);
    auto hotMom = share(20, 2, QStringLiteral("产后半年，重新穿上了喜欢的裙子"), 5 * 86400, QStringLiteral("周红"));
    hotMom->setPictures(photos(1));
    hotMom->setFlowerCount(56);
    rows << shareRow(hotMom);

    auto topic = share(7, 1, QStringLiteral("孩子晚上总不肯睡，大家有什么好办法？"), 15 * 60);
    topic->setSpec(QStringLiteral("育儿"));
    topic->setAlias(QStringLiteral("小雨妈妈"));
    topic->setBUseAliasName(true);
    topic->setCommentCount(3);
    topic->setVisits(128);
    rows << shareRow(topic);
    auto reply = comment(topic, QStringLiteral("30041"), QString(), QStringLiteral("睡前讲个故事，关灯后放点轻音乐"), 10 * 60);
    reply->setRows(QStringLiteral("1"));
    auto author = comment(topic, topic->userId(), QString(), QStringLiteral("谢谢，今晚试试"), 5 * 60, QStringLiteral("30041"));
    author->setRows(QStringLiteral("2"));
    author->setToRows(QStringLiteral("1"));
    auto alias = comment(topic, QStringLiteral("30042"), QString(), QStringLiteral("我家也这样，13812345678 是我们社区的育儿热线"), 60);
    alias->setRows(QStringLiteral("3"));
    alias->setAliasName(QStringLiteral("豆豆爸"));
    alias->setBUseAliasName(true);
    topic->commentList() = {reply, author, alias};
    for (const OLCommentPtr& c : {reply, author, alias})
        rows << Row{OLCommentNewAnony::NewAnonyContentHeight(*c), [c](CGFloat w) -> UIView* {
                        auto* cellView = cell(new AnonymCommentCell, w, OLCommentNewAnony::NewAnonyContentHeight(*c));
                        cellView->setComment(c);
                        return cellView;
                    }};
    auto removed = share(7, 1, QStringLiteral("这条内容被多人举报"), 2 * 86400);
    removed->setStatus(4);
    rows << shareRow(removed);

    auto notice = share(7, 19, QString(), 3600);
    auto a = std::make_shared<OLAnnouncement>();
    a->setTitle(QStringLiteral("本周话题：带娃出游"));
    a->setContent(QStringLiteral("{city}的爸爸妈妈们，说说你们最喜欢的亲子去处"));
    a->setPicUrl(QStringLiteral("gallery:photo0"));
    a->setGotoTitle(QStringLiteral("去看看"));
    notice->setAnnouncement(a);
    notice->setCommentCount(24);
    notice->setVisits(1024);
    rows << shareRow(notice);
    for (int type : {40, 41}) {
        auto forward = share(type == 40 ? 7 : 0, type, QStringLiteral("说得太对了，转给大家看看"), 6 * 3600, QStringLiteral("刘洋"));
        auto inner = share(type == 40 ? 7 : 20, 2, type == 40 ? QStringLiteral("#育儿#孩子挑食怎么办？") : QStringLiteral("辣妈大赛：我的产后恢复"),
                           86400);
        if (type == 41)
            inner->setPictures(photos(1));
        forward->setForwardShare(inner);
        rows << shareRow(forward);
    }
    rows << shareRow(share(0, -1, QString(), 0)); // a kind this version does not know: an empty row

    // The detail page: the share with its praise line, the order switch, the detail comments.
    auto detail = share(20, 2, QStringLiteral("谢谢大家送的花"), 2 * 3600, QStringLiteral("周红"));
    detail->setUserId(kOwnId);
    detail->setPictures(photos(1));
    detail->setPraise(praise({QStringLiteral("李娜"), QStringLiteral("高建国")}));
    detail->setFlowerCount(12);
    auto d1 = comment(detail, QStringLiteral("30021"), QStringLiteral("李娜"), QStringLiteral("真漂亮，加油！"), 600);
    auto d2 = comment(detail, QStringLiteral("30022"), QStringLiteral("高建国"), QStringLiteral("已投票"), 300, kOwnId, QStringLiteral("周红"));
    detail->commentList() = {d1, d2};
    rows << shareRow(detail, true);
    rows << Row{ShareStyle::kSortRowHeight, [detail](CGFloat w) -> UIView* {
                    auto* c = cell(new SortCommentCell, w, ShareStyle::kSortRowHeight);
                    c->setShare(detail);
                    return c;
                }};
    for (const OLCommentPtr& c : {d1, d2})
        rows << Row{OLCommentNewDetail::NewDetailCommentContentHeight(*c) + 10, [c](CGFloat w) -> UIView* {
                        auto* cellView = cell(new FamilyCommentDetailCell, w, OLCommentNewDetail::NewDetailCommentContentHeight(*c) + 10);
                        cellView->setComment(c);
                        return cellView;
                    }};

    // The older list's comment rows in their four looks.
    struct Look {
        OLSharePtr share;
        bool detail;
    };
    for (const Look& look : {Look{text, false}, Look{text, true}, Look{topic, false}, Look{topic, true}})
        for (const OLCommentPtr& c : look.share == text ? QList<OLCommentPtr>{first, second} : QList<OLCommentPtr>{reply, alias}) {
            const CGFloat h = CommentListCell::heightOf(*c, look.detail);
            rows << Row{h, [c, h, look](CGFloat w) -> UIView* {
                            auto* cellView = new CommentListCell;
                            cellView->setFrame(CGRectMake(0, 0, w, h));
                            cellView->setShowShareDetail(look.detail);
                            cellView->setComment(c);
                            return cellView;
                        }};
        }

    // The new-comments rows of both feeds.
    for (int category : {2, 7}) {
        auto e = std::make_shared<OLRealTimeComment>();
        e->shareCategory = category;
        e->shareType = category == 7 ? 1 : 2;
        e->shareSpec = QStringLiteral("育儿");
        e->shareContent = QStringLiteral("孩子晚上总不肯睡");
        e->sharePicture = category == 7 ? QString() : QStringLiteral("gallery:photo1");
        e->commentContent = category == 7 ? QStringLiteral("试试睡前讲故事") : QStringLiteral("照片拍得真好:/微笑");
        e->commentUserName = QStringLiteral("李娜");
        e->commentUserPortrait = QStringLiteral("gallery:portrait");
        e->commentRows = QStringLiteral("4");
        e->commentCreateAt = ago(category == 7 ? 2 * 86400 : 3 * 3600);
        rows << Row{80, [e](CGFloat w) -> UIView* {
                        auto* c = new RealtimeCommentCell;
                        c->setFrame(CGRectMake(0, 0, w, 80));
                        c->setRealtimeComment(e);
                        return c;
                    }};
    }
    return rows;
}

// One page of the gallery: the rows from NEXT on that fit its view, stacked from the top; NEXT moves past them.
void fillPage(UIView* page, const QList<Row>& rows, int* next)
{
    page->setBackgroundColor(ShareStyle::rowBackground());
    const CGFloat width = page->bounds().width();
    const CGFloat height = page->bounds().height();
    CGFloat y = 0;
    while (*next < rows.size()) {
        const Row& row = rows.at(*next);
        if (y > 0 && y + row.height > height)
            break;
        UIView* v = row.make(width);
        v->setFrame(CGRectMake(0, y, v->frame().width(), v->frame().height()));
        page->addSubview(v);
        y += row.height;
        ++*next;
    }
}

} // namespace

int OLRenderShareScreenshots(UIWindow& window, const std::function<bool(UIView*, const QString& name)>& save)
{
    const QList<Row> rows = galleryRows();
    int count = 0;
    int next = 0;
    for (int page = 1; next < rows.size() && page <= 30; ++page) {
        const int before = next;
        auto* screen = new UIViewController;
        screen->setTitle(QStringLiteral("动态"));
        window.setRootViewController(new UINavigationController(screen));
        window.makeKeyAndVisible();
        window.layoutTreeIfNeeded();
        fillPage(screen->view(), rows, &next);
        dressPictures(screen->view());
        window.layoutTreeIfNeeded();
        if (next == before)
            break;
        count += save(&window, QStringLiteral("Share_rows_%1").arg(page, 2, 10, QChar(u'0')));
    }
    window.setRootViewController(nullptr);
    return count;
}
