/*
 * Renders contest albums, contest entries and daily share lists into named pictures, using made-up
 * data instead of the service. Entrants are read from a JSON fixture and diary posts are built in
 * code; both become OLShare records that are put into the real page controllers. Each page is made
 * the window's root, laid out, given bundled drawings and then saved. Who counts as the user is
 * decided by the shared ownUserId hook, which is swapped around single pages and put back
 * afterwards.
 */
#include "Share/AlbumScreenshots.h"

#include "Common/OLShareServices.h"
#include "FixtureScreenshots.h"
#include "OrvaleFaceAppDelegate.h"
#include "Share/NSString+OLShare.h"
#include "Share/ShareStyle.h"
#include "Share/ShowShareViewController.h"
#include "Share/UserShareListCell.h"
#include "Share/UserShareListViewController.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

constexpr qint64 kHourMs = 3600 * 1000;
// The user's id for the last page; the contest part uses the entrant's own id instead.
const QString kOwnId = QStringLiteral("30001");

// Counts back from the share layout's clock, so the ages are relative to the time the pages work
// with. For 26 hours it subtracts 93,600,000 ms.
qint64 hoursAgo(qint64 hours) { return OLShareLayout::now().toMSecsSinceEpoch() - hours * kHourMs; }

// Our drawings for the fixture's picture names.
UIImage pictureOf(const QString& name)
{
    // Garden and lake share one drawing; another name, or an empty one, gets the kite.
    return UIImage::imageNamed(name == QLatin1String("garden") || name == QLatin1String("lake") ? QStringLiteral("chat_photo_garden")
                                                                                                : QStringLiteral("chat_photo_kite"));
}

// The role selects the contest: 20 is treated as the hot-mom one when rendering, and other values
// as the baby show.
struct Entrant {
    QString userId;
    QString name;
    int role = 4;
    QList<OLSharePtr> entries; // every status, newest first
};

// The entrants of the contest fixture as the contest lists give them.
QList<Entrant> entrants()
{
    QFile file(OLScreenshotFixturePath(QStringLiteral("contests.json")));
    // A fixture that cannot be opened gives no entrants, so the contest pictures are left out
    // while the daily lists are still rendered.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<Entrant> out;
    // Both counters are raised before use, so the first entrant is 30101 and the first entry
    // 8000001. The entry counter is not reset between entrants, which keeps share ids distinct.
    int user = 30100, id = 8000000;
    for (const QJsonValue& p : QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("entrants")).toArray()) {
        Entrant e;
        e.userId = QString::number(++user);
        e.name = p[QStringLiteral("realName")].toString();
        e.role = p[QStringLiteral("role")].toInt(4);
        for (const QJsonValue& in : p[QStringLiteral("entries")].toArray()) {
            auto s = std::make_shared<OLShare>();
            s->setShareId(QString::number(++id));
            s->setObjectId(QString::number(id + 900000000LL));
            s->setRole(e.role);
            s->setCategory(e.role);
            s->setType(2);
            s->setUserId(e.userId);
            s->setName(e.name);
            s->setContent(in[QStringLiteral("content")].toString());
            // An entry without a status counts as 1, the value the album and the ranking treat as
            // shown.
            s->setStatus(in[QStringLiteral("status")].toInt(1));
            s->setCreateAt(hoursAgo(in[QStringLiteral("hoursAgo")].toInt()));
            s->setPictures({QStringLiteral("gallery:") + in[QStringLiteral("picture")].toString()});
            s->setUpCount(in[QStringLiteral("votes")].toInt());
            // The vote count goes into both the praise record and upCount, so the two agree
            // wherever a page reads them.
            auto praise = std::make_shared<OLPraise>();
            praise->setTotal(in[QStringLiteral("votes")].toInt());
            s->setPraise(praise);
            e.entries << s;
        }
        // The standing as the rankings give it: the shown entries by votes.
        for (const OLSharePtr& s : e.entries) {
            // Needs a second pass, because a rank depends on the votes of the whole list. Each
            // shown entry with more votes adds one, so votes of 9, 5, 5 and 2 give ranks 1, 2, 2
            // and 4. Entries not shown push nobody down.
            int rank = 1;
            for (const OLSharePtr& other : e.entries)
                rank += other->status() == 1 && other->upCount() > s->upCount();
            s->setRank(rank);
        }
        out << e;
    }
    return out;
}

// The rows' pictures and portraits once the loads of the fixtures' addresses have failed.
void dressPictures(UIView* page)
{
    // Lets the pending load results run first, so that they do not replace the drawings set below.
    QCoreApplication::processEvents();
    const UIImage portrait = UIImage::imageNamed(QStringLiteral("DefaultPortrait"));
    for (NewShareCell* c : page->findChildren<NewShareCell*>()) {
        // Takes the part after the colon: "gallery:lake" gives "lake" and so the garden drawing. A
        // cell without a share or picture gives an empty name and gets the kite.
        const QString name = c->share() ? c->share()->pictures().value(0).section(QLatin1Char(':'), 1) : QString();
        // Only image views that accept touches are taken as photos; other image views in the
        // container keep their image.
        for (UIView* v : c->viewImageContainer->subviews())
            if (auto* picture = qobject_cast<UIImageView*>(v); picture && picture->isUserInteractionEnabled())
                picture->setImage(pictureOf(name));
        c->imgPortrait->setImage(portrait);
    }
}

// Serves two kinds of page. An album gets the entrant's user id and, after loading, the list of
// shown entries; an entry page gets just the one share and no user id.
ShowShareViewController* showContestPage(UIWindow& window, const Entrant& e, bool album, const OLSharePtr& entry = nullptr)
{
    auto* page = new ShowShareViewController;
    // Role, user and share are set before the page enters the window, because that is when its
    // view loads.
    page->setShareRole(e.role);
    if (album)
        page->setShareUserID(e.userId);
    page->setShare(entry);
    window.setRootViewController(new UINavigationController(page));
    window.makeKeyAndVisible();
    // The first layout loads the page, so its list controller is there to take the shares.
    window.layoutTreeIfNeeded();
    if (album) {
        // The album as the contest's one-user list gives it: the entries shown in the contest.
        QList<OLSharePtr> shown;
        for (const OLSharePtr& s : e.entries)
            if (s->status() == 1)
                shown << s;
        page->shareListController()->setShareList(shown);
    }
    // Cells for the new list are made during layout, so this has to come before dressPictures
    // searches for them.
    window.layoutTreeIfNeeded();
    dressPictures(page->view());
    window.layoutTreeIfNeeded();
    return page;
}

// One user's shares of the last days, as the family feed's one-user list gives them.
QList<OLSharePtr> diary(const QString& userId, const QString& name)
{
    // The ages spread the posts over several days: two within 3 hours, two at 26 and 30 hours, and
    // one at 75, so the list has more than one day to group.
    const struct {
        const char* text;
        qint64 hoursAgo;
        int type;
    } posts[] = {
        {"早上带孙女去公园，她追着鸽子跑了一大圈", 1, 2},
        {"中午包了饺子，一家人吃得很开心", 3, 2},
        {"晚饭后散步，晚霞特别好看", 26, 3},
        {"院子里的月季开了", 30, 2},
        {"国庆全家福", 75, 2},
    };
    QList<OLSharePtr> out;
    // Numbering starts at 9101 in each call, so two users' lists repeat the same ids; they are
    // shown one after the other, never together.
    int id = 9100;
    for (const auto& p : posts) {
        auto s = std::make_shared<OLShare>();
        s->setShareId(QString::number(++id));
        s->setObjectId(s->shareId());
        s->setRole(0);
        s->setCategory(2);
        s->setType(p.type);
        s->setUserId(userId);
        s->setName(name);
        s->setContent(QString::fromUtf8(p.text));
        s->setCreateAt(hoursAgo(p.hoursAgo));
        out << s;
    }
    return out;
}

UserShareListViewController* showUserShares(UIWindow& window, const QString& userId, const QString& title)
{
    auto* page = new UserShareListViewController;
    page->setShareUserID(userId);
    window.setRootViewController(new UINavigationController(page));
    window.makeKeyAndVisible();
    window.layoutTreeIfNeeded();
    // Title, portrait and shares go in after the first layout, once the page's view has been
    // loaded.
    page->navigationItem()->setTitle(title);
    page->imgPortrait->setImage(UIImage::imageNamed(QStringLiteral("DefaultPortrait")));
    page->showShares(diary(userId, title));
    window.layoutTreeIfNeeded();
    // The days' rows load again a tenth of a second after they are set; our drawings go into the rows after that
    // (the shares name no picture, so nothing loads over them).
    QEventLoop settle;
    // Waits 50 ms beyond the reload delay, about 150 ms in all. The local event loop lets the
    // page's own timer fire while this function waits.
    QTimer::singleShot(int(ShareStyle::kUserShareReloadSeconds * 1000) + 50, &settle, &QEventLoop::quit);
    settle.exec();
    window.layoutTreeIfNeeded();
    // The counter runs on across the days, so the drawings alternate through the whole page,
    // starting with the garden.
    int i = 0;
    for (UserShareListCell* day : page->view()->findChildren<UserShareListCell*>())
        for (UIImageView* picture : day->tableView->findChildren<UIImageView*>())
            if (picture->tag() == UserShareListCell::kPictureTag)
                picture->setImage(UIImage::imageNamed(i++ % 2 ? QStringLiteral("chat_photo_kite") : QStringLiteral("chat_photo_garden")));
    window.layoutTreeIfNeeded();
    return page;
}

} // namespace

// Counts the successful saves. A picture whose control is absent is skipped and not counted, so
// the result can vary with the data.
int OLRenderAlbumScreenshots(OrvaleFaceAppDelegate& delegate, UIWindow& window,
                             const std::function<bool(UIView*, const QString& name)>& save)
{
    int count = 0;
    OrvaleFaceAppDelegate* app = &delegate;
    OLShareServices::Hooks& hooks = OLShareServices::hooks();
    // Kept as a copy to be put back after each entrant and at the end, since the hook is shared
    // with the rest of the program.
    const auto ownBefore = hooks.ownUserId;
    const QList<Entrant> people = entrants();
    for (const Entrant& e : people) {
        const QString contest = e.role == 20 ? QStringLiteral("hotmom") : QStringLiteral("babyshow");
        // The hot-mom entrant is the user here: the own album with its photo button.
        if (e.role == 20)
            hooks.ownUserId = [id = e.userId] { return id; };
        // The hook is already set at this point, so the page is built knowing whether the album
        // belongs to the user.
        ShowShareViewController* album = showContestPage(window, e, true);
        count += save(&window, QStringLiteral("Share_babyShow_%1_album").arg(contest));
        // The photo menu is rendered only where the page has a share button, and is cancelled
        // again before the next page replaces this one.
        if (album->shareButtonView()) {
            album->shareButtonView()->btnNewShareClicked();
            window.layoutTreeIfNeeded();
            count += save(&window, QStringLiteral("Share_babyShow_%1_album_photo").arg(contest));
            album->shareButtonView()->cancelNewShare();
        }
        // Restored before the entry page is made, so that page is not shown as the entrant's own.
        hooks.ownUserId = ownBefore;
        // The newest shown entry's page while its vote goes.
        OLSharePtr entry;
        // Entries are newest first, so the first one with status 1 is the newest shown. An entrant
        // with none keeps the album picture and skips the voting one.
        for (const OLSharePtr& s : e.entries)
            if (!entry && s->status() == 1)
                entry = s;
        if (!entry)
            continue;
        ShowShareViewController* page = showContestPage(window, e, false, entry);
        if (app)
            app->showWaiting(page, QString());
        // Saved while the waiting sign is up; it is taken down afterwards for the same page it was
        // shown on.
        count += save(&window, QStringLiteral("Share_babyShow_%1_entry_voting").arg(contest));
        if (app)
            app->hideWaiting(page);
    }

    // A relative's shares by day, and the own ones with the publish menu open.
    showUserShares(window, QStringLiteral("30011"), QStringLiteral("张建国"));
    count += save(&window, QStringLiteral("Share_UserShareList_relative"));
    // Must be set before the page is built, so that it opens as the user's own list.
    hooks.ownUserId = [] { return kOwnId; };
    UserShareListViewController* own = showUserShares(window, kOwnId, QStringLiteral("我的实名圈"));
    if (ButtonMenuView* menu = own->menu()) {
        menu->expandMenu();
        count += save(&window, QStringLiteral("Share_UserShareList_own_menu"));
        menu->shrinkMenu();
    }
    // Leaves the hook as the caller had it and takes the last page off the window.
    hooks.ownUserId = ownBefore;
    window.setRootViewController(nullptr);
    return count;
}
