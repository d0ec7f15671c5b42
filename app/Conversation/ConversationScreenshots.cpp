/*
 * Renders the conversation screens, the sticker picker and three surprises from fixed sample data,
 * passing each view to the save callback. The two classes fill their lists in their constructors
 * and stand in for the managers the list controller would otherwise take from the registry. The
 * render function shows one stage after another, taking each down before the objects it uses go
 * out of scope. Its result counts the saves that answered true.
 */
#include "ConversationScreenshots.h"

#include "Base/OLEventHandler.h"
#include "Chat/FixedStickerList.h"
#include "Chat/SurpriseStage.h"
#include "Chat/SurpriseViewController.h"
#include "Chat/SurpriseXMLParser.h"
#include "Common/OLStyle.h"
#include "ConversationListViewController.h"
#include "FixedConversationList.h"
#include "FixedGreetingList.h"
#include "Helper/OLPersistentHelper.h"
#include "Manager/OLConversationManager.h"
#include "Manager/OLGreetingManager.h"
#include "Manager/OLSurpriseManager.h"
#include "uikit/UIClock.h"

#include <QCoreApplication>
#include <QDir>

namespace {

// The demo user's conversations.
class FixedConversations : public FixedConversationList {
public:
    FixedConversations()
    {
        const qint64 now = UIClock::currentDateTime().toMSecsSinceEpoch();
        // Kept in 64 bits because 365 * day is 31,536,000,000, too large for a 32-bit int.
        const qint64 day = 24LL * 3600 * 1000;
        const struct {
            const char* name;
            int type;
            const char* content;
            qint64 ago;
            int unread;
        } rows[] = {
            {"王秀英", 1, "<font color=\"red\">晚饭吃了吗？</font>", 60000, 2},
            {"李建国", 2, "", 120000, 1},
            {"杨勇", 10, "75", 180000, 0},
            {"刘伟", 4, "", 240000, 12},
            {"周芳", 51, "3725", day, 4},
            {"黄磊", 11, "0", day + 60000, 3},
            {"徐娟", 1, "生日快乐！:/太阳", day + 120000, 0},
            {"孙涛", 52, "0", 365 * day, 6},
            {"马丽", 1, "新年快乐，身体健康！", 365 * day + 60000, 0},
        };
        // Ids follow the order of the rows, from 10101 to 10109.
        int id = 10101;
        for (const auto& r : rows) {
            auto c = std::make_shared<OLConversation>();
            c->setFriendId(QString::number(id++));
            c->setFriendName(QString::fromUtf8(r.name));
            c->setMessageType(r.type);
            c->setMessageContent(QString::fromUtf8(r.content));
            // Ages count back from the same UIClock the list compares with, so the first rows stay
            // minutes old whenever this runs.
            c->setMessageServerTime(now - r.ago);
            c->setMessageUnreadCount(r.unread);
            list.append(c);
        }
    }
};

class FixedGreetings : public FixedGreetingList {
public:
    FixedGreetings()
    {
        // Two of the three are unread, so the greeting button shows 2.
        const struct {
            const char *id, *name, *content;
            bool read;
        } rows[] = {{"30001", "林小雨", "你好，我是你表姐的同学", false},
                    {"30002", "周海", "好久不见，最近好吗？", false},
                    {"30003", "陈阿姨", "我是楼下的陈阿姨", true}};
        qint64 time = 1766000000000;
        for (const auto& r : rows) {
            auto g = std::make_shared<OLGreeting>();
            g->greetingId = g->friendId = QString::fromUtf8(r.id);
            g->name = QString::fromUtf8(r.name);
            g->content = QString::fromUtf8(r.content);
            g->isRead = r.read;
            // The hour is taken off before storing: the first greeting gets 1765996400000 and each
            // later one is an hour older.
            g->serverTime = time -= 3600000;
            list.append(g);
        }
    }
};

} // namespace

int OLRenderConversationScreenshots(UIWindow& window, const std::function<bool(UIView*, const QString& name)>& save)
{
    int count = 0;
    FixedConversations conversations;
    FixedGreetings greetings;
    auto* list = new ConversationListViewController;
    // Both managers are set before the window shows the controller, because viewDidLoad already
    // reads them.
    list->setConversationManager(&conversations);
    list->setGreetingManager(&greetings);
    window.setRootViewController(new UINavigationController(list));
    window.makeKeyAndVisible();
    count += save(&window, QStringLiteral("Conversation_list"));
    list->sayHelloButtonClicked();
    // Lets events queued by the animated push run before the picture is taken.
    QCoreApplication::processEvents();
    count += save(&window, QStringLiteral("Conversation_greetings"));
    // Takes the controllers off the window while the local managers they point to still exist.
    window.setRootViewController(nullptr);

    const QString root = OLPersistentHelper::localSurprisePath();
    FixedStickerList stickers(root);
    auto* picker = new SurpriseViewController;
    picker->setSurpriseManager(&stickers);
    UIView page(CGRectMake(0, 0, 320, 216));
    page.setBackgroundColor(OLPalette::groupedBackground());
    picker->view()->setFrame(page.bounds());
    page.addSubview(picker->view());
    page.show();
    count += save(&page, QStringLiteral("Chat_surprise_picker"));
    // The picker goes while the page holding its view and the sticker list it uses are both alive.
    delete picker;

    for (const QString& code : {QStringLiteral("rose"), QStringLiteral("heart"), QStringLiteral("fireworks")}) {
        UIView chat(CGRectMake(0, 0, 320, 568));
        chat.setBackgroundColor(OLPalette::warmBackground());
        chat.show();
        auto stage = SurpriseXMLParser::loadSurprise(root + "/festive/" + code + "/config.xml");
        // A surprise that does not load is left out of the pictures and the count.
        if (!stage)
            continue;
        // Gives the stage the layer to draw into, so it has to be set before start.
        stage->stageParam->parentLayer = SurpriseLayer::layerOfView(&chat);
        stage->start(false);
        stage->run(code == QLatin1String("fireworks") ? 0.45f : 0.5f);
        count += save(&chat, QStringLiteral("Chat_surprise_%1_half").arg(code));
        // Stopped while chat, whose layer the stage draws into, still exists; chat ends with this
        // turn of the loop.
        stage->stop();
    }
    return count;
}
