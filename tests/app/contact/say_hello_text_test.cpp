// The greeting writer through the window with a greeting manager held in memory: the 25-character cut of typed,
// pasted and input-method text (a composition in progress is never cut, what it commits is), sending the text to
// the page's person, a refusal said at once or in the answer keeping the page and its text, and a page without a
// person closing without a request.
#include "ol_test_wait.h"
#include "ui_driving.h"

#include "Base/OLAsyncResult.h"
#include "Base/OLEventHandler.h"
#include "Common/BaseViewController.h"
#include "Contact/ContactSayHelloTextViewController.h"
#include "Manager/Model/OLBuddy.h"
#include "Manager/OLGreetingManager.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QPlainTextEdit>
#include <QTest>

#include "qstring_print.h"

namespace {

OLError refusal(const QString& text)
{
    return OLError(QLatin1String(OLErrorDomain), 1, {{QLatin1String(OLErrorMessageKey), text}});
}

// Takes every greeting; refuses at once or in its answer when told to.
class GreetingRecorder : public OLGreetingManagerDelegate {
public:
    void initialize() override {}
    void reset() override {}
    bool asyncClearGreetings(OLAsyncCallback, OLError*) override { return false; }
    bool asyncGreet(const QString& friendId, const QString& content, OLAsyncCallback callback, OLError* error) override
    {
        sent.append({friendId, content});
        if (refuseAtOnce) {
            if (error)
                *error = refusal(QStringLiteral("没有网络连接"));
            return false;
        }
        answers.append(callback);
        return true;
    }
    bool asyncSetGreetingsReadByUserId(const QString&, OLAsyncCallback, OLError*) override { return false; }
    OLGreetingList greetingList() const override { return {}; }
    const OLEventHandler& eventGreetingListUpdate() const override { return m_event; }

    QList<std::pair<QString, QString>> sent;
    QList<OLAsyncCallback> answers;
    bool refuseAtOnce = false;

private:
    OLEventHandler m_event{QStringLiteral("ol.test.greetings")};
};

class SayHelloTextPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = std::make_unique<UIWindow>(CGRect(0, 0, 375, 667));
        page = new ContactSayHelloTextViewController;
        page->setGreetingManager(&greetings);
        window->setRootViewController(nav = new UINavigationController(new UIViewController));
        window->makeKeyAndVisible();
    }
    void TearDown() override
    {
        uitest::dismissAlerts();
        window.reset();
    }
    void openFor(const QString& friendId)
    {
        if (!friendId.isEmpty()) {
            auto person = std::make_shared<OLBuddy>();
            person->setFriendId(friendId);
            person->setName(QStringLiteral("陈阿姨"));
            setBuddy(page, person);
        }
        nav->pushViewController(page, false);
        window->layoutTreeIfNeeded();
    }
    // What an input method sends as the user composes and commits.
    void inputMethod(const QString& composing, const QString& commit)
    {
        QInputMethodEvent e(composing, {});
        e.setCommitString(commit);
        QApplication::sendEvent(page->textView()->editor(), &e);
    }
    void tapSend() { uitest::tapTitled(nav->view(), QStringLiteral("发送")); }

    GreetingRecorder greetings;
    std::unique_ptr<UIWindow> window;
    UINavigationController* nav = nullptr;
    ContactSayHelloTextViewController* page = nullptr;
};

const QString kTwentyFour = QStringLiteral("我是小梅，王建军的女儿，在杭州读书，想认识一下您");

TEST_F(SayHelloTextPage, TheTextStopsAt25CharactersButNeverCutsACompositionInProgress)
{
    openFor(QStringLiteral("30001"));
    ASSERT_EQ(kTwentyFour.size(), 24);

    // Typing: the 26th character goes.
    uitest::type(page->textView(), kTwentyFour + QStringLiteral("您呀"));
    EXPECT_EQ(page->textView()->text(), kTwentyFour + QStringLiteral("您"));

    // Pasting 40 characters leaves their first 25.
    page->textView()->setText(QString());
    const QString forty = kTwentyFour + kTwentyFour.left(16);
    QApplication::clipboard()->setText(forty);
    QTest::keyClick(page->textView()->editor(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(page->textView()->text(), forty.left(25));

    // An input method commits "您好" and goes on composing "ma": 26 characters stand while it composes, and the
    // composition is still there; its commit brings the cut.
    page->textView()->setText(kTwentyFour);
    page->textView()->editor()->moveCursor(QTextCursor::End);
    inputMethod(QStringLiteral("ni"), {});
    EXPECT_EQ(page->textView()->markedText(), "ni");
    inputMethod(QStringLiteral("ma"), QStringLiteral("您好"));
    EXPECT_EQ(page->textView()->text(), kTwentyFour + QStringLiteral("您好")) << "no cut while composing";
    EXPECT_EQ(page->textView()->markedText(), "ma");
    inputMethod({}, QStringLiteral("吗"));
    EXPECT_EQ(page->textView()->text(), kTwentyFour + QStringLiteral("您")) << "the commit is cut with the rest";
    EXPECT_FALSE(page->textView()->hasMarkedText());

    // A composition given up leaves an overlong text cut too.
    page->textView()->setText(kTwentyFour.left(23));
    page->textView()->editor()->moveCursor(QTextCursor::End);
    inputMethod(QStringLiteral("hao"), QStringLiteral("您好啊"));
    EXPECT_EQ(page->textView()->text().size(), 26);
    inputMethod({}, {});
    EXPECT_EQ(page->textView()->text(), kTwentyFour.left(23) + QStringLiteral("您好"));
}

TEST_F(SayHelloTextPage, SendingGoesToThePagesPersonAndARefusalKeepsThePageWithItsText)
{
    openFor(QStringLiteral("30001"));
    uitest::type(page->textView(), QStringLiteral("您好"));

    greetings.refuseAtOnce = true;
    tapSend();
    EXPECT_EQ(uitest::alertMessages(), QStringList{QStringLiteral("没有网络连接")}) << "a request refused at once is said";
    EXPECT_EQ(nav->topViewController(), page);
    uitest::dismissAlerts();

    greetings.refuseAtOnce = false;
    tapSend();
    ASSERT_EQ(greetings.answers.size(), 1);
    EXPECT_EQ(greetings.sent.last(), std::make_pair(QStringLiteral("30001"), QStringLiteral("您好")));
    greetings.answers.takeFirst().invoke(OLAsyncResult::failure(refusal(QStringLiteral("对方暂时不接受招呼"))));
    EXPECT_EQ(uitest::alertMessages(), QStringList{QStringLiteral("对方暂时不接受招呼")});
    EXPECT_EQ(nav->topViewController(), page) << "a refused answer keeps the page";
    EXPECT_EQ(page->textView()->text(), QStringLiteral("您好"));
    uitest::dismissAlerts();

    tapSend();
    ASSERT_EQ(greetings.answers.size(), 1);
    greetings.answers.takeFirst().invoke(OLAsyncResult::success());
    EXPECT_TRUE(oltest::waitUntil([this] { return nav->topViewController() != page; }, 5000)) << "a greeting taken closes the page";
}

TEST_F(SayHelloTextPage, APageWithoutAPersonClosesWithoutARequest)
{
    openFor({});
    uitest::type(page->textView(), QStringLiteral("您好"));
    tapSend();
    EXPECT_TRUE(oltest::waitUntil([this] { return nav->topViewController() != page; }, 5000));
    EXPECT_TRUE(greetings.sent.isEmpty());
}

} // namespace
