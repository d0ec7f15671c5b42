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

#include "Manager/Model/OLAnonyShareList.h"
#include "Manager/Model/OLBabyShareList.h"
#include "Manager/Model/OLShareList.h"
#include "Manager/OLFeedPager.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

// The gallery's records: the posts, comments, praise, counts and comment notices of devserver's fixture
// (devserver/fixtures/feed_rows.json) in the service's own shapes, read by the feeds' readers.
struct Fixture {
    QString ownId;
    QDateTime now;
    QList<OLSharePtr> family;
    QList<OLSharePtr> contests;
    QList<OLSharePtr> anonymous;
    OLSharePtr detail;
    QList<OLRealTimeCommentPtr> notices;
};

// The feeds' reader of comment notices (the new-comments rows come from notices).
struct NoticeReader : OLFeedPager {
    using OLFeedPager::readCommentNotice;
};

QJsonObject readFixtureFile()
{
    QFile file(QStringLiteral(OL_DEVSERVER_FIXTURE_DIR "/feed_rows.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

Fixture readFixture()
{
    const QJsonObject root = readFixtureFile();
    Fixture f;
    f.ownId = root.value(QStringLiteral("ownUserId")).toString();
    f.now = QDateTime::fromMSecsSinceEpoch(qint64(root.value(QStringLiteral("now")).toDouble()));
    OLShareList* family = OLShareList::getInstance();
    OLAnonyShareList* anonymous = OLAnonyShareList::getInstance();
    const QList<OLShareCountPtr> counts = family->parseCountsInDic(root.value(QStringLiteral("counts")).toObject());
    // A list's comments and praise joined to their posts, then the counts of the counts answer (an announcement
    // reads as category 19, its counts come under the anonymous feed's 7).
    const auto join = [&counts](const QList<OLSharePtr>& shares, const QHash<QString, QList<OLCommentPtr>>& comments,
                                const QList<OLPraisePtr>& praise) {
        for (const OLSharePtr& s : shares) {
            if (comments.contains(s->objectId()))
                OLShareList::bindShareAndComments(s, comments.value(s->objectId()));
            for (const OLPraisePtr& p : praise)
                if (p->objectId() == s->objectId())
                    s->setPraise(p);
            for (const OLShareCountPtr& c : counts)
                if (c->objectId == s->objectId()) // the fixture's object ids are its own, whatever the feed
                    OLShareList::setShareCount(s, *c);
        }
    };
    const QJsonObject familyFeed = root.value(QStringLiteral("family")).toObject();
    f.family = family->parseShareInArray(familyFeed.value(QStringLiteral("sharelist")).toArray());
    join(f.family, family->parseCommentInArray(familyFeed.value(QStringLiteral("comments")).toArray()),
         family->parsePraiseInArray(familyFeed.value(QStringLiteral("praise")).toArray()));
    for (const QJsonValue& v : root.value(QStringLiteral("contests")).toArray()) {
        const QJsonObject entry = v.toObject();
        if (OLSharePtr s = OLBabyShareList::getInstance()->parseShareInDictionary(entry.value(QStringLiteral("role")).toInt(),
                                                                                entry.value(QStringLiteral("share")).toObject()))
            f.contests << s;
    }
    const QJsonObject anonymousFeed = root.value(QStringLiteral("anonymous")).toObject();
    f.anonymous = anonymous->parseShareInArray(anonymousFeed.value(QStringLiteral("list")).toArray());
    join(f.anonymous, anonymous->parseCommentInArray(anonymousFeed.value(QStringLiteral("comments")).toArray()), {});
    const QJsonObject detail = root.value(QStringLiteral("detail")).toObject();
    f.detail = OLBabyShareList::getInstance()->parseShareInDictionary(detail.value(QStringLiteral("role")).toInt(),
                                                                        detail.value(QStringLiteral("share")).toObject());
    if (f.detail) {
        QList<OLCommentPtr> comments;
        for (const QJsonValue& c : detail.value(QStringLiteral("comments")).toArray())
            comments << family->parseCommentInDictionary(c.toObject());
        OLShareList::bindShareAndComments(f.detail, comments);
        f.detail->setPraise(family->parsePraiseInDictionary(detail.value(QStringLiteral("praise")).toObject()));
    }
    for (const QJsonValue& v : root.value(QStringLiteral("commentNotices")).toArray()) {
        const QJsonObject notice = v.toObject();
        const bool publicFeed = notice.value(QStringLiteral("feed")).toString() == QLatin1String("anonymous");
        if (OLRealTimeCommentPtr c = NoticeReader::readCommentNotice(notice.value(QStringLiteral("extra")).toObject(), publicFeed).entry)
            f.notices << c;
    }
    return f;
}

// The fixture's pictures are our drawings, named after "gallery:" ("gallery:failed" stays the failed tile);
// they are put in place of the loads of those addresses, which fail.
UIImage fixturePicture(const QString& address)
{
    const QString name = address.section(QLatin1Char(':'), 1);
    return address.startsWith(QLatin1String("gallery:")) && name != QLatin1String("failed") ? UIImage::imageNamed(name) : UIImage();
}

void showPhotos(UIView* container, const QStringList& addresses)
{
    int i = 0;
    for (UIView* v : container->subviews()) {
        auto* picture = qobject_cast<UIImageView*>(v);
        if (!picture || !picture->isUserInteractionEnabled()) // the play disc and the badges stay
            continue;
        const UIImage image = fixturePicture(addresses.value(i++));
        if (!image.isNull())
            picture->setImage(image);
    }
}

// Once the loads of the fixtures' addresses have failed: our drawings in the pictures, the default portraits.
void dressPictures(UIView* page)
{
    QCoreApplication::processEvents();
    for (NewShareCell* c : page->findChildren<NewShareCell*>()) {
        if (c->share())
            showPhotos(c->viewImageContainer, c->share()->pictures());
        c->imgPortrait->setImage(UIImage::imageNamed(QStringLiteral("DefaultPortrait")));
    }
    for (AnnouncementShareCell* c : page->findChildren<AnnouncementShareCell*>())
        if (c->share() && c->share()->announcement())
            c->imgviewPicture->setImage(fixturePicture(c->share()->announcement()->picUrl()));
    for (ForwardShareCell* c : page->findChildren<ForwardShareCell*>())
        if (c->share() && c->share()->forwardShare() && !c->share()->forwardShare()->pictures().isEmpty())
            c->imgForwardPic->setImage(fixturePicture(c->share()->forwardShare()->pictures().first()));
    for (FamilyCommentDetailCell* c : page->findChildren<FamilyCommentDetailCell*>())
        c->imgPortrait->setImage(UIImage::imageNamed(QStringLiteral("DefaultPortrait")));
    for (CommentListCell* c : page->findChildren<CommentListCell*>())
        if (!c->btnName->isHidden())
            c->imgPortrait->setImage(UIImage::imageNamed(QStringLiteral("DefaultPortrait")));
    for (RealtimeCommentCell* c : page->findChildren<RealtimeCommentCell*>()) {
        c->imgPortrait->setImage(UIImage::imageNamed(QStringLiteral("DefaultPortrait")));
        if (c->realtimeComment() && !c->realtimeComment()->sharePicture.isEmpty())
            c->imgPreview->setImage(fixturePicture(c->realtimeComment()->sharePicture));
    }
}

struct Row {
    CGFloat height;
    std::function<UIView*(CGFloat width)> make;
};

template <class Cell>
Cell* cell(Cell* c, CGFloat width, CGFloat height, const QString& ownId)
{
    c->setFrame(CGRectMake(0, 0, width, height));
    c->setOwnUserId(ownId);
    return c;
}

Row shareRow(const OLSharePtr& s, const QString& own, bool detail = false)
{
    const CGFloat h = OLShareNewUI::rowHeight(*s, detail);
    return {h, [s, h, detail, own](CGFloat w) -> UIView* {
                if (s->type() == 19) {
                    auto* c = cell(new AnnouncementShareCell, w, h, own);
                    c->setShowShareBackground(true);
                    c->setShare(s);
                    return c;
                }
                if (s->type() == 40 || s->type() == 41) {
                    auto* c = cell(new ForwardShareCell, w, h, own);
                    c->setShare(s);
                    return c;
                }
                auto* c = cell(new NewShareCell, w, h, own);
                c->setShowShareDetail(detail);
                c->setShare(s);
                return c;
            }};
}

// A comment's row of HEIGHT in a cell of type Cell.
template <class Cell>
Row commentRow(const OLCommentPtr& c, CGFloat height, const QString& own)
{
    return {height, [c, height, own](CGFloat w) -> UIView* {
                auto* cellView = cell(new Cell, w, height, own);
                cellView->setComment(c);
                return cellView;
            }};
}

// The rows of the gallery, in the order they are shown: the family feed's posts, the contest entries, the
// anonymous feed's posts, the detail page and the older list's and the new-comments rows.
QList<Row> galleryRows(const Fixture& f)
{
    QList<Row> rows;
    for (const OLSharePtr& s : f.family) {
        rows << shareRow(s, f.ownId);
        for (const OLCommentPtr& c : s->commentList()) {
            rows << commentRow<FamilyCommentCell>(c, OLCommentNewUI::NewListCommentContentHeight(*c) + 4, f.ownId);
        }
    }
    // A family post with eleven comments: its row ends in the "更多评论" footer that opens its page.
    for (const OLSharePtr& s : f.family) {
        if (s->commentList().isEmpty())
            continue;
        auto busy = std::make_shared<OLShare>(*s);
        QList<OLCommentPtr> comments;
        while (comments.size() < ShareStyle::kCellMoreCommentThreshold)
            comments << s->commentList().at(comments.size() % s->commentList().size());
        OLShareList::bindShareAndComments(busy, comments, false, true); // the count reads its eleven comments
        rows << shareRow(busy, f.ownId);
        break;
    }
    for (const OLSharePtr& s : f.contests)
        rows << shareRow(s, f.ownId);
    for (const OLSharePtr& s : f.anonymous) {
        rows << shareRow(s, f.ownId);
        for (const OLCommentPtr& c : s->commentList()) {
            rows << commentRow<AnonymCommentCell>(c, OLCommentNewAnony::NewAnonyContentHeight(*c), f.ownId);
        }
    }

    // The detail page: the share with its praise line, the order switch, the detail comments.
    if (const OLSharePtr detail = f.detail) {
        rows << shareRow(detail, f.ownId, true);
        rows << Row{ShareStyle::kSortRowHeight, [detail, own = f.ownId](CGFloat w) -> UIView* {
                        auto* c = cell(new SortCommentCell, w, ShareStyle::kSortRowHeight, own);
                        c->setShare(detail);
                        return c;
                    }};
        for (const OLCommentPtr& c : detail->commentList()) {
            rows << commentRow<FamilyCommentDetailCell>(c, OLCommentNewDetail::NewDetailCommentContentHeight(*c) + 10, f.ownId);
        }
    }

    // The older list's comment rows in their four looks: the first family and the first anonymous post that
    // have comments, each in the list and in the detail look.
    const auto commented = [](const QList<OLSharePtr>& list) -> OLSharePtr {
        for (const OLSharePtr& s : list)
            if (!s->commentList().isEmpty())
                return s;
        return nullptr;
    };
    for (const OLSharePtr& s : {commented(f.family), commented(f.anonymous)})
        for (bool detail : {false, true})
            for (const OLCommentPtr& c : s ? s->commentList() : QList<OLCommentPtr>{}) {
                const CGFloat h = CommentListCell::heightOf(*c, detail);
                rows << Row{h, [c, h, detail](CGFloat w) -> UIView* {
                                auto* cellView = new CommentListCell;
                                cellView->setFrame(CGRectMake(0, 0, w, h));
                                cellView->setShowShareDetail(detail);
                                cellView->setComment(c);
                                return cellView;
                            }};
            }

    // The new-comments rows of both feeds.
    for (const OLRealTimeCommentPtr& e : f.notices)
        rows << Row{80, [e](CGFloat w) -> UIView* {
                        auto* c = new RealtimeCommentCell;
                        c->setFrame(CGRectMake(0, 0, w, 80));
                        c->setRealtimeComment(e);
                        return c;
                    }};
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

// The gallery's pages in WINDOW at its width, saved as NAME with the page number; records of their own (the layouts
// keep their values on the records, measured at one width).
int renderGallery(UIWindow& window, const std::function<bool(UIView*, const QString& name)>& save, const QString& name)
{
    const Fixture fixture = readFixture();
    // The fixture's times are counted from its own "now", so the rows read the same ages on every run.
    OLShareLayoutScope scope(nullptr, window.bounds().width(), fixture.now);
    const QList<Row> rows = galleryRows(fixture);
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
        count += save(&window, name.arg(page, 2, 10, QChar(u'0')));
    }
    window.setRootViewController(nullptr);
    return count;
}

} // namespace

QJsonObject OLFeedRowsFixture() { return readFixtureFile(); }

int OLRenderShareScreenshots(UIWindow& window, const std::function<bool(UIView*, const QString& name)>& save)
{
    int count = renderGallery(window, save, QStringLiteral("Share_rows_%1"));
    // The narrowest screen too, where the rows wrap soonest.
    if (window.bounds().width() > 320) {
        UIWindow narrow(CGRectMake(0, 0, 320, 568));
        count += renderGallery(narrow, save, QStringLiteral("Share_rows_320_%1"));
        window.makeKeyAndVisible();
    }
    return count;
}
