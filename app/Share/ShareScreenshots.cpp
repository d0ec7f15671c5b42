#include "Share/ShareScreenshots.h"

#include "FixtureScreenshots.h"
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

#include "uikit/UIWebImage.h"

#include "ol_test_wait.h"

#include "Base/OLFactory.h"
#include "Manager/Model/OLAccount.h"
#include "Manager/Model/OLAnonyShareList.h"
#include "Manager/Model/OLBabyShareList.h"
#include "Manager/Model/OLShareList.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLAnonyShareManger.h"
#include "Manager/OLBabyShareManger.h"
#include "Manager/OLFeedPager.h"
#include "Manager/OLShareManager.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QTextStream>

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

// The new-comments entries of comment notices [{feed, extra}] as the feeds send them (1100).
QList<OLRealTimeCommentPtr> readNotices(const QJsonArray& notices)
{
    QList<OLRealTimeCommentPtr> out;
    for (const QJsonValue& v : notices) {
        const QJsonObject notice = v.toObject();
        const bool publicFeed = notice.value(QStringLiteral("feed")).toString() == QLatin1String("anonymous");
        if (OLRealTimeCommentPtr c = NoticeReader::readCommentNotice(notice.value(QStringLiteral("extra")).toObject(), publicFeed).entry)
            out << c;
    }
    return out;
}

QJsonObject readFixtureFile()
{
    QFile file(OLScreenshotFixturePath(QStringLiteral("feed_rows.json")));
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
    f.notices = readNotices(root.value(QStringLiteral("commentNotices")).toArray());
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

// Once the loads of the fixtures' addresses have failed: our drawings in the pictures, the default portraits
// (the file's records only; the service's addresses load as they would in a feed).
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
int renderGallery(UIWindow& window, const std::function<bool(UIView*, const QString& name)>& save, const QString& name,
                  const Fixture& fixture, bool fromFile)
{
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
        if (fromFile)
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

namespace {

int renderBothWidths(UIWindow& window, const std::function<bool(UIView*, const QString& name)>& save,
                     const std::function<Fixture()>& records, bool fromFile)
{
    // Records of their own for each width: the layouts keep their values on the records.
    int count = renderGallery(window, save, QStringLiteral("Share_rows_%1"), records(), fromFile);
    // The narrowest screen too, where the rows wrap soonest.
    if (window.bounds().width() > 320) {
        UIWindow narrow(CGRectMake(0, 0, 320, 568));
        count += renderGallery(narrow, save, QStringLiteral("Share_rows_320_%1"), records(), fromFile);
        window.makeKeyAndVisible();
    }
    return count;
}

// A request of a feed manager answered (or the wait given up); its result.
template <class Start>
std::optional<OLAsyncResult> answered(const Start& start)
{
    auto result = std::make_shared<std::optional<OLAsyncResult>>();
    start(OLAsyncCallback([result](const OLAsyncResult& r) { *result = r; }));
    oltest::waitUntil([result] { return result->has_value(); }, 30000);
    return *result;
}

// The shares of a page answer in the order of IDS (the ids the fixture hook answered).
QList<OLSharePtr> pick(const std::optional<OLAsyncResult>& page, const QJsonArray& ids)
{
    QList<OLSharePtr> out;
    const QList<OLSharePtr> shares = page && page->successed() ? page->result().value<QList<OLSharePtr>>() : QList<OLSharePtr>();
    for (const QJsonValue& id : ids)
        for (const OLSharePtr& s : shares)
            if (s->shareId() == QString::number(qint64(id.toDouble())))
                out << std::make_shared<OLShare>(*s); // a record of the gallery's own: the layouts keep their values on it
    return out;
}

// The gallery's records as the feeds' requests fetch them from the service for the signed-in user: the family
// posts with their counts, comments and praise, the contest entries (the baby show's from its rankings, with
// their places), the anonymous posts with their counts and floor threads, a hot-mom entry's own page with its
// comments and votes; the comment notices are the ones the hook answered (the feeds send them as 1100).
Fixture fetchFixture(const QJsonObject& seeded)
{
    Fixture f;
    OLFactory* registry = OLFactory::GetInstance();
    OLShareManager* family = registry->shareManager();
    OLAnonyShareManger* anony = registry->anonyShareManger();
    OLBabyShareManger* contests = registry->babyShareManger();
    const OLAccountPtr own = OLOwnAccountOf(registry->accountManager());
    if (!family || !anony || !contests || !own)
        return f;
    f.ownId = own->userId();
    f.now = QDateTime::fromMSecsSinceEpoch(qint64(seeded.value(QStringLiteral("now")).toDouble()));

    const auto join = [](const QList<OLSharePtr>& shares, const std::optional<OLAsyncResult>& counts,
                         const std::optional<OLAsyncResult>& comments, const std::optional<OLAsyncResult>& praise) {
        const auto byObject = comments && comments->successed() ? comments->result().value<QHash<QString, QList<OLCommentPtr>>>()
                                                                : QHash<QString, QList<OLCommentPtr>>();
        for (const OLSharePtr& s : shares) {
            if (byObject.contains(s->objectId()))
                OLShareList::bindShareAndComments(s, byObject.value(s->objectId()));
            if (praise && praise->successed())
                for (const OLPraisePtr& p : praise->result().value<QList<OLPraisePtr>>())
                    if (p->objectId() == s->objectId())
                        s->setPraise(p);
            if (counts && counts->successed())
                for (const OLShareCountPtr& c : counts->result().value<QList<OLShareCountPtr>>())
                    if (c->objectId == s->objectId())
                        OLShareList::setShareCount(s, *c);
        }
    };

    f.family = pick(answered([&](const OLAsyncCallback& cb) { family->asyncGetShareList(QString(), {}, 0, 60, cb); }),
                    seeded.value(QStringLiteral("family")).toArray());
    const QStringList familyKeys = OLShareManager::composeObj_Category(f.family);
    join(f.family, answered([&](const OLAsyncCallback& cb) { family->asyncGetCountsList(familyKeys, cb); }),
         answered([&](const OLAsyncCallback& cb) { family->asyncGetCommentList2(familyKeys, cb); }),
         answered([&](const OLAsyncCallback& cb) { family->asyncGetPraiseList(OLShareManager::composeObjectIds(f.family), 2, cb); }));

    for (const QJsonValue& v : seeded.value(QStringLiteral("contests")).toArray()) {
        const QJsonObject entry = v.toObject();
        const int role = entry.value(QStringLiteral("role")).toInt() == 20 ? 20 : 4;
        // The baby show's entries from its rankings (with their places), the hot mom's newest first.
        const OLChannelPara para = role == 4 ? OLChannelPara::initWithBaby(4) : OLChannelPara::initWith(20, 0);
        f.contests << pick(answered([&](const OLAsyncCallback& cb) { contests->asyncGetShareList(QString(), std::nullopt, para, 100, cb); }),
                           QJsonArray{entry.value(QStringLiteral("id"))});
    }

    f.anonymous = pick(answered([&](const OLAsyncCallback& cb) {
                           anony->asyncGetShareList(QString(), {}, 40, OLChannelPara::initWithAnony(0, -1), cb);
                       }),
                       seeded.value(QStringLiteral("anonymous")).toArray());
    join(f.anonymous, answered([&](const OLAsyncCallback& cb) { anony->asyncGetCountsList(OLShareManager::composeObj_Category(f.anonymous), cb); }),
         std::nullopt, std::nullopt);
    for (const OLSharePtr& s : f.anonymous)
        if (s->type() == 1 && s->commentCount() > 0)
            answered([&](const OLAsyncCallback& cb) { anony->asyncGetCommentRefresh(500, s, cb); });

    const QJsonObject detail = seeded.value(QStringLiteral("detail")).toObject();
    if (!detail.isEmpty()) {
        const int role = detail.value(QStringLiteral("role")).toInt() == 20 ? 20 : 4;
        const QString id = QString::number(qint64(detail.value(QStringLiteral("id")).toDouble()));
        const auto got = answered([&](const OLAsyncCallback& cb) { contests->asyncGetShareDetail(id, role, cb); });
        if (got && got->successed())
            if (const OLSharePtr entry = got->result().value<OLSharePtr>()) {
                const auto info = answered([&](const OLAsyncCallback& cb) { contests->asyncGetShareInfo(entry, cb); });
                const OLSharePtr kept = info && info->successed() ? info->result().value<OLSharePtr>() : nullptr;
                f.detail = std::make_shared<OLShare>(kept ? *kept : *entry);
            }
    }
    // The entries' comment and vote counts, as a contest list asks for them.
    for (const OLSharePtr& s : f.contests + QList<OLSharePtr>{f.detail})
        if (s)
            join({s}, answered([&](const OLAsyncCallback& cb) {
                     contests->asyncGetCountsList(s->role() == 20 ? 20 : 4, OLShareManager::composeObj_Category({s}), cb);
                 }),
                 std::nullopt, std::nullopt);

    f.notices = readNotices(seeded.value(QStringLiteral("commentNotices")).toArray());
    return f;
}

// Loads the records' pictures and portraits into the web image cache, so that the rows find them at once.
void prefetchPictures(const Fixture& f)
{
    QSet<QUrl> urls;
    const auto add = [&urls](const QString& address) {
        if (address.startsWith(QLatin1String("http")))
            urls.insert(QUrl(address));
    };
    for (const QList<OLSharePtr>& list : {f.family, f.contests, f.anonymous, QList<OLSharePtr>{f.detail}})
        for (const OLSharePtr& s : list) {
            if (!s)
                continue;
            add(s->portrait());
            for (const QString& p : s->pictures())
                add(p);
            for (const OLCommentPtr& c : s->commentList())
                add(c->picUrl());
            if (s->forwardShare())
                for (const QString& p : s->forwardShare()->pictures())
                    add(p);
            if (s->announcement())
                add(s->announcement()->picUrl());
        }
    for (const OLRealTimeCommentPtr& n : f.notices)
        add(n->sharePicture);
    auto waiting = std::make_shared<int>(int(urls.size()));
    for (const QUrl& url : std::as_const(urls))
        UIWebImageManager::sharedManager()->loadImageWithURL(url, 0, {}, [waiting](const UIImage&, const QString&, UIImageCacheType) {
            --*waiting;
        });
    oltest::waitUntil([waiting] { return *waiting <= 0; }, 30000);
}

} // namespace

int OLRenderShareScreenshots(UIWindow& window, const std::function<bool(UIView*, const QString& name)>& save)
{
    return renderBothWidths(window, save, &readFixture, true);
}

int OLRenderServiceFeedRowsScreenshots(UIWindow& window, const std::function<bool(UIView*, const QString& name)>& save)
{
    const QJsonObject seeded = QJsonDocument::fromJson(qEnvironmentVariable("OL_SCREENSHOT_FEED_ROWS").toUtf8()).object();
    if (seeded.isEmpty()) {
        QTextStream(stderr) << "feed row screenshots with the service's data left out: no feed row fixture\n";
        return 0;
    }
    const Fixture probe = fetchFixture(seeded);
    if (probe.family.size() != seeded.value(QStringLiteral("family")).toArray().size() ||
        probe.anonymous.size() != seeded.value(QStringLiteral("anonymous")).toArray().size() || !probe.detail) {
        QTextStream(stderr) << "feed row screenshots with the service's data left out: the service listed "
                            << probe.family.size() << " family and " << probe.anonymous.size() << " anonymous posts\n";
        return 0;
    }
    prefetchPictures(probe);
    return renderBothWidths(window, save, [&seeded] { return fetchFixture(seeded); }, false);
}
