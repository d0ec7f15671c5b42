// The add-relatives screen as a person meets it in the window, reached from the home screen ("亲友", then the family
// panel's "添加亲友"), signed in as the demo user: the search field's magnifier beside its placeholder and the
// field's whole edge on screen; a book that lists nobody saying why under the sections; and a refused address book
// said in an alert only by the screen on top, never over a screen the person went on to.
#include "contact_service_fixture.h"

#include "Contact/AddRelativesViewController.h"
#include "Contact/RelativesAddressBook.h"
#include "addressbook/ABAddressBook.h"
#include "uikit/UISceneCheck.h"

#include "qstring_print.h"

namespace {

// An address book whose access answers wait until the test gives them, as the in-app prompt waits for the person.
class HeldAddressBook : public ABAddressBookSource {
public:
    void requestAccess(std::function<void(bool granted)> completion) override { m_pending.append(std::move(completion)); }
    std::optional<QList<ABPerson>> copyArrayOfAllPeople() override { return std::nullopt; }
    qsizetype pending() const { return m_pending.size(); }
    void refuseAll()
    {
        const auto pending = std::exchange(m_pending, {});
        for (const auto& answer : pending)
            answer(false);
    }

private:
    QList<std::function<void(bool)>> m_pending;
};

class AddRelativesInTheWindow : public contacttest::ContactServiceFixture {
protected:
    void TearDown() override
    {
        uitest::dismissAlerts();
        ABAddressBook::setSource(nullptr);
        ContactServiceFixture::TearDown();
    }
    AddRelativesViewController* openAddRelatives()
    {
        return openFromFamilyPanel<AddRelativesViewController>(FamilyArrangeViewController::TagAddFamily);
    }
    QRectF inWindow(UIView* v) const { return v->convertRectToView(v->bounds(), window); }
};

TEST_F(AddRelativesInTheWindow, TheSearchFieldShowsItsMagnifierBesideThePlaceholderAndItsWholeEdge)
{
    demoUserSignedIn();
    ABAddressBook::setSource(std::make_unique<ABScriptedAddressBook>(QList<ABPerson>{}, true));
    AddRelativesViewController* page = openAddRelatives();
    ASSERT_TRUE(page);
    oltest::drainEvents();
    window->layoutTreeIfNeeded();
    SearchBarView* bar = page->searchBar();
    SearchTextField* field = bar->textField();
    ASSERT_FALSE(field->lblPlaceholder()->isHidden());
    EXPECT_EQ(field->lblPlaceholder()->text(), QStringLiteral("输入手机号或托维玛ID查询"));
    const QRectF icon = inWindow(field->imgSearch());
    const QRectF placeholder = inWindow(field->lblPlaceholder());
    const QRectF fieldRect = inWindow(field);
    EXPECT_LE(icon.right(), placeholder.left()) << "the magnifier stands left of the placeholder, not over it";
    EXPECT_GE(placeholder.top(), fieldRect.top());
    EXPECT_LE(placeholder.bottom(), fieldRect.bottom()) << "the placeholder sits inside the field";
    EXPECT_GE(icon.top(), fieldRect.top());
    EXPECT_LE(icon.bottom(), fieldRect.bottom());
    // The rounded background fills the bar, so its lower edge is drawn, and the field lies on it.
    const QList<SearchBackgoundView*> backgrounds = bar->findChildren<SearchBackgoundView*>();
    ASSERT_EQ(backgrounds.size(), 1);
    const QRectF barRect = inWindow(bar);
    EXPECT_EQ(inWindow(backgrounds.first()), barRect) << "the background's lower edge is not cut by the bar";
    EXPECT_TRUE(barRect.contains(fieldRect));
    for (const UISceneFault& f : UICheckScene(window))
        EXPECT_FALSE(f.view.contains(QStringLiteral("输入手机号"))) << f.view.toStdString() << ": " << f.problem.toStdString();
}

// What the screen says under its sections when the book gives it nobody to list: the refusal (with the alert), or
// that no number is left to add (an empty book, or one of landlines and "+86" forms only).
TEST_F(AddRelativesInTheWindow, ABookThatListsNobodySaysWhyUnderTheSections)
{
    demoUserSignedIn();
    const struct Case {
        const char* name;
        QList<ABPerson> people;
        bool granted;
        QString note;
        bool alert;
    } cases[] = {
        {"an empty book", {}, true, RelativesAddressBook::emptyText(RelativesAddressBook::Reading::Check), false},
        {"landlines only", {ABPerson{QStringLiteral("叔"), QStringLiteral("王"), {QStringLiteral("6552 3344"), QStringLiteral("+86 10 6552 3344")}}}, true,
         RelativesAddressBook::emptyText(RelativesAddressBook::Reading::Check), false},
        {"access refused", {ABPerson{QStringLiteral("三"), QStringLiteral("张"), {QStringLiteral("13812345678")}}}, false,
         RelativesAddressBook::deniedText(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ABAddressBook::setSource(std::make_unique<ABScriptedAddressBook>(c.people, c.granted));
        AddRelativesViewController* page = openAddRelatives();
        ASSERT_TRUE(page);
        ASSERT_TRUE(oltest::waitUntil([page] { return !page->bookNote()->text().isEmpty(); }, 10000)) << "the screen says why";
        EXPECT_EQ(page->bookNote()->text(), c.note);
        EXPECT_TRUE(page->sectionListRegistered().isEmpty());
        EXPECT_TRUE(page->sectionListUnregistered().isEmpty());
        window->layoutTreeIfNeeded();
        UILabel* note = page->bookNote()->label();
        EXPECT_TRUE(UISceneViewShown(note)) << "the note is in sight";
        EXPECT_TRUE(QRectF(window->bounds()).contains(inWindow(note)));
        for (const UISceneFault& f : UICheckScene(window))
            EXPECT_FALSE(f.view.contains(c.note.left(6))) << f.view.toStdString() << ": " << f.problem.toStdString();
        EXPECT_EQ(uitest::alertMessages(), c.alert ? QStringList{RelativesAddressBook::deniedText()} : QStringList());
        uitest::dismissAlerts();
    }
}

// The access prompt waits for the person. A refusal that comes once they went on to the television screen is said
// by that screen alone, and the add-relatives screen still says it when they come back; one that comes after
// they left the screen says nothing.
TEST_F(AddRelativesInTheWindow, ARefusalIsSaidOnlyByTheScreenOnTop)
{
    demoUserSignedIn();
    auto held = std::make_unique<HeldAddressBook>();
    HeldAddressBook* book = held.get();
    ABAddressBook::setSource(std::move(held));

    AddRelativesViewController* page = openAddRelatives();
    ASSERT_TRUE(page);
    ASSERT_EQ(book->pending(), 1);
    uitest::tap(page->bindTVButton());
    auto* tv = waitForPushed<AddRelativesBindTVViewController>();
    ASSERT_TRUE(tv) << "绑定电视 opens the television screen";
    ASSERT_FALSE(tv->noData()) << "the demo user's televisions are bound, so that screen reads the book too";
    ASSERT_EQ(book->pending(), 2);
    book->refuseAll();
    ASSERT_TRUE(oltest::waitUntil([] { return !uitest::alertMessages().isEmpty(); }, 10000));
    oltest::drainEvents();
    EXPECT_EQ(uitest::alertMessages(), QStringList{RelativesAddressBook::deniedText()}) << "one alert, from the screen on top";
    uitest::dismissAlerts();
    uitest::tapBack(tv);
    ASSERT_TRUE(oltest::waitUntil([this, page] { return stack()->topViewController() == page; }, 5000));
    EXPECT_EQ(page->bookNote()->text(), RelativesAddressBook::deniedText()) << "the covered screen kept the refusal";

    // Left by the back button before the answer: nothing is said.
    AddRelativesViewController* again = openAddRelatives();
    ASSERT_TRUE(again);
    ASSERT_EQ(book->pending(), 1);
    uitest::tapBack(again);
    ASSERT_TRUE(oltest::waitUntil([this] { return stack()->topViewController() == delegate->mainViewController(); }, 5000));
    book->refuseAll();
    EXPECT_FALSE(oltest::waitUntil([] { return !uitest::alertMessages().isEmpty(); }, 1000)) << "no alert over the home screen";
}

} // namespace
