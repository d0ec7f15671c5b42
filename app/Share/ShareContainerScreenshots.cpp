#include "Share/ShareContainerScreenshots.h"

#include "Base/OLFactory.h"
#include "Chat/MessageBoxCell.h"
#include "Manager/Model/OLMessage.h"
#include "Manager/OLAnonyShareManger.h"
#include "Manager/OLMessageInfo.h"
#include "Manager/OLShareManager.h"
#include "Share/AnonymFilterShareViewController.h"
#include "Share/AnonymShareViewController.h"
#include "Share/NewShareListViewController.h"
#include "Share/AnonymShareScreenshots.h"
#include "Share/CommentListCell.h"
#include "Share/MessageBoxViewController.h"
#include "Share/RealtimeCommentViewController.h"
#include "Share/SelectFilterAllVC.h"
#include "Share/SelectFilterOrderVC.h"
#include "Share/ShareFoundViewController.h"
#include "Share/ShareViewController.h"
#include "ServiceScreenshots.h"

#include <QDateTime>
#include <QEventLoop>
#include <QTextStream>
#include <QTimer>

#include <algorithm>

namespace {

// Ages are counted back from the present, 60000 ms to the minute, so the rows show the same ages
// on whatever day they are rendered.
qint64 minutesAgo(qint64 minutes) { return QDateTime::currentMSecsSinceEpoch() - minutes * 60000; }

// The demo family's message box: a relation request, a stranger's chat with unread messages, a group chat, a
// photo request and the service team's notice with its phone number.
OLMessageInfoArray boxEntries()
{
    // Ids are derived from the type: the entry's id is the type itself and the friend's id ends in
    // its last digit, so 606 gives 30006, while 655 and 625 share 30005. The entry ids stay
    // distinct only as long as no type is used twice.
    auto entry = [](int type, const QString& name, qint64 ago, bool read = false) {
        auto e = std::make_shared<OLMessageInfo>();
        e->type = type;
        e->messageInfoId = QString::number(type);
        e->friendId = QStringLiteral("3000%1").arg(type % 10);
        e->friendName = name;
        e->createAt = minutesAgo(ago);
        e->msgRead = read;
        e->relationType = 1;
        return e;
    };
    auto request = entry(600, QStringLiteral("张建国"), 5);
    request->relationType = 0; // still to be accepted
    auto chat = entry(655, QStringLiteral("陈阿姨"), 12); // not a relative: shown by her mask name
    chat->maskName = QStringLiteral("西湖边");
    chat->msgUnread = 2;
    chat->chatMessage = std::make_shared<OLMessage>();
    chat->chatMessage->setType(OLMessageType::Text);
    chat->chatMessage->setContent(QStringLiteral("周末回家吃饭吗:/微笑"));
    // The group entry has no friend name of its own; its names travel in the attached group
    // message.
    auto group = entry(625, QString(), 45);
    group->message = std::make_shared<OLGroupMessageInfo>();
    group->message->toGroupName = QStringLiteral("张家亲友群");
    group->message->fromUserName = QStringLiteral("张伟");
    group->message->type = 4;
    group->msgUnread = 1;
    auto photos = entry(606, QStringLiteral("奶奶"), 180, true);
    auto notice = entry(601, QStringLiteral("托维玛团队"), 60 * 26, true);
    notice->content = QStringLiteral("客服电话 021-12345678");
    // Newest first: 5, 12, 45, 180 and 1560 minutes old, the last being 26 hours.
    return {request, chat, group, photos, notice};
}

// The new comments others left on the demo user's family shares: two unread, two read.
QList<OLRealTimeCommentPtr> newComments()
{
    // PICTURE sets two fields that belong together, the share type (2 with a picture, 1 without)
    // and the picture's address, which dressRows tests before it draws a preview. The share id is
    // made from the comment id, so each comment belongs to a share of its own.
    auto comment = [](const char* id, const QString& name, const QString& text, qint64 ago, bool read, bool picture) {
        auto e = std::make_shared<OLRealTimeComment>();
        e->commentId = QString::fromLatin1(id);
        e->shareId = QStringLiteral("share-") + QString::fromLatin1(id);
        e->shareCategory = 0;
        e->shareType = picture ? 2 : 1;
        e->shareContent = QStringLiteral("今天带孩子去了公园");
        e->sharePicture = picture ? QStringLiteral("gallery:photo1") : QString();
        e->commentContent = text;
        e->commentUserName = name;
        e->commentCreateAt = minutesAgo(ago);
        e->commentIsRead = read;
        return e;
    };
    return {comment("n1", QStringLiteral("妈妈"), QStringLiteral("照片拍得真好:/微笑"), 8, false, true),
            comment("n2", QStringLiteral("张伟"), QStringLiteral("下次带上我们"), 30, false, true),
            comment("n3", QStringLiteral("奶奶"), QStringLiteral("孩子又长高了"), 60 * 5, true, true),
            comment("n4", QStringLiteral("李娟"), QStringLiteral("天气真好"), 60 * 30, true, true)};
}

// Once the loads of the fixtures' addresses have failed: the default portraits and our drawings.
void dressRows(UIView* page)
{
    // Events run for 50 ms before a picture is set, because a load still under way could finish
    // later and change the view again.
    QEventLoop loop;
    QTimer::singleShot(50, &loop, &QEventLoop::quit);
    loop.exec();
    // findChildren searches the whole tree below PAGE, so one function serves the container, the
    // message box and the comment list; a page without such cells stays as it is.
    for (MessageBoxCell* c : page->findChildren<MessageBoxCell*>())
        c->imageviewPortrait->setImage(UIImage::imageNamed(QStringLiteral("DefaultPortrait")));
    for (RealtimeCommentCell* c : page->findChildren<RealtimeCommentCell*>()) {
        c->imgPortrait->setImage(UIImage::imageNamed(QStringLiteral("DefaultPortrait")));
        if (c->realtimeComment() && !c->realtimeComment()->sharePicture.isEmpty())
            c->imgPreview->setImage(UIImage::imageNamed(QStringLiteral("chat_photo_garden")));
    }
}

} // namespace

// Eleven pictures are tried in all: four tabs, two message boxes, the found page, two comment
// lists and two filter panels. It is one fewer when the service supplies the anonymous tab, and
// two fewer without a share manager.
int OLRenderShareContainerScreenshots(UIWindow& window, const std::function<bool(UIView*, const QString& name)>& save)
{
    int count = 0;
    OLMessageInfoList* box = OLMessageInfoList::getInstance();
    // A copy taken before the fixtures go in, since setting the list replaces it as a whole.
    const OLMessageInfoArray keptBox = box->messageInfoList();
    box->setMessageInfoList(boxEntries());

    // The container on each tab, the message tab counting the box's unread entries.
    {
        auto* share = new ShareViewController;
        window.setRootViewController(new UINavigationController(share));
        share->setTitle(QStringLiteral("动态"));
        window.makeKeyAndVisible();
        window.layoutTreeIfNeeded();
        // The badge counts what the message box holds, so the fixtures have to be in place before
        // this call.
        share->showMessageBoxUnReadBadge();
        share->imageviewAnonyNew()->setHidden(false); // as with a new anonymous share
        const struct {
            int category;
            const char* name;
        } tabs[] = {{ShareViewController::kAnonym, "Share_container_anonym"},
                    {ShareViewController::kGroups, "Share_container_groups"},
                    {ShareViewController::kMessageBox, "Share_container_messagebox"},
                    {ShareViewController::kFound, "Share_container_found"}};
        for (const auto& t : tabs) {
            // OLRenderServiceShareScreenshots saves under the same name, Share_container_anonym,
            // so rendering the tab here as well would produce that picture twice.
            if (t.category == ShareViewController::kAnonym && OLServiceScreenshotsAsked())
                continue; // the service's own feed, signed in (OLRenderServiceShareScreenshots)
            // dressRows can dress only cells that exist already, hence the switch and the layout
            // before it.
            share->showSharePage(t.category);
            window.layoutTreeIfNeeded();
            if (t.category == ShareViewController::kAnonym)
                OLFillAnonymScreenshotPages(window, qobject_cast<AnonymFilterShareViewController*>(share->anonymFilterController()));
            dressRows(share->view());
            // SAVE answers a bool, so a written picture adds 1 and a failed one 0.
            count += save(&window, QString::fromLatin1(t.name));
        }
    }

    // The message box full and empty.
    for (const bool full : {true, false}) {
        // The list is set before the page is made, and each pass makes a new page, so nothing of
        // the full box is left in the empty one.
        box->setMessageInfoList(full ? boxEntries() : OLMessageInfoArray());
        auto* page = new MessageBoxViewController;
        page->setTitle(QStringLiteral("消息"));
        window.setRootViewController(new UINavigationController(page));
        window.makeKeyAndVisible();
        window.layoutTreeIfNeeded();
        dressRows(page->view());
        count += save(&window, full ? QStringLiteral("Share_messagebox_full") : QStringLiteral("Share_messagebox_empty"));
    }
    // From here on the box holds its earlier entries again; a page added below this line does not
    // see the demo messages.
    box->setMessageInfoList(keptBox);

    // The found page.
    {
        auto* found = new ShareFoundViewController;
        found->setTitle(QStringLiteral("发现"));
        window.setRootViewController(new UINavigationController(found));
        window.makeKeyAndVisible();
        window.layoutTreeIfNeeded();
        count += save(&window, QStringLiteral("Share_found"));
    }

    // The new comments on the family feed: the unread ones with "more" below, then all of them.
    if (OLShareManager* shares = OLFactory::GetInstance()->shareManager()) {
        // Held by value, because the manager's own list is emptied on the next line.
        const QList<OLRealTimeCommentPtr> kept = shares->getRealTimeCommentList();
        shares->clearRealTimeComments();
        const QList<OLRealTimeCommentPtr> fixtures = newComments();
        // Walked backwards, so the oldest comment (n4, 30 hours) goes in first and the newest (n1,
        // 8 minutes) last, as they would have arrived.
        for (auto it = fixtures.rbegin(); it != fixtures.rend(); ++it)
            shares->addRealTimeComment(*it);
        // The manager is told by id which comments are read, here n3 and n4; n1 and n2 remain for
        // the unread picture.
        for (const OLRealTimeCommentPtr& c : fixtures)
            if (c->commentIsRead)
                shares->setRealTimeCommentRead(c->commentId);
        auto* page = new RealtimeCommentViewController;
        // The same category the fixtures carry in shareCategory.
        page->setCategory(0);
        // An empty controller lies underneath so that the page appears as a pushed one, and the
        // push is not animated so that the page is in its final place when saved.
        auto* root = new UIViewController;
        auto* nav = new UINavigationController(root);
        window.setRootViewController(nav);
        nav->pushViewController(page, false);
        window.makeKeyAndVisible();
        window.layoutTreeIfNeeded();
        dressRows(page->view());
        count += save(&window, QStringLiteral("Share_realtime_unread"));
        // Calls the button's handler in place of a tap. It can bring in new rows, so layout and
        // dressing are repeated before the second picture.
        page->btnMoreRealtimeCommentClicked();
        window.layoutTreeIfNeeded();
        dressRows(page->view());
        count += save(&window, QStringLiteral("Share_realtime_all"));
        // The fixtures are cleared first, or they would stay in the list beside the comments put
        // back.
        shares->clearRealTimeComments();
        for (auto it = kept.rbegin(); it != kept.rend(); ++it)
            shares->addRealTimeComment(*it);
    }

    // The filter panels over the anonymous page, a choice in each row.
    {
        auto* share = new ShareViewController;
        share->setTitle(QStringLiteral("动态"));
        window.setRootViewController(new UINavigationController(share));
        window.makeKeyAndVisible();
        window.layoutTreeIfNeeded();
        // Both panels live on the stack and only lend their views to the window, so each view is
        // taken out again before its panel is destroyed at the end of the block.
        SelectFilterAllVC all;
        // The choices are set before view() is first called, so that they are known when the view
        // is built.
        all.setDefaultConditionIndex(1);
        all.setDefaultOrderIndex(1);
        window.addSubview(all.view());
        all.view()->setFrame(window.bounds());
        count += save(&window, QStringLiteral("Share_filter_all"));
        all.view()->removeFromSuperview();
        SelectFilterOrderVC order;
        order.setDefaultIndex(2);
        window.addSubview(order.view());
        order.view()->setFrame(window.bounds());
        count += save(&window, QStringLiteral("Share_filter_order"));
        order.view()->removeFromSuperview();
    }
    // Leaves no demo page behind in the window for whatever uses it next.
    window.setRootViewController(nullptr);
    return count;
}

// Nothing is filled in here: the function opens the anonymous tab and waits until its newest page
// lists at least three posts, one of them with visits. If that does not happen it reports so on
// stderr and answers 0. Both ways out clear the window's root.
int OLRenderServiceShareScreenshots(UIWindow& window, const std::function<bool(UIView*, const QString& name)>& save)
{
    auto* share = new ShareViewController;
    share->setTitle(QStringLiteral("动态"));
    window.setRootViewController(new UINavigationController(share));
    window.makeKeyAndVisible();
    window.layoutTreeIfNeeded();
    share->showSharePage(ShareViewController::kAnonym);
    window.layoutTreeIfNeeded();
    // Either step can give null; the && below then skips the wait and leads straight to the
    // failure branch.
    auto* pages = qobject_cast<AnonymFilterShareViewController*>(share->anonymFilterController());
    AnonymShareViewController* newest = pages ? pages->anonymNewController() : nullptr;
    // The newest page asks the service on its own; the counts (read counts among them) follow the list.
    const bool listed = newest && OLScreenshotSpinUntil([newest] {
        // The list is read anew at each check. Three posts with 0 visits keep the wait going until
        // one of them has 1; two posts do not end it, whatever their counts.
        const QList<OLSharePtr> shares = newest->shareListController()->shareList();
        return shares.size() >= 3 && std::any_of(shares.begin(), shares.end(), [](const OLSharePtr& s) { return s->visits() > 0; });
    }, 20000);
    if (!listed) {
        QTextStream(stderr) << "screenshots: the service listed no anonymous posts with read counts\n";
        window.setRootViewController(nullptr);
        return 0;
    }
    share->showMessageBoxUnReadBadge();
    window.layoutTreeIfNeeded();
    const int count = save(&window, QStringLiteral("Share_container_anonym"));
    window.setRootViewController(nullptr);
    return count;
}
