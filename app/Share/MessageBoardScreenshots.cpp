/*
 * Turns a JSON fixture into board messages and saves three windows: an empty board, the demo
 * user's full board, and a relative's board with the invitation over it. readFixture supplies the
 * raw data, boardMessages builds shares and comments through the app's own parsers, and showBoard
 * puts them on a fresh page. The window's root and the application delegate are changed on the
 * way, the latter only while the invitation is opened.
 */
#include "Share/MessageBoardScreenshots.h"

#include "Contact/ModComfirmController.h"
#include "FixtureScreenshots.h"
#include "Manager/Model/OLShareList.h"
#include "Manager/OLMessageBoardManager.h"
#include "OrvaleFaceAppDelegate.h"
#include "Share/FamilyShareScreenshots.h"
#include "Share/MessageBoardViewController.h"
#include "Share/NSString+OLShare.h"
#include "Share/NewShareCell.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

// A file that can't be opened or parsed gives an empty object, so the boards are then drawn
// without the fixture's people and messages.
QJsonObject readFixture()
{
    QFile file(OLScreenshotFixturePath(QStringLiteral("boards.json")));
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
}

// The fixture's messages on the demo user's board, newest first, read by the board's own reader.
QList<OLSharePtr> boardMessages(const QJsonObject& root)
{
    struct Person {
        QString id, name;
        int gender = -1;
    };
    // Authors are looked up by the fixture's keys. "owner" is built in with the id that the full
    // board is opened for.
    QHash<QString, Person> people{{QStringLiteral("owner"), {QStringLiteral("30001"), QStringLiteral("我"), 1}}};
    int n = 0;
    for (const QJsonValue& v : root.value(QStringLiteral("people")).toArray()) {
        const QJsonObject p = v.toObject();
        // Ids follow the order of the array: the first person gets 30051, the second 30052. A
        // missing gender stays -1.
        people.insert(p.value(QStringLiteral("key")).toString(),
                      {QString::number(30051 + n++), p.value(QStringLiteral("realName")).toString(), p.value(QStringLiteral("gender")).toInt(-1)});
    }
    // Read once, so that the ages of all messages count back from the same instant.
    const qint64 now = OLShareLayout::now().toMSecsSinceEpoch();
    QList<OLSharePtr> shares;
    int id = 900000100;
    for (const QJsonValue& v : root.value(QStringLiteral("messages")).toArray()) {
        const QJsonObject m = v.toObject();
        // An unknown key yields the default Person: an empty id, sent on as 0, an empty name and
        // gender -1.
        const Person author = people.value(m.value(QStringLiteral("author")).toString());
        // Minutes to milliseconds: a message 90 minutes old lies 5400000 before now.
        const qint64 createAt = now - qint64(m.value(QStringLiteral("minutesAgo")).toDouble()) * 60000;
        QJsonObject info{{QStringLiteral("content"), m.value(QStringLiteral("content"))}};
        // A braced list is evaluated from left to right, so objectId already uses the raised id:
        // the first message has id 900000101 and objectId 950000101.
        QJsonObject d{{QStringLiteral("id"), ++id},
                      {QStringLiteral("objectId"), id + 50000000},
                      {QStringLiteral("userId"), author.id.toLongLong()},
                      {QStringLiteral("realName"), author.name},
                      {QStringLiteral("gender"), author.gender},
                      {QStringLiteral("picUrl"), QStringLiteral("gallery:portrait")},
                      {QStringLiteral("category"), 2},
                      {QStringLiteral("type"), m.value(QStringLiteral("type"))},
                      {QStringLiteral("createAt"), double(createAt)}};
        if (m.contains(QStringLiteral("video"))) {
            const QJsonObject video = m.value(QStringLiteral("video")).toObject();
            info.insert(QStringLiteral("picUrl"), QJsonArray{QStringLiteral("gallery:board_video")});
            info.insert(QStringLiteral("videoUrl"), QStringLiteral("gallery:board_video.mp4"));
            d.insert(QStringLiteral("ratio"), video.value(QStringLiteral("ratio")));
            d.insert(QStringLiteral("length"), video.value(QStringLiteral("length")));
        }
        // Inserted only after the video fields are in, because the object is stored by value and
        // later changes to info would not reach d.
        d.insert(QStringLiteral("info"), info);
        const OLSharePtr s = OLMessageBoardManager::parseBoardMessageInDictionary(d);
        qint64 at = createAt;
        int k = 0;
        for (const QJsonValue& cv : m.value(QStringLiteral("comments")).toArray()) {
            const QJsonObject c = cv.toObject();
            const Person by = people.value(c.value(QStringLiteral("author")).toString());
            // Comments follow their message one minute apart. A message younger in minutes than
            // its number of comments would get comments dated in the future.
            at += 60000;
            // The comment's id is the message's id with a running number behind it, so the first
            // comment of message 900000101 is 9000001011.
            const OLCommentPtr comment = OLShareList::getInstance()->parseCommentInDictionary(
                {{QStringLiteral("id"), QStringLiteral("%1%2").arg(id).arg(++k)},
                 {QStringLiteral("userId"), by.id.toLongLong()},
                 {QStringLiteral("realName"), by.name},
                 {QStringLiteral("picUrl"), QStringLiteral("gallery:portrait")},
                 {QStringLiteral("content"), c.value(QStringLiteral("content"))},
                 {QStringLiteral("createAt"), QString::number(at)}});
            // Linked both ways: the comment knows its share, and the share lists the comment.
            comment->setShare(s);
            s->commentList().append(comment);
        }
        // The dictionary given to the parser holds no count, so it is taken from the comments just
        // added.
        s->setCommentCount(int(s->commentList().size()));
        // Nothing is sorted here; the shares keep the order of the fixture, which therefore has to
        // list the newest first.
        shares << s;
    }
    return shares;
}

// A board of OWNER on the window, its table showing SHARES.
MessageBoardViewController* showBoard(UIWindow& window, const QString& owner, const QList<OLSharePtr>& shares)
{
    // The owner is set before the page goes on the window, and the table is filled only after the
    // first layout there.
    auto* page = new MessageBoardViewController;
    page->setShareUserID(owner);
    window.setRootViewController(new UINavigationController(page));
    window.makeKeyAndVisible();
    window.layoutTreeIfNeeded();
    page->shareListController()->setShareList(shares);
    page->showShareTip();
    window.layoutTreeIfNeeded();
    // Works on the rows that exist, so the layout with the new shares has to come before it.
    OLDressFeedPictures(page->view());
    window.layoutTreeIfNeeded();
    return page;
}

} // namespace

// Each saved picture adds 1, as save answers a bool, so the result is at most 3. A failed save
// does not stop the ones after it.
int OLRenderMessageBoardScreenshots(OrvaleFaceAppDelegate& delegate, UIWindow& window,
                                    const std::function<bool(UIView*, const QString& name)>& save)
{
    int count = 0;
    const QJsonObject root = readFixture();
    const QJsonObject number = root.value(QStringLiteral("numberOwner")).toObject();
    const QString mobile = number.value(QStringLiteral("mobile")).toString();
    // The board is opened by mobile number in place of a user id, and with no shares it shows the
    // empty state.
    showBoard(window, mobile, {});
    count += save(&window, QStringLiteral("Share_MessageBoardList_empty"));

    MessageBoardViewController* page = showBoard(window, QStringLiteral("30001"), boardMessages(root));
    count += save(&window, QStringLiteral("Share_MessageBoardList_full"));

    // The invitation after the user's message to the relative without an account, over that relative's board.
    QJsonObject left = root;
    // Only the messages are replaced in this copy of the fixture; the people stay. The single
    // message has the author "owner" and neither video nor comments.
    left.insert(QStringLiteral("messages"), QJsonArray{QJsonObject{{QStringLiteral("author"), QStringLiteral("owner")},
                                                                   {QStringLiteral("type"), 1},
                                                                   {QStringLiteral("minutesAgo"), number.value(QStringLiteral("minutesAgo"))},
                                                                   {QStringLiteral("content"), number.value(QStringLiteral("message"))}}});
    page = showBoard(window, mobile, boardMessages(left));
    auto owner = std::make_shared<OLBuddy>();
    owner->setFriendId(QStringLiteral("-1"));
    owner->setMobile(mobile);
    owner->setName(number.value(QStringLiteral("name")).toString());
    // The given delegate stands in just for the call that opens the invitation, and the former one
    // is put back right after. A return between the two would leave the replacement installed.
    UIApplicationDelegate* before = UIApplication::sharedApplication()->delegate();
    UIApplication::sharedApplication()->setDelegate(&delegate);
    page->showInvitation(owner);
    UIApplication::sharedApplication()->setDelegate(before);
    window.layoutTreeIfNeeded();
    count += save(&window, QStringLiteral("Share_MessageBoardList_invitation"));
    // The dialog is one shared instance and not part of this page, so it is hidden explicitly
    // before the window's root is dropped.
    ModComfirmController::getInstance()->Hide();
    window.setRootViewController(nullptr);
    return count;
}
