// Adding relatives against devserver, through the window, signed in as the demo user with its forty relatives and
// reached from the home screen ("亲友", then the family panel's "添加亲友" or "绑定电视"):
// the address book's numbers checked once each (a number on two cards under the later card's name, "+86" forms
// and landlines left out), split into numbers with and without an account; "添加" adding the registered person
// and "邀请" fetching an invitation code that the SMS sheet carries with the download address; the television
// screen between its help row and its four sections.
#include "contact_service_fixture.h"

#include "Contact/AddRelativesViewController.h"
#include "Manager/OLAccountManager.h"
#include "addressbook/ABAddressBook.h"
#include "sms/MFMessageSender.h"

#include <QJsonArray>
#include <QRegularExpression>

#include "qstring_print.h"

namespace {

class AddRelativesOnService : public contacttest::ContactServiceFixture {
protected:
    void TearDown() override
    {
        ABAddressBook::setSource(nullptr);
        MFMessageComposeViewController::setSender(nullptr);
        ContactServiceFixture::TearDown();
    }
    AddRelativesViewCell* row(AddRelativesViewController* page, NSInteger section, NSInteger r)
    {
        window->layoutTreeIfNeeded();
        page->tableView()->scrollToRowAtIndexPath(NSIndexPath::indexPathForRow(r, section), UITableViewScrollPositionMiddle, false);
        window->layoutTreeIfNeeded();
        return qobject_cast<AddRelativesViewCell*>(page->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(r, section)));
    }
    static QStringList names(const QList<OLBuddyPtr>& list)
    {
        QStringList out;
        for (const OLBuddyPtr& b : list)
            out << (b->name().isEmpty() ? b->mobile() : b->name() + u'/' + b->mobile());
        out.sort(); // how names sort is the locale's
        return out;
    }
};

TEST_F(AddRelativesOnService, TheBooksNumbersAreCheckedOnceAndAddedOrInvited)
{
    demoUserSignedIn();
    const QJsonObject seeded = h.server()->postJson(
        QStringLiteral("/test/people/seed"), QJsonObject{{"people", QJsonArray{QJsonObject{{"mobile", "13712340001"}, {"realName", "王小明"}}}}});
    ASSERT_EQ(seeded.value("userIds").toArray().size(), 1);
    const QString own = OLFactory::GetInstance()->accountManager()->account()->mobile();
    ASSERT_EQ(own.size(), 11);
    ABAddressBook::setSource(std::make_unique<ABScriptedAddressBook>(
        QList<ABPerson>{ABPerson{QStringLiteral("明"), QStringLiteral("小"), {QStringLiteral("137-1234-0001")}},
                        ABPerson{QStringLiteral("我"), QString(), {own}},
                        ABPerson{QString(), QStringLiteral("表哥"), {QStringLiteral("6552 3344"), QStringLiteral("13712340009")}},
                        ABPerson{QStringLiteral("小明"), QStringLiteral("王"), {QStringLiteral("137 1234 0001"), QStringLiteral("+86 137 1234 0001")}}},
        true));
    auto sms = std::make_unique<MFScriptedMessageSender>();
    MFScriptedMessageSender* sender = sms.get();
    MFMessageComposeViewController::setSender(std::move(sms));

    auto* page = openFromFamilyPanel<AddRelativesViewController>(FamilyArrangeViewController::TagAddFamily);
    ASSERT_TRUE(page) << "亲友 → 添加亲友 opens the add-relatives screen";
    ASSERT_TRUE(oltest::waitUntil([page] { return !page->sectionListRegistered().isEmpty(); }, 15000))
        << uitest::alertMessages().join(u'|').toStdString();
    EXPECT_EQ(names(page->sectionListRegistered()), (QStringList{QStringLiteral("我/") + own, QStringLiteral("王小明/13712340001")}))
        << "B once, under the later card's name";
    EXPECT_EQ(names(page->sectionListUnregistered()), QStringList{QStringLiteral("表哥/13712340009")});

    // "添加" adds B; the row reads "已添加".
    const NSInteger bRow = page->sectionListRegistered().first()->mobile() == own ? 1 : 0;
    AddRelativesViewCell* b = row(page, 1, bRow);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->btnAdd()->currentTitle(), QStringLiteral("添加"));
    uitest::tap(b->btnAdd());
    ASSERT_TRUE(oltest::waitUntil([b] { return !b->labelAdded()->isHidden(); }, 15000)) << uitest::alertMessages().join(u'|').toStdString();
    EXPECT_EQ(b->labelAdded()->text(), QStringLiteral("已添加"));

    // Adding oneself is refused: the refusal is said and the row keeps its button.
    AddRelativesViewCell* me = row(page, 1, 1 - bRow);
    ASSERT_TRUE(me);
    uitest::tap(me->btnAdd());
    ASSERT_TRUE(oltest::waitUntil([] { return !uitest::alertMessages().isEmpty(); }, 15000)) << "the refusal is said";
    EXPECT_EQ(uitest::alertMessages(), QStringList{QStringLiteral("不能添加自己为联系人！")});
    EXPECT_FALSE(me->btnAdd()->isHidden());
    uitest::dismissAlerts();

    // "邀请" fetches a code; the SMS sheet to the number carries it and the download address.
    AddRelativesViewCell* cousin = row(page, 2, 0);
    ASSERT_TRUE(cousin);
    EXPECT_EQ(cousin->btnAdd()->currentTitle(), QStringLiteral("邀请"));
    uitest::tap(cousin->btnAdd());
    ASSERT_TRUE(oltest::waitUntil([this] { return window->rootViewController()->presentedViewController() != nullptr; }, 15000))
        << uitest::alertMessages().join(u'|').toStdString();
    auto* sheet = qobject_cast<MFMessageComposeViewController*>(window->rootViewController()->presentedViewController());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->recipients(), QStringList{QStringLiteral("13712340009")});
    EXPECT_TRUE(sheet->body().contains(QRegularExpression(QStringLiteral("邀请码：[0-9A-Za-z]{4}（")))) << sheet->body().toStdString();
    EXPECT_TRUE(sheet->body().contains(QStringLiteral("下载链接：http"))) << sheet->body().toStdString();
    uitest::tap(sheet->sendButton());
    ASSERT_TRUE(oltest::waitUntil([] { return !uitest::alertMessages().isEmpty(); }, 15000));
    EXPECT_EQ(uitest::alertMessages(), QStringList{QStringLiteral("发送成功")});
    ASSERT_EQ(sender->sent().size(), 1);
    uitest::dismissAlerts();

    // "邀请亲友": cancelling the sheet opens nothing; "短信邀请" fetches the code and opens the SMS sheet without a
    // recipient; without text messaging the user is told so instead.
    const auto chooseInvite = [&](const QString& choice) {
        uitest::tap(page->inviteButton());
        ASSERT_TRUE(oltest::waitUntil([] { return !UIActionSheet::visibleSheets().isEmpty(); }, 5000));
        uitest::tapSheetButton(UIActionSheet::visibleSheets().last(), choice);
    };
    chooseInvite(QStringLiteral("取消"));
    EXPECT_FALSE(oltest::waitUntil([this] { return window->rootViewController()->presentedViewController() != nullptr; }, 1000))
        << "a cancelled sheet opens nothing";
    chooseInvite(QStringLiteral("短信邀请"));
    ASSERT_TRUE(oltest::waitUntil([this] { return window->rootViewController()->presentedViewController() != nullptr; }, 15000))
        << uitest::alertMessages().join(u'|').toStdString();
    auto* invitation = qobject_cast<MFMessageComposeViewController*>(window->rootViewController()->presentedViewController());
    ASSERT_TRUE(invitation);
    EXPECT_TRUE(invitation->recipients().isEmpty());
    EXPECT_TRUE(invitation->body().contains(QRegularExpression(QStringLiteral("邀请码：[0-9A-Za-z]{4}（")))) << invitation->body().toStdString();
    uitest::tap(invitation->cancelButton());
    ASSERT_TRUE(oltest::waitUntil([this] { return window->rootViewController()->presentedViewController() == nullptr; }, 5000));
    EXPECT_TRUE(uitest::alertMessages().isEmpty()) << "a cancelled message says nothing";
    sender->setCanSendText(false);
    chooseInvite(QStringLiteral("短信邀请"));
    ASSERT_TRUE(oltest::waitUntil([] { return !uitest::alertMessages().isEmpty(); }, 15000));
    EXPECT_EQ(uitest::alertMessages(), QStringList{QStringLiteral("设备没有短信功能")});
    uitest::dismissAlerts();
}

// The television accounts: the demo user's two bound televisions (the relatives fixture) give four sections and the
// address book is read; deleting one by a swipe keeps the other, deleting both brings back the help row alone; a
// television bound again (another account) gives the four sections back once the relatives list changes.
TEST_F(AddRelativesOnService, TheTelevisionScreenShowsTheHelpRowOnlyWhileNoTelevisionIsBound)
{
    const QJsonObject demo = demoUserSignedIn();
    auto source = std::make_unique<ABScriptedAddressBook>(
        QList<ABPerson>{ABPerson{QStringLiteral("小明"), QStringLiteral("王"), {QStringLiteral("13712340009")}}}, true);
    ABScriptedAddressBook* book = source.get();
    ABAddressBook::setSource(std::move(source));
    auto* page = openFromFamilyPanel<AddRelativesBindTVViewController>(FamilyArrangeViewController::TagBindTV);
    ASSERT_TRUE(page) << "亲友 → 绑定电视 opens the television screen";
    UITableView* table = page->tableView();
    // What the table let go is deleted, as the running application's event loop does between events.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(page->noData()) << "the fixture's televisions are bound";
    EXPECT_EQ(page->numberOfSectionsInTableView(table), 4);
    ASSERT_EQ(page->sectionListTV().size(), 2);
    for (NSInteger r = 0; r < 2; ++r) {
        auto* tvRow = qobject_cast<AddRelativesViewCell*>(table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(r, 0)));
        ASSERT_TRUE(tvRow);
        EXPECT_TRUE(tvRow->labelName()->text().startsWith(QStringLiteral("电视账号:") + page->sectionListTV().at(r)->friendId() + u'('))
            << tvRow->labelName()->text().toStdString();
        EXPECT_TRUE(tvRow->btnAdd()->isHidden());
        EXPECT_TRUE(tvRow->labelAdded()->isHidden());
    }
    EXPECT_EQ(book->accessRequests(), 1) << "with a television the address book is read";

    const QString kept = page->sectionListTV().at(1)->friendId();
    uitest::swipeToDelete(table, NSIndexPath::indexPathForRow(0, 0));
    ASSERT_TRUE(oltest::waitUntil([page] { return page->sectionListTV().size() == 1; }, 15000)) << uitest::alertMessages().join(u'|').toStdString();
    EXPECT_FALSE(page->noData()) << "one television is left";
    EXPECT_EQ(page->numberOfSectionsInTableView(table), 4);
    EXPECT_EQ(page->sectionListTV().first()->friendId(), kept);
    window->layoutTreeIfNeeded();
    uitest::swipeToDelete(table, NSIndexPath::indexPathForRow(0, 0));
    ASSERT_TRUE(oltest::waitUntil([page] { return page->noData(); }, 15000)) << uitest::alertMessages().join(u'|').toStdString();
    window->layoutTreeIfNeeded();
    EXPECT_EQ(page->numberOfSectionsInTableView(table), 1);
    EXPECT_EQ(page->tableViewNumberOfRowsInSection(table, 0), 1);
    UITableViewCell* help = table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0));
    ASSERT_TRUE(help);
    EXPECT_EQ(help->textLabel()->text(), QStringLiteral("如何绑定电视账号"));
    EXPECT_FALSE(page->helpHeader()->isHidden());

    const QJsonObject tv = h.server()->postJson(QStringLiteral("/test/television"), QJsonObject{{"password", "246810"}});
    ASSERT_FALSE(tv.value("userId").toString().isEmpty());
    h.server()->postJson(QStringLiteral("/test/relatives/link"), QJsonObject{{"a", demo.value("userId")}, {"b", tv.value("userId")}});
    OLFactory::GetInstance()->buddyManager()->asyncGetBuddyList();
    ASSERT_TRUE(oltest::waitUntil([page] { return !page->noData(); }, 15000)) << "a television bound again";
    EXPECT_EQ(page->numberOfSectionsInTableView(table), 4);
    EXPECT_EQ(page->sectionListTV().size(), 1);
    EXPECT_TRUE(page->helpHeader()->isHidden());
}

} // namespace
