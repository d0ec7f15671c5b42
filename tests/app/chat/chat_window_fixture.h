#pragma once
// What the chat tests share: the two sides of a person chat (kMe and kPeer) with a builder of one message between
// them and the text a bubble shows; for the screens' tests a temporary data root and message store for the user
// kMe, a real chat manager on it whose sends are recorded in `sent` (the service time fixed at kStart plus 100
// minutes), and an offscreen window the screen under test is shown in.
#include "Chat/ChatViewController.h"
#include "Chat/SystemEmotionController.h"
#include "Common/BaseViewController.h"
#include "Helper/OLMessageDBHelper.h"
#include "Helper/OLPersistentHelper.h"
#include "Manager/OLMessageManager.h"
#include "fixed_chat_lists.h"
#include "fixed_login_state.h"
#include "fixed_own_account.h"
#include "manual_wall_clock.h"
#include "message_sender.h"
#include "ol_test_wait.h"
#include "uikit/UIKit.h"
#include "clone_paths.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "qstring_print.h"

namespace chattest {

inline const QString kMe = QStringLiteral("100");
inline const QString kPeer = QStringLiteral("55");
inline constexpr qint64 kStart = 1765872000000; // 2025-12-16 08:00 UTC

// The one-to-one chat with kPeer ("妈妈"), its person record handed over as a caller hands it (no lookup by id),
// on MANAGER.
inline ChatViewController* personChat(OLMessageManager* manager)
{
    auto* chat = new ChatViewController;
    auto peer = std::make_shared<OLBuddy>();
    peer->setFriendId(kPeer);
    peer->setName(QStringLiteral("妈妈"));
    setBuddy(chat, peer);
    chat->setMessageManager(manager);
    return chat;
}

// A person-chat message of TYPE sent by kMe (SENT) or received from kPeer, its tid named after its type.
inline OLMessagePtr message(int type, bool sent, const QString& content = {})
{
    auto m = std::make_shared<OLMessage>();
    m->setType(type);
    m->setRole(1);
    m->setFromId(sent ? kMe : kPeer);
    m->setToId(sent ? kPeer : kMe);
    m->setContent(content);
    m->setMessageTid(QStringLiteral("tid-%1").arg(type));
    return m;
}

// A bubble's text as shown, without the blank the markup parser ends its text with.
inline QString shownText(const NSAttributedString& s)
{
    QString text = s.string();
    if (text.endsWith(u' '))
        text.chop(1);
    return text;
}

struct Sent {
    QString number, content, type;
};

class ChatWindowFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        UIView::setAnimationsCompleteImmediately(true);
        UIImage::addResourceFolder(QString::fromStdString(oltest::sourcePath("resources/images")));
        SystemEmotionController::GetInstance();
        OLPersistentHelper::setDataRoot(dir.filePath("root"));
        OLPersistentHelper::setCurrentUserId(kMe);
        store.initializeWithPath(dir.filePath("message.dat"));
        manager.setStore(&store);
        sender.send = [this](const QString& n, const QString& c, const QString& t, OLError*) {
            sent.push_back({n, c, t});
            return int(sent.size());
        };
        login.serverTimeMs = now;
        account.userIdValue = kMe;
        account.mobileValue = QStringLiteral("13800000100");
        account.tokenValue = QStringLiteral("tok");
        lists.relative = true;
        manager.setClock(&clock);
        manager.setOwnAccount(&account);
        manager.setChatLists(&lists);
    }
    // A screen's own stand-ins are put back after closeWindow() and before this.
    void TearDown() override
    {
        closeWindow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        store.close();
        store.waitForQueuedWork();
        OLPersistentHelper::setCurrentUserId(QString());
        OLPersistentHelper::setDataRoot(QString());
    }
    void closeWindow() { window.reset(); }

    // The I-th message of a history ten minutes apart, sent by kMe for odd I; the box's last message id follows it.
    OLMessagePtr historyMessage(int i, int type, const QString& content)
    {
        auto m = std::make_shared<OLMessage>();
        m->setMessageTid(QStringLiteral("t%1").arg(i, 3, 10, QLatin1Char('0')));
        m->setLocalId(m->messageTid());
        m->setType(type);
        m->setRole(1);
        m->setFromId(i % 2 ? kMe : kPeer);
        m->setToId(i % 2 ? kPeer : kMe);
        m->setContent(content);
        m->setServerTime(kStart + qint64(i) * 10 * 60000);
        lists.boxTid = m->messageTid();
        return m;
    }
    void storeMessages(const OLMessageList& history)
    {
        bool stored = false;
        store.asyncAddMessagesDB(history, OLAsyncCallback([&](const OLAsyncResult& r) { stored = r.successed(); }));
        store.waitForQueuedWork();
        ASSERT_TRUE(oltest::waitUntil([&] { return stored; }));
    }
    // Shows CHAT in a navigation stack of a fresh window (320x568 unless SIZE says) and loads its view.
    void showInWindow(UIViewController* chat, const CGSize& size = CGSize(320, 568))
    {
        window = std::make_unique<UIWindow>(CGRect(0, 0, size.width(), size.height()));
        window->setRootViewController(new UINavigationController(chat));
        window->makeKeyAndVisible();
        chat->view();
    }

    QTemporaryDir dir;
    OLMessageDBHelper store;
    oltest::MessageSender sender;
    const qint64 now = kStart + 100 * 60000; // the service's and the device's clock
    const oltest::ManualWallClock clock{now};
    oltest::FixedLoginState login;
    oltest::FixedOwnAccount account;
    oltest::FixedChatLists lists;
    OLMessageManager manager{{.sender = &sender, .login = &login}};
    std::vector<Sent> sent;
    std::unique_ptr<UIWindow> window;
};

} // namespace chattest
