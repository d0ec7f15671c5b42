// The dial pad's keys and the dial checks: digits up to 11, pound and star only sound, each column its tone, the
// held delete key's repeat, and the length check before a call.
#include "talk_fixture.h"

#include "Common/OLBuddy+Ext.h"
#include "Common/OLStyle.h"
#include "Talk/DialViewController.h"

#include "qstring_print.h"

namespace {

// Stands in for the dial screen as the pad's delegate and counts the messages, so that a test can
// tell a key that only sounds from one that reports a change.
struct Counter : NumberDailKeyboardViewDelegate {
    int updates = 0, dials = 0;
    void keyboardViewValueUpdate(NumberDailKeyboardView*) override { ++updates; }
    void keyboardViewDail(NumberDailKeyboardView*) override { ++dials; }
};

// Shows a pad in a window of its own, apart from the window of the base fixture, and drives it
// with taps. The base supplies the recorded sounds and the controllable time used by the tests.
class DialPad : public talktest::TalkFixture {
protected:
    // The pad at the bottom of a shown window, as the dial screen puts it.
    static NumberDailKeyboardView* onScreen(UIWindow& window)
    {
        // The pad names its own height, and the top edge is the window height minus that, so its
        // lower edge meets the bottom of the 568 point window.
        const CGFloat h = NumberDailKeyboardView::height();
        auto* pad = new NumberDailKeyboardView(CGRect(0, window.bounds().height() - h, 320, h));
        window.addSubview(pad);
        return pad;
    }
    // Has to be declared before the pad: members are initialized in declaration order, and the
    // pad's initializer already adds it to this window.
    UIWindow padWindow{CGRect(0, 0, 320, 568)};
    // A reference to an object created on the heap and placed in the window above, so it is usable
    // only as long as that window keeps it.
    NumberDailKeyboardView& pad = *onScreen(padWindow);
    Counter counter;
    // The base is set up first and the pad's window made key afterwards, which leaves the pad in
    // front to receive the taps. A test that needs the other window has to bring it forward
    // itself.
    void SetUp() override
    {
        TalkFixture::SetUp();
        padWindow.makeKeyAndVisible();
        pad.setDelegate(&counter);
    }
    // Digits 1 to 9 use their own value as the tag, while zero, pound and star have separate tags.
    // Keys go through real taps, so sounds and delegate messages happen as for a user.
    void type(const QString& keys)
    {
        for (const QChar c : keys) {
            const int tag = c == u'#' ? NumberDailKeyboardView::kPoundTag
                          : c == u'*' ? NumberDailKeyboardView::kStarTag
                          : c == u'0' ? NumberDailKeyboardView::kZeroTag
                                      : c.digitValue();
            uitest::tap(pad.button(tag));
        }
    }
};

TEST_F(DialPad, DigitsUpToElevenPoundAndStarOnlySoundAndEachColumnHasItsTone)
{
    type(QStringLiteral("1#5*9"));
    EXPECT_EQ(pad.value(), "159");
    EXPECT_EQ(counter.updates, 3) << "pound and star tell nobody";
    // Five taps give five sounds in tap order. One and pound share the first tone, five has the
    // second, star and nine the third; pound and star sound although they leave the number alone.
    EXPECT_EQ(sounds->played(), QStringList({"sound keydown1.caf", "sound keydown1.caf", "sound keydown2.caf",
                                             "sound keydown3.caf", "sound keydown3.caf"}));
    // Eight zeros after the three digits already typed reach exactly the limit of eleven.
    type(QStringLiteral("00000000"));
    EXPECT_EQ(pad.value(), "15900000000");
    type(QStringLiteral("7"));
    EXPECT_EQ(pad.value(), "15900000000") << "a twelfth digit is dropped";
    // Three digits, eight zeros and the dropped seven make twelve messages, so an update does not
    // always mean that the number changed.
    EXPECT_EQ(counter.updates, 12) << "but the matches are refreshed";
}

// The first digit goes at touch down, the second after 800 ms, and the other nine at 200 ms
// intervals: 800 + 9 * 200 = 2600 ms for eleven digits.
TEST_F(DialPad, HeldDeleteEmptiesElevenDigitsInTwoPointSixSeconds)
{
    type(QStringLiteral("13912345678"));
    UIButton* del = pad.button(NumberDailKeyboardView::kDeleteTag);
    // Typing the number has already counted eleven updates, so the counter starts again for the
    // deletions.
    counter.updates = 0;
    // The touch is kept as an object so that the finger stays down while time is moved forward,
    // until it is lifted explicitly further down.
    auto hold = std::make_unique<uitest::Touch>(del);
    EXPECT_EQ(pad.value(), "1391234567");
    advance(800);
    EXPECT_EQ(pad.value(), "139123456");
    // One millisecond short of the ninth step: eight of the nine remaining digits are gone and one
    // is left.
    advance(1799);
    EXPECT_EQ(pad.value(), "1");
    advance(1);
    EXPECT_EQ(pad.value(), "");
    // One at touch down, one at 800 ms and nine from the repeat, so each deletion reports exactly
    // once.
    EXPECT_EQ(counter.updates, 11);
    advance(1000);
    EXPECT_EQ(counter.updates, 11) << "an empty number stops the repeat";

    hold->lift();
    type(QStringLiteral("123"));
    uitest::tap(del);
    // Far longer than the 800 ms wait, so a repeat that survived the lifted finger would have
    // shown by now.
    advance(2000);
    EXPECT_EQ(pad.value(), "12") << "a tap deletes one digit";
}

// A number that is one digit short and an empty one must both end in the same alert, and neither
// may start a call.
TEST_F(DialPad, OnlyAnElevenDigitNumberIsDialled)
{
    window->makeKeyAndVisible(); // the screen's window in front, not the pad's
    auto* dial = new DialViewController;
    host->presentViewController(dial, false);
    dial->view();
    NumberDailKeyboardView* keys = dial->numberKeyboard();
    EXPECT_FALSE(dial->numberTipLabel()->isHidden());
    EXPECT_TRUE(dial->dialButton()->isHidden());
    for (const QString& number : {QStringLiteral("1391234567"), QString()}) {
        keys->clear(); // tells nobody: the screen is told as a deletion tells it
        dial->keyboardViewValueUpdate(keys);
        for (const QChar c : number)
            uitest::tap(keys->button(c == u'0' ? NumberDailKeyboardView::kZeroTag : c.digitValue()));
        // The tip stands in for the number, so it is visible only while nothing is typed.
        EXPECT_EQ(dial->numberTipLabel()->isHidden(), !number.isEmpty());
        dial->keyboardViewDail(keys);
        // Exactly one alert is expected in each round, which is why the alert is dismissed before
        // the loop continues.
        ASSERT_EQ(UIAlertView::visibleAlerts().size(), 1);
        EXPECT_EQ(UIAlertView::visibleAlerts().first()->title(), "请输入合法位手机号码");
        uitest::dismissAlerts();
    }
    EXPECT_TRUE(dial->tableList().isEmpty()) << "nothing typed, no recent contacts yet: an empty list";
    host->dismissViewControllerAnimated(false);
}

// Builds a record with the three fields that the recent list reads: whose number, which kind, and
// when.
OLConfluencePtr callRecord(const QString& mobile, int type, qint64 at)
{
    auto r = std::make_shared<OLConfluence>();
    r->setFriendMobile(mobile);
    r->setRecordType(type);
    r->setCreateAt(at);
    return r;
}

// The numbers of the rows the dial list shows, top to bottom.
QStringList shownNumbers(DialViewController* dial)
{
    UITableView* table = dial->tableView();
    // The cells must exist before they are read, and a layout of the whole tree also covers a
    // table whose parents have not been laid out yet.
    table->layoutTreeIfNeeded();
    QStringList shown;
    for (NSInteger row = 0; row < table->numberOfRowsInSection(0); ++row) {
        // The cast gives null both for a row without a cell and for a cell of another class. The
        // placeholder then turns up in the comparison instead of a null pointer being used.
        auto* cell = qobject_cast<DialViewCell*>(table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(row, 0)));
        shown.append(cell ? cell->phoneLabel->text() : QStringLiteral("(not on screen)"));
    }
    return shown;
}

TEST_F(DialPad, NothingTypedTheListShowsThePeopleOfTheLatestCallsAndTheirRecordsAgainOnReturn)
{
    window->makeKeyAndVisible();
    // The records are not in time order. Number 1 appears at 1000 and 4000 and is placed by the
    // later one; the friendship at 5000 is the newest of all and must still not appear.
    QList<OLConfluencePtr> records = {
        callRecord(QStringLiteral("13900000001"), OLConfluence::TypeOut, 1000),
        callRecord(QStringLiteral("13900000002"), OLConfluence::TypeIn, 3000),
        callRecord(QStringLiteral("13900000001"), OLConfluence::TypeMissed, 4000),
        callRecord(QStringLiteral("13900000003"), OLConfluence::TypeFriends, 5000),
        callRecord(QStringLiteral("13900000004"), OLConfluence::TypeMissed, 2000),
    };
    auto* dial = new DialViewController;
    // The source captures the list by reference, so a record appended later is visible as soon as
    // the screen reads it again.
    dial->setRecordSource([&records] { return records; });
    host->presentViewController(dial, false);
    EXPECT_EQ(shownNumbers(dial), QStringList({"13900000001", "13900000002", "13900000004"}))
        << "newest call first, each person once, a friendship is no call";

    // Typing searches the people; clearing the number brings the recent calls back.
    uitest::tap(dial->numberKeyboard()->button(1));
    EXPECT_TRUE(dial->isSearch());
    dial->numberKeyboard()->clear();
    dial->keyboardViewValueUpdate(dial->numberKeyboard());
    EXPECT_EQ(shownNumbers(dial).size(), 3);

    // A call made meanwhile leads the list when the screen shows again.
    records.append(callRecord(QStringLiteral("13900000002"), OLConfluence::TypeOut, 6000));
    // The same screen object is dismissed and shown again, so the new order must come from reading
    // the source on appearing and not from building a new screen.
    host->dismissViewControllerAnimated(false);
    host->presentViewController(dial, false);
    // The second number moves from 3000 to 6000 and takes the lead, while its older record does
    // not produce a second row.
    EXPECT_EQ(shownNumbers(dial), QStringList({"13900000002", "13900000001", "13900000004"}));
    host->dismissViewControllerAnimated(false);
}

TEST(DialRecent, OneNumberPerPersonNewestFirstWithoutTheOwnNumberOrEmptyRecords)
{
    const QString own = QStringLiteral("13957101234");
    // Own numbers are recognised by a function passed in, so the list can be tested without a
    // signed-in user.
    const auto isOwn = [&own](const QString& number) { return number == own; };
    // Each case isolates one rule. A null entry and a record without a number are skipped and do
    // not end the list, and two records at the same time stay in input order, which calls for a
    // stable sort.
    const struct {
        const char* name;
        QList<OLConfluencePtr> records;
        QStringList numbers;
    } cases[] = {
        {"nothing recorded", {}, {}},
        {"null and numberless records are skipped",
         {nullptr, callRecord(QString(), OLConfluence::TypeOut, 9), callRecord(QStringLiteral("13900000001"), OLConfluence::TypeIn, 1)},
         {"13900000001"}},
        {"the own number is never listed",
         {callRecord(own, OLConfluence::TypeOut, 5), callRecord(QStringLiteral("13900000002"), OLConfluence::TypeOut, 4)},
         {"13900000002"}},
        {"invitations and friendships are no calls",
         {callRecord(QStringLiteral("13900000003"), OLConfluence::TypeInvited, 8), callRecord(QStringLiteral("13900000004"), OLConfluence::TypeFriends, 7)},
         {}},
        {"calls at the same time keep their order",
         {callRecord(QStringLiteral("13900000005"), OLConfluence::TypeIn, 3), callRecord(QStringLiteral("13900000006"), OLConfluence::TypeMissed, 3)},
         {"13900000005", "13900000006"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DialViewController::recentNumbers(c.records, isOwn), c.numbers) << c.name;
}

TEST(DialRecent, TheConversationsEndingWithACallAreItsRecords)
{
    // Pairs a conversation's last message type with the kind of record it must produce. Placed,
    // answered and unanswered calls exist in a voice and a video form with different type numbers,
    // and both forms must give the same kind.
    const struct {
        int messageType;
        const char *friendId, *friendMobile;
        int recordType; // -1: no record
    } cases[] = {
        {9, "20001", "13900000001", OLConfluence::TypeOut},    // a voice call placed
        {50, "20002", "13900000002", OLConfluence::TypeOut},   // a video call placed
        {10, "20003", "13900000003", OLConfluence::TypeIn},    // a voice call answered
        {51, "20004", "", OLConfluence::TypeIn},               // a video call answered, the peer without a mobile
        {11, "20005", "13900000005", OLConfluence::TypeMissed},
        {12, "20006", "13900000006", OLConfluence::TypeMissed},
        {52, "20007", "13900000007", OLConfluence::TypeMissed},
        {53, "20008", "13900000008", OLConfluence::TypeMissed},
        {1, "20009", "13900000009", -1},                       // a text
        {4, "20010", "13900000010", -1},                       // a voice message
        {8, "20011", "13900000011", -1},                       // becoming friends
    };
    // The list starts with a null conversation, which must be skipped without leaving a record.
    OLConversationList conversations = {nullptr};
    for (const auto& c : cases) {
        auto conversation = std::make_shared<OLConversation>();
        conversation->setMessageType(c.messageType);
        conversation->setFriendId(QString::fromLatin1(c.friendId));
        conversation->setFriendMobile(QString::fromLatin1(c.friendMobile));
        // Makes the time traceable to its case: type 9 gets 1009 and type 53 gets 1053, so a
        // record built from the wrong conversation fails the time check.
        conversation->setMessageServerTime(1000 + c.messageType);
        conversations.append(conversation);
    }
    const QList<OLConfluencePtr> records = DialViewController::callRecordsOf(conversations);
    // Moves forward only for cases that expect a record, so the records must come in the order of
    // the conversations, without gaps.
    int at = 0;
    for (const auto& c : cases) {
        if (c.recordType < 0)
            continue;
        // Stops the test before the list is read past its end if fewer records were produced than
        // expected.
        ASSERT_LT(at, records.size()) << c.messageType;
        const OLConfluence& r = *records.at(at++);
        EXPECT_EQ(r.recordType(), c.recordType) << c.messageType;
        // A peer without a mobile number is listed under the user id instead, as for 20004; the
        // first character tells whether the mobile is empty.
        EXPECT_EQ(r.friendMobile(), QString::fromLatin1(*c.friendMobile ? c.friendMobile : c.friendId)) << c.messageType;
        EXPECT_EQ(r.createAt(), 1000 + c.messageType);
    }
    // After the loop the index equals the number of expected records, so one record too many is
    // caught here.
    EXPECT_EQ(records.size(), at) << "texts, voice messages and friendships are no calls";
}

} // namespace

namespace {

// The shown name is the first that applies: the alias, the name, a real user id, then the mobile
// number. The id -1 counts as none, and the mobile is shown for a relative but not for a stranger.
TEST(ContactRow, DisplayNameAndTheTypedDigitsInOrange)
{
    const struct {
        const char *alias, *name, *userId, *mobile;
        int relation;
        const char* shown;
    } names[] = {
        {"妈妈", "王秀英", "20001", "13912345678", OLBuddy::RelationRelative, "妈妈"},
        {"", "王秀英", "20001", "13912345678", OLBuddy::RelationRelative, "王秀英"},
        {"", "", "20001", "13912345678", OLBuddy::RelationStranger, "20001"},
        {"", "", "-1", "13912345678", OLBuddy::RelationRelative, "13912345678"},
        {"", "", "-1", "13912345678", OLBuddy::RelationStranger, "未知"},
    };
    for (const auto& c : names) {
        OLBuddy b;
        b.setAlias(QString::fromUtf8(c.alias));
        b.setName(QString::fromUtf8(c.name));
        b.setFriendId(QString::fromLatin1(c.userId));
        b.setMobile(QString::fromLatin1(c.mobile));
        b.setRelationType(c.relation);
        EXPECT_EQ(displayName(b), QString::fromUtf8(c.shown)) << c.shown;
    }

    auto buddy = std::make_shared<OLBuddy>();
    buddy->setFriendId(QStringLiteral("20001"));
    buddy->setMobile(QStringLiteral("13812381238"));
    DialViewCell cell(QStringLiteral("DialViewCell"));
    // The highlighted digits are a static setting shared by the contact cells. They are set before
    // the cell gets its person, and cleared at the end so that later cells are not coloured.
    ContactBaseCell::setMobileHighlightNumbers(QStringLiteral("238"));
    cell.setBuddy(buddy);
    const NSAttributedString text = cell.phoneLabel->attributedText();
    // Colouring changes only the attributes; the number's characters stay as they were. In
    // 13812381238 the digits 238 start at index 4 and again at index 8.
    EXPECT_EQ(text.string(), "13812381238");
    EXPECT_EQ(text.attributesAtIndex(4).value(NSForegroundColorAttributeName).value<QColor>(), QColor(OLPalette::accentWarm()))
        << "the first occurrence is coloured";
    // Index 3 is the digit just before the match and index 8 the start of the second occurrence.
    // Together they show that colouring neither starts early nor repeats.
    EXPECT_NE(text.attributesAtIndex(3).value(NSForegroundColorAttributeName).value<QColor>(), QColor(OLPalette::accentWarm()));
    EXPECT_NE(text.attributesAtIndex(8).value(NSForegroundColorAttributeName).value<QColor>(), QColor(OLPalette::accentWarm()));
    ContactBaseCell::setMobileHighlightNumbers(QString());
}

} // namespace
