// Adding people, against devserver through the window, signed in as the demo user with its forty relatives: the
// contact list's "添加" opens the add-contact screen, whose rows open the number search and the address book. The number search answers each text with
// its note (the own number, a contact's id, an empty field, a number nobody has, a refusal of the service other
// than "no such user") and opens the page of a person found. The address book (devserver's vCard fixture) is read
// only once access is granted, lists every mobile number once in the section its account puts it in, filters by
// name or number, adds a registered person and invites one without an account by SMS.
#include "contact_service_fixture.h"
#include "clone_paths.h"

#include "Base/OLError.h"
#include "Contact/AddMobileContactController.h"
#include "Contact/AddPhoneBookContactViewController.h"
#include "Contact/ContactAddCell.h"
#include "Contact/ContactAddViewController.h"
#include "Manager/Model/OLAccount.h"
#include "Manager/OLAccountManager.h"
#include "addressbook/ABAddressBook.h"
#include "sms/MFMessageComposeViewController.h"
#include "qr/AVCapture.h"
#include "qr/QRCodeGenerator.h"
#include "Utils/OLLibUtils.h"
#include "Utils/OLUserDefaults.h"

#include <QJsonArray>
#include <QPainter>
#include <QTest>

#include <algorithm>

#include <atomic>
#include <thread>

#include "qstring_print.h"

namespace {

const QString kFixtureFolder = QString::fromStdString(oltest::sourcePath("devserver/fixtures/addressbook"));

// An address book that has people but refuses access: a screen that reads without a grant would list them.
class RefusingAddressBook : public ABAddressBookSource {
public:
    ~RefusingAddressBook() override
    {
        if (answerer.joinable())
            answerer.join();
    }
    void requestAccess(std::function<void(bool)> completion) override
    {
        ++requests;
        if (answerer.joinable())
            answerer.join();
        answerer = std::thread([completion] { completion(false); });
    }
    std::optional<QList<ABPerson>> copyArrayOfAllPeople() override
    {
        ++reads;
        return QList<ABPerson>{ABPerson{QStringLiteral("小明"), QStringLiteral("王"), {QStringLiteral("13712340001")}}};
    }
    std::atomic<int> requests = 0, reads = 0;
    std::thread answerer;
};

class ContactAddOnService : public contacttest::ContactServiceFixture {
protected:
    void TearDown() override
    {
        ABAddressBook::setSource(nullptr);
        MFMessageComposeViewController::setSender(nullptr);
        AVCaptureDevice::setDefaultDeviceFactory(nullptr);
        ContactServiceFixture::TearDown();
    }
    // The contact list's "添加" and the add-contact screen's row ROW; the screen of class T pushed by it.
    template <class T>
    T* openFromList(ContactListViewController* list, ContactAddViewController::Row row)
    {
        uitest::tapTitled(list->navigationController()->navigationBar(), QStringLiteral("添加"));
        window->layoutTreeIfNeeded();
        auto* add = qobject_cast<ContactAddViewController*>(nav->topViewController());
        EXPECT_TRUE(add) << "the bar's button opens the add-contact screen";
        if (!add)
            return nullptr;
        uitest::tapRow(add->tableView(), NSIndexPath::indexPathForRow(row, 0));
        window->layoutTreeIfNeeded();
        return qobject_cast<T*>(nav->topViewController());
    }
    // Each section as "header: shown name/number, ..." (the rows in number order: the order of names is the
    // locale's).
    static QStringList sections(AddPhoneBookContactViewController* page)
    {
        QStringList out;
        UITableView* t = page->tableView();
        for (NSInteger s = 0; s < page->numberOfSectionsInTableView(t); ++s) {
            QStringList rows;
            for (NSInteger r = 0; r < page->tableViewNumberOfRowsInSection(t, s); ++r) {
                auto* cell = qobject_cast<ContactAddCell*>(page->tableViewCellForRowAtIndexPath(t, NSIndexPath::indexPathForRow(r, s)));
                rows.append(cell ? cell->nameLabel->text() + u'/' + cell->buddy()->mobile() : QStringLiteral("?"));
            }
            std::sort(rows.begin(), rows.end(), [](const QString& a, const QString& b) { return a.section(u'/', 1) < b.section(u'/', 1); });
            out.append(page->tableViewTitleForHeaderInSection(t, s) + QStringLiteral(": ") + rows.join(QStringLiteral(", ")));
        }
        return out;
    }
};

TEST_F(ContactAddOnService, TheNumberSearchAnswersEachTextWithItsNote)
{
    demoUserSignedIn();
    ContactListViewController* list = openContactsTab();
    ASSERT_TRUE(list);
    const OLBuddyPtr relative = plainRelative();
    ASSERT_TRUE(relative);
    const QString own = OLFactory::GetInstance()->accountManager()->account()->mobile();
    ASSERT_FALSE(own.isEmpty());
    const struct {
        const char* name;
        QString text;
        const char* refusal; // the service's next answer to the lookup, when set
        QString alert;
        bool asked; // whether the service was asked (the waiting overlay showed)
    } cases[] = {
        {"the own number", own, nullptr, QStringLiteral("不能添加自己为联系人"), false},
        {"a contact's user id", relative->friendId(), nullptr,
         QStringLiteral("%1(%2)已经是您的联系人了!").arg(relative->mobile(), relative->name()), false},
        {"an empty field", QString(), nullptr, QStringLiteral("参数无效！"), false},
        {"a number nobody has", QStringLiteral("19912340000"), nullptr, QStringLiteral("该用户不存在"), true},
        // A failure the lookup has no text of its own for reads as the operation's failure, never as "no such user".
        {"another refusal of the service", QStringLiteral("19912340001"), "ERROR_00500", OL_TEXT_NETWORK_UNREACHABLE, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* page = openFromList<AddMobileContactController>(list, ContactAddViewController::RowMobile);
        ASSERT_TRUE(page) << "the add screen's first row opens the number search";
        EXPECT_EQ(page->title(), QStringLiteral("手动添加"));
        if (c.refusal)
            h.server()->postJson(QStringLiteral("/test/refuse"),
                                 QJsonObject{{"key", "GetUserDetail"}, {"code", c.refusal}, {"info", "busy"}});
        if (!c.text.isEmpty())
            uitest::type(page->searchBar()->textField(), c.text);
        uitest::tap(page->searchButton());
        EXPECT_EQ(delegate->hud() != nullptr, c.asked) << "the overlay shows only while the service is asked";
        ASSERT_TRUE(oltest::waitUntil([] { return !uitest::alertMessages().isEmpty(); }, 15000));
        EXPECT_EQ(uitest::alertMessages(), QStringList{c.alert});
        EXPECT_FALSE(delegate->hud()) << "the answer ends the overlay";
        EXPECT_EQ(nav->topViewController(), page) << "nobody was opened";
        EXPECT_TRUE(page->resultBuddies().isEmpty());
        uitest::dismissAlerts();
        uitest::tapBack(page);
        window->layoutTreeIfNeeded();
        uitest::tapBack(nav->topViewController()); // the add-contact screen, back to the list
        window->layoutTreeIfNeeded();
    }
}

TEST_F(ContactAddOnService, TheNumberSearchOpensThePageOfThePersonFound)
{
    demoUserSignedIn();
    ContactListViewController* list = openContactsTab();
    ASSERT_TRUE(list);
    const OLBuddyPtr relative = plainRelative();
    ASSERT_TRUE(relative);
    // A contact's mobile number (not their id) is asked of the service and opens their page.
    auto* page = openFromList<AddMobileContactController>(list, ContactAddViewController::RowMobile);
    ASSERT_TRUE(page);
    uitest::type(page->searchBar()->textField(), relative->mobile());
    uitest::tap(page->searchButton());
    ASSERT_TRUE(oltest::waitUntil([this, page] { return nav->topViewController() != page; }, 15000))
        << uitest::alertMessages().join(u'|').toStdString();
    auto* person = qobject_cast<BuddyAccountController*>(nav->topViewController());
    ASSERT_TRUE(person) << "the person's page opened";
    EXPECT_EQ(person->property("userId").toString(), relative->friendId());
    EXPECT_TRUE(uitest::alertMessages().isEmpty());
}

TEST_F(ContactAddOnService, TheAddressBookListsEachNumberOnceInItsSectionAddsAndInvites)
{
    demoUserSignedIn();
    ContactListViewController* list = openContactsTab();
    ASSERT_TRUE(list);
    // 王小明's number has an account; the folder is read once the user allowed it.
    const QJsonObject seeded = h.server()->postJson(
        QStringLiteral("/test/people/seed"), QJsonObject{{"people", QJsonArray{QJsonObject{{"mobile", "13712340001"}, {"realName", "王小明"}}}}});
    ASSERT_EQ(seeded.value("userIds").toArray().size(), 1);
    int prompts = 0;
    ABAddressBook::setSource(std::make_unique<ABVCardFolderAddressBook>(kFixtureFolder, [&prompts](std::function<void(bool)> answer) {
        ++prompts;
        answer(true);
    }));
    auto sms = std::make_unique<MFScriptedMessageSender>();
    MFScriptedMessageSender* sender = sms.get();
    MFMessageComposeViewController::setSender(std::move(sms));

    auto* page = openFromList<AddPhoneBookContactViewController>(list, ContactAddViewController::RowAddressBook);
    ASSERT_TRUE(page) << "the add screen's second row opens the address book";
    ASSERT_TRUE(oltest::waitUntil([page] { return page->numberOfSectionsInTableView(page->tableView()) > 0; }, 15000))
        << uitest::alertMessages().join(u'|').toStdString();
    EXPECT_EQ(prompts, 1);
    // Dashes, blanks, brackets and dots go; "+86" and the landline are not mobile numbers; the relative's number
    // is never listed; the number of two cards (and twice on one) is sent and listed once, under its first card.
    EXPECT_EQ(page->checkedNumbers(), (QStringList{QStringLiteral("13712340001"), QStringLiteral("13712340003"), QStringLiteral("13712340004")}));
    EXPECT_EQ(sections(page), (QStringList{QStringLiteral("托维玛用户: 王小明/13712340001"),
                                           QStringLiteral("非托维玛用户: 张叔叔/13712340003, 未知/13712340004")}));

    // The filter looks in names, then numbers; a text nothing has leaves no section.
    const struct {
        const char* text;
        QStringList shown;
    } filters[] = {
        {"张", {QStringLiteral("非托维玛用户: 张叔叔/13712340003")}},
        {"0001", {QStringLiteral("托维玛用户: 王小明/13712340001")}},
        {"赵", {}},
    };
    for (const auto& f : filters) {
        SCOPED_TRACE(f.text);
        uitest::type(page->searchBar()->textField(), QString::fromUtf8(f.text));
        EXPECT_EQ(sections(page), f.shown);
        while (!page->searchBar()->textField()->text().isEmpty())
            uitest::press(Qt::Key_Backspace);
    }
    EXPECT_EQ(sections(page).size(), 2) << "an empty text shows both lists again";
    page->searchBar()->resignFirstResponder();
    window->layoutTreeIfNeeded();

    // The registered person's "添加" asks the service; the row then reads "已添加".
    auto* added = qobject_cast<ContactAddCell*>(page->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0)));
    ASSERT_TRUE(added);
    EXPECT_EQ(added->addButton()->currentTitle(), QStringLiteral("添加"));
    uitest::tap(added->addButton());
    ASSERT_TRUE(oltest::waitUntil([added] { return !added->invitedLabel()->isHidden(); }, 15000))
        << uitest::alertMessages().join(u'|').toStdString();
    EXPECT_EQ(added->invitedLabel()->text(), QStringLiteral("已添加"));
    EXPECT_TRUE(added->addButton()->isHidden());

    // 张叔叔's "邀请" opens the SMS sheet to his number with the invitation; sending it tells the user.
    ContactAddCell* invite = nullptr;
    for (NSInteger r = 0; r < 2; ++r)
        if (auto* c = qobject_cast<ContactAddCell*>(page->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(r, 1)));
            c && c->buddy()->mobile() == QLatin1String("13712340003"))
            invite = c;
    ASSERT_TRUE(invite);
    ASSERT_EQ(invite->buddy()->mobile(), QStringLiteral("13712340003"));
    EXPECT_EQ(invite->addButton()->currentTitle(), QStringLiteral("邀请"));
    // Without a way to send text messages the user is told so, and no sheet comes.
    sender->setCanSendText(false);
    uitest::tap(invite->addButton());
    EXPECT_EQ(uitest::alertMessages(), QStringList{QStringLiteral("设备没有短信功能")});
    EXPECT_FALSE(window->rootViewController()->presentedViewController());
    uitest::dismissAlerts();
    sender->setCanSendText(true);
    uitest::tap(invite->addButton());
    auto* sheet = qobject_cast<MFMessageComposeViewController*>(window->rootViewController()->presentedViewController());
    ASSERT_TRUE(sheet) << "the SMS sheet is presented";
    EXPECT_EQ(sheet->recipients(), QStringList{QStringLiteral("13712340003")});
    const QString invitation = sheet->body();
    EXPECT_FALSE(invitation.isEmpty()) << "the invitation text";
    uitest::tap(sheet->sendButton()); // the sheet goes once it has been answered
    ASSERT_TRUE(oltest::waitUntil([] { return !uitest::alertMessages().isEmpty(); }, 15000));
    EXPECT_EQ(uitest::alertMessages(), QStringList{QStringLiteral("发送成功")});
    ASSERT_EQ(sender->sent().size(), 1);
    EXPECT_EQ(sender->sent().first().recipients, QStringList{QStringLiteral("13712340003")});
    EXPECT_EQ(sender->sent().first().body, invitation);
}

// The address book is asked for access without waiting, and read only when granted: a refusal leaves the screen
// empty and asks the service nothing, however many people the book would give.
TEST_F(ContactAddOnService, TheAddressBookIsReadOnlyOnceAccessIsGranted)
{
    demoUserSignedIn();
    ContactListViewController* list = openContactsTab();
    ASSERT_TRUE(list);
    auto source = std::make_unique<RefusingAddressBook>();
    RefusingAddressBook* book = source.get();
    ABAddressBook::setSource(std::move(source));
    auto* page = openFromList<AddPhoneBookContactViewController>(list, ContactAddViewController::RowAddressBook);
    ASSERT_TRUE(page);
    EXPECT_EQ(book->requests, 1);
    // Nothing arrives: the refusal is answered from another thread and must leave the book unread.
    oltest::drainEvents();
    QTest::qWait(300);
    oltest::drainEvents();
    EXPECT_EQ(book->reads, 0) << "the people of a refused book were read";
    EXPECT_TRUE(page->checkedNumbers().isEmpty());
    EXPECT_EQ(page->numberOfSectionsInTableView(page->tableView()), 0);
    EXPECT_FALSE(page->emptyNote());
}

} // namespace

namespace {

// The add-contact screen's third row opens the scanner in its add-a-friend mode; a text that is no friend code,
// the user's own code and a contact's code close it with their alert; a stranger's code opens their page above it.
TEST_F(ContactAddOnService, TheScanRowReadsFriendCodes)
{
    demoUserSignedIn();
    ContactListViewController* list = openContactsTab();
    ASSERT_TRUE(list);
    const OLBuddyPtr relative = plainRelative();
    ASSERT_TRUE(relative);
    const QJsonObject seeded = h.server()->postJson(
        QStringLiteral("/test/people/seed"), QJsonObject{{"people", QJsonArray{QJsonObject{{"mobile", "13712340009"}, {"realName", "李阿姨"}}}}});
    const QString stranger = seeded.value("userIds").toArray().at(0).toString();
    ASSERT_FALSE(stranger.isEmpty());
    auto camera = std::make_shared<AVCaptureScriptedDevice>();
    AVCaptureDevice::setDefaultDeviceFactory([camera] { return camera; });
    OLUserDefaults::standardUserDefaults().setObject(QStringLiteral("yes"), QString::fromLatin1(kOLScanHelpFriendKey));
    const QString address = QStringLiteral("http://127.0.0.1/1.0/update/r/");
    const QString own = OLOwnUserIdOf(OLFactory::GetInstance()->accountManager());

    uitest::tapTitled(list->navigationController()->navigationBar(), QStringLiteral("添加"));
    window->layoutTreeIfNeeded();
    auto* add = qobject_cast<ContactAddViewController*>(nav->topViewController());
    ASSERT_TRUE(add);
    const struct {
        const char* name;
        QString text;
        QString alert; // empty: the person's page opens
    } cases[] = {
        {"a foreign text", QStringLiteral("https://example.org/hello"), QStringLiteral("该二维码不能被托维玛识别")},
        {"the own code", OLLibUtils::friendQRCode(address, own), QStringLiteral("不能添加自己为联系人")},
        {"a contact's code", OLLibUtils::friendQRCode(address, relative->friendId()),
         QStringLiteral("%1(%2)已经是您的联系人了!").arg(relative->mobile(), relative->name())},
        {"a stranger's code", OLLibUtils::friendQRCode(address, stranger), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.text.isEmpty());
        uitest::tapRow(add->tableView(), NSIndexPath::indexPathForRow(ContactAddViewController::RowScan, 0));
        window->layoutTreeIfNeeded();
        auto* scanner = qobject_cast<QRCodeViewController*>(nav->topViewController());
        ASSERT_TRUE(scanner) << "the third row opens the scanner";
        EXPECT_EQ(scanner->mode(), 1);
        const CGRect preview = scanner->preview()->frame();
        const CGRect look = scanner->viewLook()->frame();
        QImage frame(preview.size().toSize(), QImage::Format_RGB32);
        frame.fill(Qt::white);
        QPainter p(&frame);
        p.drawImage(look.topLeft(), QRCodeGenerator::qrImageForString(c.text, float(look.width())).pixmap().toImage());
        p.end();
        ASSERT_TRUE(camera->pushFrame(frame));
        if (!c.alert.isEmpty()) {
            ASSERT_TRUE(oltest::waitUntil([] { return !uitest::alertMessages().isEmpty(); }, 15000));
            EXPECT_EQ(uitest::alertMessages(), QStringList{c.alert});
            uitest::dismissAlerts();
            window->layoutTreeIfNeeded();
            EXPECT_EQ(nav->topViewController(), add) << "the scanner closed";
            continue;
        }
        ASSERT_TRUE(oltest::waitUntil([this] { return qobject_cast<BuddyAccountController*>(nav->topViewController()) != nullptr; }, 15000))
            << uitest::alertMessages().join(u'|').toStdString();
        EXPECT_EQ(nav->topViewController()->property("userId").toString(), stranger);
        EXPECT_TRUE(uitest::alertMessages().isEmpty());
    }
}

} // namespace
