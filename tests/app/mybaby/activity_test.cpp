// The contest's activity, tactics and invitation pages offscreen through the window. The activity page's gift
// button opens the service's page in the application's web page, and is disabled when the configuration has no
// "h5_babydidi". The tactics rows are as tall as their labels plus their fixed parts (table). The invitation list
// over the address-book stand-in lists the 11-digit numbers by name ("未知" for a card without one), asks for access
// without blocking (nothing is listed before the answer arrives), lists none after a refusal, and "拉票" hands the
// text-message stand-in the number and the body.
#include "contest_pages.h"
#include "main_fixture.h"
#include "ui_driving.h"

#include "BabyShow/MyBaby/BabyShowActivityInviteViewController.h"
#include "BabyShow/MyBaby/BabyShowActivityViewController.h"
#include "Manager/OLConfigManager.h"
#include "OLAppMain.h"
#include "Utils/OLServerConfig.h"
#include "Web/WebViewController.h"
#include "addressbook/ABAddressBook.h"
#include "sms/MFMessageSender.h"

#include "qstring_print.h"

// The browser engine's set-up comes before the application object (the gift page opens in it).
extern "C" void ol_test_before_application() { OLPrepareWebPages(); }

namespace {

class ActivityPages : public maintest::MainScreenFixture {
protected:
    void TearDown() override
    {
        ABAddressBook::setSource(nullptr);
        MFMessageComposeViewController::setSender(nullptr);
        MainScreenFixture::TearDown();
    }
    // T must be the class that the storyboard scene really holds. Callers assert the returned
    // pointer before using it.
    template <class T>
    T* open(const char* board, const char* scene)
    {
        return contesttest::pushScene<T>(stack(), window, board, scene);
    }
    // Changes the value on the server first, then has the client fetch its configuration and waits
    // for the answer, so a page opened afterwards reads the new value. A failed ASSERT in here
    // leaves only this helper: the failure is recorded, but the calling test runs on.
    void setConfig(const char* key, const QString& value)
    {
        h.server()->postJson(QStringLiteral("/test/config"), QJsonObject{{"key", key}, {"value", value}});
        OLConfigManager* config = OLFactory::GetInstance()->configManager();
        ASSERT_TRUE(logintest::AppHarness::await([config](const OLAsyncCallback& cb, OLError* error) {
                        return config->asyncGetServerConfig(cb, error);
                    }).successed());
    }
    // Gives each listed buddy as name/number. The name is the stored one, not the label's text, so
    // a card without a name reads "/13900139000" here while its cell shows "未知".
    static QStringList namesOf(BabyShowActivityInviteViewController* s)
    {
        QStringList out;
        for (const OLBuddyPtr& b : s->sectionListAddressBook())
            out.append(b->name() + u'/' + b->mobile());
        return out;
    }
    // A table view hands out cells only for rows on show, so the row is scrolled into view and
    // laid out before its cell is asked for. Without that the result could be null.
    BabyShowActivityInviteCell* contactRow(BabyShowActivityInviteViewController* s, int row)
    {
        const NSIndexPath index = NSIndexPath::indexPathForRow(row, BabyShowActivityInviteViewController::kContactsSection);
        s->tableView()->scrollToRowAtIndexPath(index, UITableViewScrollPositionMiddle, false);
        window->layoutTreeIfNeeded();
        return qobject_cast<BabyShowActivityInviteCell*>(s->tableView()->cellForRowAtIndexPath(index));
    }
    // Four cards, of which two end up listed. "138-0013-8000" loses its hyphens and becomes
    // 13800138000, and the nameless card has eleven digits already. "+86 13800138001" has thirteen
    // digits and 10086 has five, so both are left out.
    static QList<ABPerson> people()
    {
        return {ABPerson{QStringLiteral("小红"), QStringLiteral("李"), {QStringLiteral("138-0013-8000")}},
                ABPerson{QStringLiteral("强"), QStringLiteral("王"), {QStringLiteral("+86 13800138001")}},
                ABPerson{QStringLiteral("客服"), QString(), {QStringLiteral("10086")}},
                ABPerson{QString(), QString(), {QStringLiteral("13900139000")}}};
    }
};

} // namespace

TEST_F(ActivityPages, TheGiftButtonOpensTheServicePageAndIsDisabledWithoutIt)
{
    ASSERT_TRUE(signIn());
    // Must come before the page is opened: the button's state is checked as soon as the page is
    // up.
    setConfig("h5_babydidi", QString());
    auto* page = open<BabayShowActivityViewController>("BabyActivity", "babyActivity");
    ASSERT_TRUE(page);
    EXPECT_FALSE(page->btnGet()->isEnabled()) << "no address: nothing to open";
    uitest::tapBack(page);

    // The address points at the test's own server, so opening the gift page needs no outside
    // network.
    const QString didi = QStringLiteral("http://%1/h5/babydidi").arg(h.server()->hostPort());
    setConfig("h5_babydidi", didi);
    // The page is opened anew after the change; nothing here expects a page already open to follow
    // the configuration.
    page = open<BabayShowActivityViewController>("BabyActivity", "babyActivity");
    ASSERT_TRUE(page);
    ASSERT_TRUE(page->btnGet()->isEnabled());
    // The picture keeps its proportions across the page less its margins, and its row holds it.
    const CGFloat w = page->view()->bounds().width() - 2 * page->imgActivity()->frame().x();
    EXPECT_NEAR(page->imgActivity()->frame().width(), w, 0.5);
    // The picture is twice as wide as it is high, and the height is rounded down: a width of 301
    // gives 150, not 150.5.
    EXPECT_NEAR(page->imgActivity()->frame().height(), std::floor(w / 2), 0.5) << "a 600 x 300 picture";
    // The row adds the picture's top offset twice, leaving the same gap below the picture as above
    // it.
    EXPECT_NEAR(page->tableViewHeightForRowAtIndexPath(page->tableView(), NSIndexPath::indexPathForRow(1, 0)),
                page->imgActivity()->frame().height() + 2 * page->imgActivity()->frame().y(), 0.01);
    EXPECT_NEAR(page->tableViewHeightForRowAtIndexPath(page->tableView(), NSIndexPath::indexPathForRow(2, 0)),
                page->lblAcitivtyContent()->frame().height() + 50, 0.01);
    uitest::tap(page->btnGet());
    auto* web = waitForPushed<WebViewController>();
    ASSERT_TRUE(web) << "the gift package opens in the application's web page";
    // Only the beginning is compared, which leaves room for anything appended to the configured
    // address.
    EXPECT_TRUE(web->property("webUrl").toString().startsWith(didi)) << web->property("webUrl").toString().toStdString();
}

TEST_F(ActivityPages, TacticsRowsAreTheirLabelsPlusTheirFixedParts)
{
    ASSERT_TRUE(signIn());
    for (CGFloat width : {320.0, 375.0, 414.0}) {
        SCOPED_TRACE(width);
        // The window is resized before the page is opened, so the labels are measured at this
        // round's width from the start.
        window->setFrame(CGRect(0, 0, width, 568));
        auto* page = open<BabyShowActivityTacticViewController>("ChildrenPresentation", "babyActivityTactic");
        ASSERT_TRUE(page);
        // Each extra is the part of a row's height that does not depend on its text: 23 for row 0,
        // 168 for rows 1 to 3 and 53 for rows 4 to 7. A label 40 high in row 4 therefore needs a
        // row of 93.
        const struct {
            int row;
            CGFloat extra;
        } rows[] = {{0, 5 + 18}, {1, 150 + 18}, {2, 150 + 18}, {3, 150 + 18}, {4, 35 + 18}, {5, 35 + 18}, {6, 35 + 18}, {7, 35 + 18}};
        for (const auto& r : rows) {
            SCOPED_TRACE(r.row);
            UILabel* label = page->labelOfRow(r.row);
            ASSERT_TRUE(label);
            EXPECT_EQ(label->text(), BabyShowActivityTacticViewController::contentOfRow(r.row));
            EXPECT_NEAR(label->frame().width(), page->view()->bounds().width() - 20, 0.01);
            EXPECT_GT(label->frame().height(), 0);
            EXPECT_NEAR(page->tableViewHeightForRowAtIndexPath(page->tableView(), NSIndexPath::indexPathForRow(r.row, 0)),
                        label->frame().height() + r.extra, 0.01);
        }
        // A longer text makes its label and row taller; the other rows keep theirs.
        const CGFloat before = page->tableViewHeightForRowAtIndexPath(page->tableView(), NSIndexPath::indexPathForRow(4, 0));
        // Row 5 has the same fixed part as row 4, so it would show a change that wrongly spread to
        // its neighbour.
        const CGFloat other = page->tableViewHeightForRowAtIndexPath(page->tableView(), NSIndexPath::indexPathForRow(5, 0));
        // Three times the text at an unchanged width needs more lines. The heights are then asked
        // for again directly, without reloading the table.
        page->updateLabel(page->labelOfRow(4), BabyShowActivityTacticViewController::contentOfRow(4).repeated(3));
        EXPECT_GT(page->tableViewHeightForRowAtIndexPath(page->tableView(), NSIndexPath::indexPathForRow(4, 0)), before);
        EXPECT_EQ(page->tableViewHeightForRowAtIndexPath(page->tableView(), NSIndexPath::indexPathForRow(5, 0)), other);
        // Popped without animation, so the next width starts from the same stack and not on top of
        // this page.
        stack()->popViewControllerAnimated(false);
    }
}

TEST_F(ActivityPages, TheInvitationListsElevenDigitNumbersByNameAndCanvassesByText)
{
    ASSERT_TRUE(signIn());
    // Installed before the screen opens, because the screen asks for access by itself. The flag is
    // the answer it will get: true grants access, false refuses it.
    ABAddressBook::setSource(std::make_unique<ABScriptedAddressBook>(people(), true));
    auto sms = std::make_unique<MFScriptedMessageSender>();
    // The plain pointer is taken before the move, since sms is empty afterwards. The sender stays
    // alive until TearDown replaces it, so it can be questioned and changed throughout the test.
    MFScriptedMessageSender* sender = sms.get();
    MFMessageComposeViewController::setSender(std::move(sms));

    auto* screen = open<BabyShowActivityInviteViewController>("ChildrenPresentation", "babyActivityInvite");
    ASSERT_TRUE(screen);
    // Has to stand before the wait below, which lets the pending answer arrive.
    EXPECT_TRUE(screen->sectionListAddressBook().isEmpty()) << "the answer comes later: the screen did not wait for it";
    ASSERT_TRUE(oltest::waitUntil([&] { return screen->sectionListAddressBook().size() == 2; }));
    // In the order of their display names: "未知" before "李小红".
    EXPECT_EQ(namesOf(screen), (QStringList{QStringLiteral("/13900139000"), QStringLiteral("李小红/13800138000")}));
    EXPECT_EQ(screen->addressBookDictionary().size(), 2);
    ASSERT_EQ(screen->tableView()->numberOfRowsInSection(BabyShowActivityInviteViewController::kContactsSection), 2);
    BabyShowActivityInviteCell* nameless = contactRow(screen, 0);
    BabyShowActivityInviteCell* named = contactRow(screen, 1);
    ASSERT_TRUE(named && nameless);
    EXPECT_EQ(named->labelName()->text(), QStringLiteral("李小红"));
    EXPECT_EQ(nameless->labelName()->text(), QStringLiteral("未知"));
    EXPECT_EQ(named->btnInvite()->currentTitle(), QStringLiteral("拉票"));

    // The cell is fetched again instead of reusing the earlier pointer, which also makes sure the
    // row is on screen for the tap.
    uitest::tap(contactRow(screen, 1)->btnInvite());
    // The composer may be presented by the screen itself or by the window's root controller, so
    // both are looked at.
    ASSERT_TRUE(oltest::waitUntil([&] { return screen->presentedViewController() || window->rootViewController()->presentedViewController(); }));
    UIViewController* shown = screen->presentedViewController() ? screen->presentedViewController() : window->rootViewController()->presentedViewController();
    auto* composer = qobject_cast<MFMessageComposeViewController*>(shown);
    ASSERT_TRUE(composer);
    EXPECT_EQ(composer->recipients(), QStringList{QStringLiteral("13800138000")});
    EXPECT_EQ(composer->body(), BabyShowActivityInviteCell::messageBody());
    // The text is pinned only as far as "http"; the download address after it may vary.
    EXPECT_TRUE(composer->body().startsWith(QStringLiteral("我参加了托维玛秀萌宝大赛，快来帮我投票，你也有机会获得钻戒大奖~ 下载地址:http")))
        << composer->body().toStdString();
    uitest::tap(composer->sendButton());
    ASSERT_TRUE(oltest::waitUntil([] { return !uitest::alertMessages().isEmpty(); }));
    EXPECT_EQ(uitest::alertMessages(), QStringList{QStringLiteral("发送成功")});
    ASSERT_EQ(sender->sent().size(), 1);
    EXPECT_EQ(sender->sent().first().recipients, QStringList{QStringLiteral("13800138000")});
    // The alert must be gone before the next step, or the following wait would be satisfied at
    // once by this old message.
    uitest::dismissAlerts();

    // Without text messaging the user is told so and no composer opens.
    sender->setCanSendText(false);
    uitest::tap(contactRow(screen, 0)->btnInvite());
    ASSERT_TRUE(oltest::waitUntil([] { return !uitest::alertMessages().isEmpty(); }));
    EXPECT_EQ(uitest::alertMessages(), QStringList{QStringLiteral("设备没有短信功能")});
    // The count is still 1 from the first message, so the second tap sent nothing.
    EXPECT_EQ(sender->sent().size(), 1);
    uitest::dismissAlerts();

    // The introduction row's button opens the tactics page.
    const NSIndexPath intro = NSIndexPath::indexPathForRow(0, BabyShowActivityInviteViewController::kIntroSection);
    // Fetching the contact rows may have scrolled the introduction out of view, so it is brought
    // back before its cell is asked for.
    screen->tableView()->scrollToRowAtIndexPath(intro, UITableViewScrollPositionTop, false);
    window->layoutTreeIfNeeded();
    auto* introCell = qobject_cast<BabyShowActivityIntroCell*>(screen->tableView()->cellForRowAtIndexPath(intro));
    ASSERT_TRUE(introCell);
    uitest::tap(introCell->btnViewDetail());
    auto* tactics = waitForPushed<BabyShowActivityTacticViewController>();
    ASSERT_TRUE(tactics);

    // Back on the list, "活动详情" opens the activity page through the application's navigation.
    uitest::tapBack(tactics);
    // Waits until the list is on top again, so that the title tapped next is looked up in the
    // list's own navigation bar.
    ASSERT_TRUE(oltest::waitUntil([&] { return stack()->topViewController() == screen; }));
    uitest::tapTitled(stack()->navigationBar(), QStringLiteral("活动详情"));
    ASSERT_TRUE(waitForPushed<BabayShowActivityViewController>());
}

TEST_F(ActivityPages, ARefusedAddressBookListsNone)
{
    ASSERT_TRUE(signIn());
    // The same cards as in the granted case, so an empty list can come only from the refusal and
    // not from a lack of usable numbers.
    auto source = std::make_unique<ABScriptedAddressBook>(people(), false);
    ABScriptedAddressBook* book = source.get();
    ABAddressBook::setSource(std::move(source));
    auto* screen = open<BabyShowActivityInviteViewController>("ChildrenPresentation", "babyActivityInvite");
    ASSERT_TRUE(screen);
    // Makes sure the screen has really asked. Without this the empty list below would prove
    // nothing, as the list is empty before any answer too.
    ASSERT_TRUE(oltest::waitUntil([&] { return book->accessRequests() == 1; }));
    oltest::drainEvents(10); // the refusal arrives and is handled: still nothing to list
    EXPECT_TRUE(screen->sectionListAddressBook().isEmpty());
    EXPECT_EQ(screen->tableView()->numberOfRowsInSection(BabyShowActivityInviteViewController::kContactsSection), 0);
    // The section keeps its heading even with no rows under it.
    EXPECT_EQ(screen->tableViewTitleForHeaderInSection(screen->tableView(), BabyShowActivityInviteViewController::kContactsSection),
              QStringLiteral("去拉手机通讯录亲友"));
}
