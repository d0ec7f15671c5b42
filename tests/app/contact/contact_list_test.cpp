// The contact list offscreen: the order-name collation (case and width ignored, a fixed tie-break, sort keys in
// the same order), the lettered sections and their index ("#" last, the service account left out), the search
// rules typed through the window, the entry bar's roads, the network tip, and the shared contact cell's online
// icon and highlight rules.
#include "ol_test_wait.h"
#include "clone_paths.h"
#include "ui_driving.h"

#include "Base/OLEventHandler.h"
#include "Base/OLLoginStatusChangedArgs.h"
#include "Common/ContactBaseCell.h"
#include "Common/OLBuddy+Ext.h"
#include "Common/OLStyle.h"
#include "Contact/ContactListViewController.h"
#include "Contact/MayknowViewController.h"
#include "Contact/ui/ContactEntryBar.h"
#include "Discover/DiscoverViewController.h"
#include "Main/OLStoryboards.h"
#include "Utils/OLServerConfig.h"

#include <QImage>
#include <QJsonObject>
#include <QRandomGenerator>
#include <gtest/gtest.h>

#include <algorithm>

#include "qstring_print.h"

namespace {

// A person for the tables: ID is its user id; order names come from the pinyin fields or the mobile.
OLBuddyPtr person(const char* id, const char* aliasPinyin, const char* namePinyin, const char* mobile = "",
                  const char* name = "", const char* alias = "")
{
    // The pinyin, name and alias go through UTF-8, so the tables can hold Chinese and full-width
    // text, while id and mobile are plain Latin-1. The relation is set to relative; a test that
    // needs a stranger has to change it afterwards.
    auto b = std::make_shared<OLBuddy>();
    b->setFriendId(QString::fromLatin1(id));
    b->setAliasPinyin(QString::fromUtf8(aliasPinyin));
    b->setNamePinyin(QString::fromUtf8(namePinyin));
    b->setMobile(QString::fromLatin1(mobile));
    b->setName(QString::fromUtf8(name));
    b->setAlias(QString::fromUtf8(alias));
    b->setRelationType(OLBuddy::RelationRelative);
    return b;
}

// "A[a1 a2] #[d1]": each group's letter and its people's ids, in order.
QString describe(const ContactGroupList& groups)
{
    // An empty group list gives an empty string, which is what the "nobody" row of the sections
    // table expects. Both values go into one arg() call, so nothing in a letter or an id can be
    // taken for a placeholder.
    QStringList out;
    for (const ContactGroup& g : groups) {
        QStringList ids;
        for (const OLBuddyPtr& b : g.contactList)
            ids.append(b->friendId());
        out.append(QStringLiteral("%1[%2]").arg(g.firstLetter, ids.join(u' ')));
    }
    return out.join(u' ');
}

// Handed to sortBuddyList as the test for who is left out. It compares the whole id, so an id that
// merely contains "service" would still be listed.
bool isServiceId(const OLBuddy& b) { return b.friendId() == QLatin1String("service"); }

TEST(ContactOrder, CollationIgnoresCaseAndWidthButNeverCallsTwoNamesEqual)
{
    // The locale is passed in explicitly so that the expected orders do not hang on the locale of
    // the machine running the test.
    const OLOrderNameCollator collator{QLocale::c()};
    const struct {
        const char* a;
        const char* b;
        int order; // the sign of compare(a, b)
    } cases[] = {
        {"an", "bo", -1},
        {"Bo", "an", 1},             // case does not lift a name before others
        {"lao ba", "LI", -1},        // "lao" before "li" whatever the case
        {"ｌａｏ", "li", -1},         // full-width letters sort as their narrow forms
        {"abc", "ABC", 1},           // equal but for case: code-point order decides, capitals first
        {"ａｂｃ", "abc", 1},          // equal but for width: the narrow form first
        {"é", "e", 1},               // accents count (secondary strength)
        {"138", "a", -1},            // digits before letters
        {"", "a", -1},
        {"zhang", "zhang", 0},
    };
    // Each pair is compared both ways round, so a row also checks that swapping the names flips
    // the sign. EXPECT_EQ needs exactly -1, 0 or 1 from compare, not just some negative or
    // positive number.
    for (const auto& c : cases) {
        const QString a = QString::fromUtf8(c.a), b = QString::fromUtf8(c.b);
        EXPECT_EQ(collator.compare(a, b), c.order) << c.a << " / " << c.b;
        EXPECT_EQ(collator.compare(b, a), -c.order) << c.b << " / " << c.a;
        // Keys are compared byte by byte. For "an" and "bo" the first key must be the smaller one,
        // matching the order -1. Where two keys are equal nothing is checked here, because the
        // keys alone do not carry the tie-break.
        const QByteArray ka = collator.sortKey(a), kb = collator.sortKey(b);
        // Keys differ where the collation tells the names apart, and are equal for the case and width ties.
        if (ka != kb) {
            EXPECT_EQ(ka < kb, c.order < 0) << "sort keys order " << c.a << " / " << c.b << " as the collation does";
        }
    }
    // The same tie seen through whole people: 'A' (0x41) comes before 'a' (0x61) in code-point
    // order, so "ABC" stands before "abc". Here the sign alone is checked, not the exact value.
    const auto lower = person("1", "abc", ""), upper = person("2", "ABC", "");
    EXPECT_GT(OLBuddyCompareOrderName(*lower, *upper, QLocale::c()), 0);
    EXPECT_LT(OLBuddyCompareOrderName(*upper, *lower, QLocale::c()), 0);
}

TEST(ContactOrder, AWholeListSortedBySortKeysIsInComparisonOrderWhateverItsStartingOrder)
{
    // No string may appear twice in this table: the check below wants each neighbour strictly
    // smaller than the next, and two identical names would compare as 0 and fail it. Names that
    // differ just in case or width are there on purpose, to exercise the tie-break.
    const char* names[] = {"Zhang", "zhang", "ｚｈａｎｇ", "an", "An", "lao ba", "lao", "li", "138", "010", "", "é", "e",
                           "Ωmega", "阿姨", "wu", "Wu"};
    QList<OLBuddyPtr> list;
    int id = 0;
    // The name goes in as the name's pinyin with an empty alias pinyin, so orderName falls through
    // to it. The temporary byte array behind constData() lives until the whole statement ends,
    // long enough for person() to copy the id.
    for (const char* n : names)
        list.append(person(QByteArray::number(++id).constData(), "", n));
    // A fixed seed gives the same random numbers on each run, so a failing order can be
    // reproduced.
    QRandomGenerator random(7);
    QStringList first;
    for (int round = 0; round < 5; ++round) {
        // The shuffle works in place, so each round starts from the order the round before left,
        // giving the sort a new starting point.
        std::shuffle(list.begin(), list.end(), random);
        const QList<OLBuddyPtr> sorted = OLBuddySortByOrderName(list, QLocale::c());
        QStringList order;
        for (const OLBuddyPtr& b : sorted)
            order.append(orderName(*b));
        // With sort keys doing the ordering, this holds the result against the direct comparison,
        // pair by pair. A pair tied on its keys but left in input order would show up here as a
        // result above 0.
        for (int i = 1; i < sorted.size(); ++i)
            EXPECT_LT(OLBuddyCompareOrderName(*sorted[i - 1], *sorted[i], QLocale::c()), 0)
                << order[i - 1].toStdString() << " before " << order[i].toStdString();
        // The first round sets the reference, so its own comparison below passes trivially; the
        // four later rounds are the ones that prove the order does not depend on the input.
        if (round == 0)
            first = order;
        EXPECT_EQ(order, first) << "one fixed order";
    }
}

TEST(ContactOrder, OrderAndDisplayNamesFollowTheirFirstSetField)
{
    // Each row empties one more field than the row above, so the expected value moves one step
    // down the chain: alias pinyin, name pinyin, mobile, then nothing.
    const struct {
        const char* aliasPinyin;
        const char* namePinyin;
        const char* mobile;
        const char* order;
    } cases[] = {
        {"lao ba", "zhang san", "138", "lao ba"}, // the alias's pinyin before the name's
        {"", "zhang san", "138", "zhang san"},
        {"", "", "138", "138"},
        {"", "", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(orderName(*person("1", c.aliasPinyin, c.namePinyin, c.mobile)), QString::fromUtf8(c.order)) << c.order;

    // Both signatures are set and stay set, so the change of relation further down is the one
    // thing that can switch which of them is shown.
    auto stranger = person("20001", "", "");
    stranger->setRelationType(OLBuddy::RelationStranger);
    stranger->setSignature(QStringLiteral("真签名"));
    stranger->setMaskSign(QStringLiteral("面具签名"));
    EXPECT_EQ(displaySign(*stranger), "面具签名");
    stranger->setRelationType(OLBuddy::RelationRelative);
    EXPECT_EQ(displaySign(*stranger), "真签名") << "a relative always shows the real signature";
}

// The input order differs from the expected one in the longer rows, so a list that was merely
// passed through would fail. In the first row "010" sorts before "13800000001", hence d2 before
// d1, and although digits sort before letters their group is moved to the end. In the ties row the
// capital "Sun" comes first, then "sun", then the full-width form.
TEST(ContactSections, LettersInOrderDigitsAndHashLastServiceLeftOut)
{
    const struct {
        const char* about;
        QList<OLBuddyPtr> people;
        const char* groups;
    } cases[] = {
        {"letters and digits", {person("z1", "", "zhou"), person("d1", "", "", "13800000001"), person("a1", "", "an"),
                                person("a2", "", "ai"), person("d2", "", "", "010")},
         "A[a2 a1] Z[z1] #[d2 d1]"},
        {"the alias pinyin decides", {person("b1", "lao ba", "zhang"), person("z1", "", "zhao")}, "L[b1] Z[z1]"},
        {"an empty order name sorts first and goes to #", {person("e1", "", "", ""), person("a1", "", "an")}, "A[a1] #[e1]"},
        {"a non-Latin name after the letters joins the last letter",
         {person("a1", "", "an"), person("w1", "", "wang"), person("o1", "", "Ωmega"), person("h1", "", "阿姨")},
         "A[a1] W[w1 o1 h1]"},
        {"only non-Latin names: one # group", {person("h1", "", "阿姨")}, "#[h1]"},
        {"case and width ties share a section in a fixed order",
         {person("s2", "", "sun"), person("s1", "", "Sun"), person("s3", "", "ｓｕｎ")}, "S[s1 s2 s3]"},
        {"the service account is never listed", {person("service", "", "kefu"), person("k1", "", "kong")}, "K[k1]"},
        {"nobody", {}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(describe(ContactListViewController::sortBuddyList(c.people, isServiceId)), QString::fromUtf8(c.groups))
            << c.about;
}

TEST(ContactSearch, MatchRules)
{
    // Each text that should be found occurs in one field alone, so a hit proves that this field is
    // searched: "2345" is in 139-2345-678 but not in the id, and "2000" is in the id but not in
    // the mobile.
    const auto b = person("20001", "Lao Ba", "zhang jian", "13912345678", "张建", "Dad");
    const struct {
        const char* text;
        bool found;
    } cases[] = {
        {"dad", true},        // the alias lower-cased
        {"DAD", true},        // the text lower-cased too
        {"zhang", true},      // the name's pinyin
        {"ZHANG", true},      // a capital text matches a lower-case pinyin
        {"lao", false},       // a pinyin stored with capitals is compared as stored
        {"Lao", false},       // ... and the text is lower-cased first
        {"张", true},         // the name
        {"2345", true},       // part of the mobile
        {"2000", true},       // part of the user id
        {"wang", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ContactListViewController::contactSearchStr(*b, QString::fromUtf8(c.text)), c.found) << c.text;
    // The id "1" is the one field filled in here, and it does not contain "x".
    EXPECT_FALSE(ContactListViewController::contactSearchStr(*person("1", "", ""), QStringLiteral("x")))
        << "missing fields never match";
}

// The list on a window in a navigation stack, over a list of people the test hands and changes.
class ContactListScreen : public ::testing::Test {
protected:
    // Animations are made to finish at once so that a push or a hidden bar can be checked right
    // after the call that causes it, with no waiting.
    void SetUp() override
    {
        UIImage::addResourceFolder(QString::fromStdString(oltest::sourcePath("resources/images")));
        UIView::setAnimationsCompleteImmediately(true);
        OLRegisterStoryboards();
        // The people are picked to take different ways into their sections: l1 files under L by
        // the alias pinyin "lao ba" although the name's pinyin starts with z, and d1 has no
        // pinyin, so the mobile puts that person under "#".
        people = {person("a1", "", "an ni", "13800000001", "安妮"), person("b1", "", "bai lu", "13800000002", "白露"),
                  person("l1", "lao ba", "zhang jian", "13800000003", "张建", "老爸"),
                  person("l2", "", "li na", "13800000004", "李娜"), person("z1", "", "zhou yu", "13800000005", "周宇"),
                  person("d1", "", "", "01088886666")};
        window = new UIWindow(CGRect(0, 0, 320, 568));
        list = new ContactListViewController;
        // The source reads the fixture's current people each time it is called, so a test can
        // change them and then post the update event. It is set before the view loads, which lets
        // the first build already see these people.
        list->setBuddySource([this] { return people; });
        nav = new UINavigationController(list);
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        // Asking for the view loads it, and the layout pass then gives the table its rows, so a
        // test can fetch cells without showing or waiting first.
        list->view();
        list->tableView()->layoutTreeIfNeeded();
    }
    void TearDown() override
    {
        window->setRootViewController(nullptr);
        delete window;
        // Objects released with deleteLater wait for an event loop, and none is running here.
        // Sending the deferred deletes by hand destroys them now, before the next test builds its
        // own window.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QStringList shownIds() const
    {
        // The counts come from the table and the ids from the controller's groups, so the size of
        // the result is what the table believes it shows. A table that was not reloaded after a
        // change gives itself away by the wrong number of ids.
        QStringList ids;
        UITableView* t = list->tableView();
        for (NSInteger s = 0; s < t->numberOfSections(); ++s)
            for (NSInteger r = 0; r < t->numberOfRowsInSection(s); ++r)
                ids.append(list->tableList()[s].contactList[r]->friendId());
        return ids;
    }
    void postBuddyListUpdate()
    {
        // The update travels as a named event, the same road by which the controller hears of
        // changes. Draining the queue before returning means the handlers have run, so callers can
        // check the list on the next line.
        OLEventHandler(QStringLiteral("ol.event.buddylistupdate")).invokeInMainThread(OLAsyncResult::success());
        oltest::drainEvents();
    }

    // Changing this list does not touch the screen by itself; call postBuddyListUpdate() or change
    // the search text afterwards.
    QList<OLBuddyPtr> people;
    UIWindow* window = nullptr;
    UINavigationController* nav = nullptr;
    ContactListViewController* list = nullptr;
};

TEST_F(ContactListScreen, SectionsHeadersAndIndexFollowTheGroups)
{
    UITableView* table = list->tableView();
    EXPECT_EQ(list->title(), "联系人");
    EXPECT_EQ(describe(list->tableList()), "A[a1] B[b1] L[l1 l2] Z[z1] #[d1]");
    EXPECT_EQ(list->sectionIndexTitlesForTableView(table), QStringList({"A", "B", "L", "Z", "#"}));
    EXPECT_EQ(list->tableViewTitleForHeaderInSection(table, 2), "L");
    EXPECT_EQ(list->tableViewHeightForHeaderInSection(table, 2), 30);
    // The position passed along is deliberately wrong: "Z" comes with 0 yet must give section 3,
    // and "#" with 1 must give 4. So the title decides, not the position.
    EXPECT_EQ(list->tableViewSectionForSectionIndexTitle(table, QStringLiteral("Z"), 0), 3)
        << "an index title picks the group of that letter";
    EXPECT_EQ(list->tableViewSectionForSectionIndexTitle(table, QStringLiteral("#"), 1), 4);
    // Section 2 is L and its row 0 is l1, since "lao ba" sorts before "li na". This person has
    // both a name and an alias, so the label check shows that the alias wins.
    auto* cell = qobject_cast<ContactBaseCell*>(table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 2)));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->nameLabel->text(), "老爸") << "the row shows the display name";
    EXPECT_EQ(cell->phoneLabel->text(), "13800000003");

    // The new person is appended after everyone else, so appearing between B and L comes from
    // sorting and not from the place in the source.
    people.append(person("c1", "", "chen", "13800000009"));
    postBuddyListUpdate();
    EXPECT_EQ(describe(list->tableList()), "A[a1] B[b1] C[c1] L[l1 l2] Z[z1] #[d1]") << "an event rebuilds the list";
    people.clear();
    postBuddyListUpdate();
    EXPECT_EQ(table->numberOfSections(), 0);
    EXPECT_TRUE(list->sectionIndexTitlesForTableView(table).isEmpty()) << "no people, no index";
}

TEST_F(ContactListScreen, TypingSearchesTheWholeListAndCancelOrAnEmptyTextRestoresIt)
{
    UITextField* field = list->searchBar()->textField();
    uitest::type(field, QStringLiteral("l"));
    EXPECT_TRUE(list->isSearch());
    EXPECT_EQ(describe(list->tableList()), "B[b1] L[l1 l2]") << "in bai lu, in the ids l1 and l2";
    // This adds to the text already there, making "li". It drops b1, whose "bai lu" has an l but
    // no "li", and l1, who has it in neither pinyin.
    uitest::type(field, QStringLiteral("i"));
    EXPECT_EQ(describe(list->tableList()), "L[l2]");
    EXPECT_TRUE(list->viewTop()->isHidden()) << "results follow the search bar";

    // The pinyin "lin li" matches the text now in the field, so a search rerun by the event would
    // add l3 to the results at once.
    people.append(person("l3", "", "lin li", "13800000010"));
    postBuddyListUpdate();
    EXPECT_EQ(describe(list->tableList()), "L[l2]") << "the shown results stay until the text changes";
    // Back to "l". The search takes in l3, which arrived while the narrower results were on show,
    // so it does not merely filter the people it knew when typing began.
    field->deleteBackward();
    EXPECT_EQ(describe(list->tableList()), "B[b1] L[l1 l2 l3]") << "the search runs over the whole new list";

    field->deleteBackward();
    EXPECT_FALSE(list->isSearch());
    EXPECT_EQ(describe(list->tableList()), "A[a1] B[b1] L[l1 l2 l3] Z[z1] #[d1]") << "an empty text shows everything";
    EXPECT_FALSE(list->viewTop()->isHidden());

    uitest::type(field, QStringLiteral("8888"));
    EXPECT_EQ(describe(list->tableList()), "#[d1]") << "part of a mobile number";
    uitest::tap(list->searchBar()->cancelButton());
    EXPECT_FALSE(list->isSearch());
    // Six people from SetUp plus l3.
    EXPECT_EQ(shownIds().size(), 7) << "cancel shows the whole list";
    EXPECT_EQ(list->searchBar()->text(), "8888") << "its text stays";
    EXPECT_FALSE(field->isFirstResponder());

    // The keyboard's search key searches with the bar's text and puts the keyboard away.
    uitest::type(field, QString());
    // Cancelling left "8888" in the field, so it takes four deletes to empty it.
    for (int i = 0; i < 4; ++i)
        field->deleteBackward();
    EXPECT_FALSE(list->isSearch()) << "an emptied text shows everything";
    uitest::type(field, QStringLiteral("6666"));
    EXPECT_TRUE(list->searchBar()->cancelButton()->isVisible());
    // Unlike cancel, return keeps the results: the search stays on, while the keyboard and the
    // cancel button go away.
    field->pressReturn();
    EXPECT_TRUE(list->isSearch());
    EXPECT_EQ(describe(list->tableList()), "#[d1]");
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_FALSE(list->searchBar()->cancelButton()->isVisible());
}

// The entry bar as drawn: 100 points high right under the search bar, its three buttons from y 2 to the bar's bottom
// edge (the first at x 20 and 105 wide, the second centred, the third 95 from the right edge, both 75 wide), each
// title in grey (black at half alpha, 12 points) under its picture and centred on it, inside the bar.
TEST_F(ContactListScreen, TheEntryBarShowsEachPictureAboveItsTitleInTheGivenPlaces)
{
    ContactEntryBar* bar = list->viewTop();
    ASSERT_TRUE(bar);
    // Frames are final after a layout pass, so it has to run before any of them is read.
    window->layoutTreeIfNeeded();
    const CGFloat w = list->view()->bounds().width();
    EXPECT_EQ(bar->frame(), CGRect(0, 44, w, 100));
    // With a width of 320 the middle button starts at (320 - 75) / 2 = 122.5 and the last at 320 -
    // 95 = 225. The height is 98 because the buttons start at y 2 in a bar of 100.
    const struct {
        UIButton* button;
        CGRect frame;
    } buttons[] = {{bar->btnMayKnown(), CGRect(20, 2, 105, 98)},
                   {bar->btnRecommend(), CGRect((w - 75) / 2, 2, 75, 98)},
                   {bar->btnDriftBottle(), CGRect(w - 95, 2, 75, 98)}};
    for (int i = 0; i < 3; ++i) {
        UIButton* b = buttons[i].button;
        SCOPED_TRACE(b->titleForState(UIControlStateNormal).toStdString());
        EXPECT_EQ(b->frame(), buttons[i].frame);
        EXPECT_EQ(b->titleLabel()->font().pointSize(), 12);
        EXPECT_EQ(b->titleColorForState(UIControlStateNormal), UIColor::colorWithWhite(0, 0.5));
        // The title's ink: the grey pixels of the drawn button outside its picture.
        const CGRect picture = bar->picture(i)->frame();
        // The test stops here on an empty rectangle, since it would mask out no pixels and the
        // picture's own greys could then be counted as title ink.
        ASSERT_FALSE(picture.isEmpty()) << "the picture is drawn";
        const QImage shot = b->grab().toImage();
        // The grabbed image is in device pixels while the frames are in points. At a ratio of 2,
        // image pixel 50 covers points 25 to 25.5.
        const qreal scale = shot.devicePixelRatio();
        QRectF ink;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                // The gap between the strongest and the weakest channel is near 0 for a grey and
                // large for a colour: (200, 80, 60) gives 140.
                const int spread = std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()});
                const QRectF pixel(x / scale, y / scale, 1 / scale, 1 / scale);
                // Half-transparent black on white comes out near 128 in all three channels, so it
                // passes; a white background fails the limit of 200, and fully transparent pixels
                // are dropped by their alpha. The union grows from an empty rectangle to the box
                // around the title.
                if (spread < 12 && c.red() < 200 && c.alpha() > 0 && !picture.intersects(pixel))
                    ink |= pixel;
            }
        ASSERT_FALSE(ink.isEmpty()) << "the title is drawn";
        EXPECT_GE(ink.top(), picture.bottom()) << "the title stands under its picture";
        EXPECT_NEAR(ink.center().x(), picture.center().x(), 2) << "centred on it";
        // The ink is measured from the button's top, so the button's own offset in the bar is
        // added before comparing with the bar's height.
        EXPECT_LE(b->frame().top() + ink.bottom(), bar->frame().height()) << "inside the bar";
    }
    // The three pictures stand evenly across the bar.
    const auto centre = [bar](int i) { return bar->picture(i)->convertRectToView(bar->picture(i)->bounds(), bar).center().x(); };
    // Evenly spaced pictures do not follow from the button frames. At width 320 the buttons'
    // centres are 72.5, 160 and 262.5, with gaps of 87.5 and 102.5, so the pictures must sit off
    // centre in at least one button to even this out.
    EXPECT_NEAR(centre(1) - centre(0), centre(2) - centre(1), 0.5);
}

TEST_F(ContactListScreen, ARowOpensThePersonAndTheEntryBarOpensItsScreens)
{
    // Row 1 of section 2 is l2, the second person under L.
    uitest::tapRow(list->tableView(), NSIndexPath::indexPathForRow(1, 2));
    EXPECT_EQ(list->selectedBuddy()->friendId(), "l2");
    EXPECT_FALSE(list->tableView()->indexPathForSelectedRow().isValid()) << "the row is deselected";

    const struct {
        UIButton* button;
        const char* board;
        const char* scene;
    } entries[] = {{list->viewTop()->btnMayKnown(), "Contact", "MayknowView"},
                   {list->viewTop()->btnRecommend(), "Discover", "DiscoverList"},
                   {list->viewTop()->btnDriftBottle(), "DriftBottle", "BottleView"}};
    for (const auto& e : entries) {
        // The screen of that scene, whether built or still a placeholder.
        UIViewController* made = UIStoryboard::storyboardWithName(QString::fromLatin1(e.board))
                                     ->instantiateViewControllerWithIdentifier(QString::fromLatin1(e.scene));
        // A fresh instance of the scene supplies the expected class name, which is read before the
        // instance is deleted.
        const QByteArray kind = made->metaObject()->className();
        delete made;
        uitest::tap(e.button);
        UIViewController* top = nav->topViewController();
        // Without a push the list itself would still be on top, so the test stops here rather than
        // examine the wrong screen.
        ASSERT_NE(top, list) << e.scene;
        EXPECT_EQ(QByteArray(top->metaObject()->className()), kind) << e.scene;
        // Placeholders share one class, so the class name alone cannot tell two of them apart; the
        // board and scene they carry do.
        if (auto* placeholder = qobject_cast<UIPlaceholderViewController*>(top)) {
            EXPECT_EQ(placeholder->storyboardName(), e.board);
            EXPECT_EQ(placeholder->identifier(), e.scene);
        }
        if (QByteArray(e.scene) == "MayknowView") {
            EXPECT_TRUE(qobject_cast<MayknowViewController*>(top)) << "the may-know entry opens the may-know list";
        }
        if (QByteArray(e.scene) == "DiscoverList") {
            auto* discover = qobject_cast<DiscoverViewController*>(top);
            ASSERT_TRUE(discover);
            EXPECT_TRUE(discover->isFromContactView()) << "the discover list knows it came from the contacts";
            EXPECT_TRUE(top->hidesBottomBarWhenPushed());
        }
        // Each entry must start from the list again: the next button belongs to the list's own
        // bar, which has to be back on screen and laid out before it is tapped.
        nav->popToRootViewControllerAnimated(false);
        window->layoutTreeIfNeeded();
    }
}

TEST_F(ContactListScreen, TheNetworkTipShowsOfflineHidesSignedInAndFollowsTheScroll)
{
    UILabel* tip = list->lbNetTip();
    EXPECT_EQ(tip->text(), "网络无法连接，请稍后再试");
    // The steps build on each other, so their order matters. LoggingIn comes after Offline and the
    // tip is still shown; LoggingOut comes after LoggedIn and it is still hidden. Moving a row can
    // change what it should expect.
    const struct {
        OLLoginStatus status;
        bool shownAfter;
    } steps[] = {{OLLoginStatus::LoggedIn, false}, {OLLoginStatus::Offline, true}, {OLLoginStatus::LoggingIn, true},
                 {OLLoginStatus::LoggedIn, false}, {OLLoginStatus::LoggingOut, false}};
    for (const auto& s : steps) {
        list->NetTipCheck(s.status);
        EXPECT_EQ(!tip->isHidden(), s.shownAfter) << int(s.status);
    }
    list->NetTipShow(true);
    // To stay in place on screen while the content moves up by 120, the tip has to move down by
    // the same amount, so its y equals the offset. The scroll callback is then called directly.
    list->tableView()->setContentOffset(CGPoint(0, 120));
    list->scrollViewDidScroll(list->tableView());
    EXPECT_EQ(tip->frame().y(), 120) << "the tip stays at the top of what shows";
}

TEST(ContactCell, OnlineIconOnlyWhereTheServiceShowsItAndTheHighlightDigitsInEveryRow)
{
    // This test does not use the fixture, so it has to add the picture folder itself before icons
    // can be found by name.
    UIImage::addResourceFolder(QString::fromStdString(oltest::sourcePath("resources/images")));
    // The setting is the string "1" or "0" inside an object, not a number or a bool. The third
    // config has no such entry and must behave like "0". All three are declared before the cell
    // that is given pointers to them, so they outlive it.
    const OLServerConfig shown(QJsonObject{{"ShowOnlineStatus", QJsonObject{{"value", "1"}}}});
    const OLServerConfig hidden(QJsonObject{{"ShowOnlineStatus", QJsonObject{{"value", "0"}}}});
    const OLServerConfig absent;
    const struct {
        const OLServerConfig* config;
        int onlineStatus;
        const char* icon; // null: hidden
    } cases[] = {{&shown, 1, "contact_icon_online"}, {&shown, 0, "contact_icon_offline"}, {&shown, 3, "contact_icon_online"},
                 {&hidden, 1, nullptr}, {&absent, 1, nullptr}};
    ContactBaseCell cell(QStringLiteral("ContactCell"));
    // One cell goes through all the cases, so the last two also check reuse: the icon shown for
    // the earlier people has to be hidden again. Status 3 counts as online just as 1 does.
    for (const auto& c : cases) {
        auto b = person("1", "", "", "13800000001");
        b->setOnlineStatus(c.onlineStatus);
        cell.setServerConfig(c.config);
        cell.setBuddy(b);
        EXPECT_EQ(cell.onlineImageView->isHidden(), c.icon == nullptr) << c.onlineStatus;
        if (c.icon) {
            // Compared by pixels, so the cell may hold its own image object as long as it looks
            // the same.
            EXPECT_EQ(cell.onlineImageView->image().pixmap().toImage(), UIImage::imageNamed(QString::fromLatin1(c.icon)).pixmap().toImage()) << c.icon;
        }
    }

    // The digits typed on the dial pad colour every cell's number until they are cleared; a cell reused after
    // that shows its number plain.
    const auto b = person("2", "", "", "13912345678");
    // The digits are set on the class and not on one cell, and before the new cell is given its
    // person, so that filling it picks them up.
    ContactBaseCell::setMobileHighlightNumbers(QStringLiteral("345"));
    ContactBaseCell other(QStringLiteral("ContactCell"));
    other.setBuddy(b);
    // In 13912345678 the digits "345" take positions 5 to 7 counted from 0, so position 5 is the
    // first coloured one.
    EXPECT_EQ(other.phoneLabel->attributedText().attributesAtIndex(5).value(NSForegroundColorAttributeName).value<QColor>(),
              QColor(OLPalette::accentWarm()));
    cell.setBuddy(person("3", "", "", "13800000001"));
    EXPECT_NE(cell.phoneLabel->attributedText().attributesAtIndex(5).value(NSForegroundColorAttributeName).value<QColor>(),
              QColor(OLPalette::accentWarm()))
        << "digits not in the number colour nothing";
    // Being shared by the whole class, the digits would otherwise stay set after this test and
    // colour numbers in later ones.
    ContactBaseCell::setMobileHighlightNumbers(QString());
    // The person is set again after the clearing, so what is checked is a refilled cell, not one
    // left as it was.
    other.setBuddy(b);
    EXPECT_NE(other.phoneLabel->attributedText().attributesAtIndex(5).value(NSForegroundColorAttributeName).value<QColor>(),
              QColor(OLPalette::accentWarm()));
}

} // namespace
