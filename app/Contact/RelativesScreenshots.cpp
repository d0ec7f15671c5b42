/*
 * Renders the relatives pages with fixed data and hands each finished window to the save callback.
 * A page is made from its storyboard, put under a new navigation controller, shown, filled, laid
 * out and saved, in that order; filling comes after showing because loading the view sets up the
 * page's own lists and notes. One set of cards feeds several pages and also backs a scripted
 * address book, so a page that asks for access while loading is granted it. A scene that cannot be
 * made, or is of another type, is skipped without a picture.
 */
#include "RelativesScreenshots.h"

#include "Common/BaseViewController.h"
#include "Contact/AddRelativesViewController.h"
#include "Contact/ContactFindScreenshots.h"
#include "Contact/ContactSayHelloTextViewController.h"
#include "Contact/MayKnownRelativesViewController.h"
#include "Contact/RelativeMergeViewController.h"
#include "Contact/RelativesFromPhoneBookViewController.h"
#include "FixtureScreenshots.h"
#include "Manager/Model/OLBuddy.h"
#include "Manager/OLBuddyManager.h"
#include "addressbook/ABAddressBook.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// The demo user's bound televisions as the relatives fixture (devserver/fixtures/relatives.json) names them, each
// with the number devserver gives it (600900 and its place in the list).
QList<OLBuddyPtr> fixtureTelevisions()
{
    QFile file(OLScreenshotFixturePath(QStringLiteral("relatives.json")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<OLBuddyPtr> out;
    // Text that is not valid JSON gives a null document, whose object and array are empty, so the
    // loop does not run and no televisions come back.
    const QJsonArray relatives = QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("relatives")).toArray();
    for (qsizetype i = 0; i < relatives.size(); ++i) {
        const QJsonObject e = relatives.at(i).toObject();
        if (e.value(QStringLiteral("kind")).toString() != QStringLiteral("television"))
            continue;
        auto tv = std::make_shared<OLBuddy>();
        // The place counts all relatives in the fixture, not just televisions: one standing third
        // gets "600900" and "00003", so 60090000003, even if the two before it are skipped.
        // Filtering the array before numbering would shift these numbers.
        const QString number = QStringLiteral("600900%1").arg(i + 1, 5, 10, QChar(u'0'));
        tv->setFriendId(number);
        tv->setMobile(number);
        tv->setName(e.value(QStringLiteral("realName")).toString());
        tv->setRelationType(OLBuddy::RelationTV);
        out.append(tv);
    }
    return out;
}

} // namespace

// Returns how many pictures were saved: the callback's true adds 1 and its false 0, and a skipped
// page adds nothing.
int OLRenderRelativesScreenshots(UIWindow& window, const std::function<bool(UIView*, const QString& name)>& save)
{
    int count = 0;
    // For pages that need no data once shown. The others repeat these steps by hand, since their
    // data has to go in between showing and layout.
    const auto show = [&](UIViewController* page, const QString& name) {
        if (!page)
            return;
        window.setRootViewController(new UINavigationController(page));
        window.makeKeyAndVisible();
        window.layoutTreeIfNeeded();
        count += save(&window, name);
    };
    // The greeting writer for a stranger, a greeting typed.
    if (auto* writer = qobject_cast<ContactSayHelloTextViewController*>(UIStoryboard::storyboardWithName(QStringLiteral("Contact"))
                                                                            ->instantiateViewControllerWithIdentifier(QStringLiteral("ContactSayHelloTextView")))) {
        auto stranger = std::make_shared<OLBuddy>();
        stranger->setFriendId(QStringLiteral("30001"));
        stranger->setName(QStringLiteral("陈阿姨"));
        // The person is handed over before the page goes on screen; the greeting can only be typed
        // afterwards, into the shown text view.
        setBuddy(writer, stranger);
        window.setRootViewController(new UINavigationController(writer));
        window.makeKeyAndVisible();
        // Typed one character at a time, as from a keyboard. Each character here fits in a single
        // QChar, so the split breaks no surrogate pair.
        for (const QChar c : QStringLiteral("陈阿姨您好，我是王建军的女儿小梅"))
            writer->textView()->insertText(QString(c));
        window.layoutTreeIfNeeded();
        count += save(&window, QStringLiteral("Contact_ContactSayHelloTextView_Written"));
    }
    const UIStoryboardPtr mayKnow = UIStoryboard::storyboardWithName(QStringLiteral("MayKnownRelatives"));
    // The address book's relatives: a family's cards, a number on two cards, a nameless card and a landline.
    const QList<ABPerson> cards{{QStringLiteral("晓东"), QStringLiteral("安"), {QStringLiteral("138 1234 0001")}},
                          {QStringLiteral("露"), QStringLiteral("白"), {QStringLiteral("138-1234-0002"), QStringLiteral("6552 3344")}},
                          {QStringLiteral("志强"), QStringLiteral("陈"), {QStringLiteral("13812340003")}},
                          {QStringLiteral("志强"), QStringLiteral("陈"), {QStringLiteral("+86 138 1234 0003")}},
                          {QStringLiteral("建国"), QStringLiteral("张"), {QStringLiteral("138 1234 0004")}},
                          {QStringLiteral("秀兰"), QStringLiteral("王"), {QStringLiteral("138 1234 0005")}},
                          {QString(), QString(), {QStringLiteral("139 0000 0006")}}};
    // The page asks the book itself when it loads: a book that grants access, so no prompt comes up.
    ABAddressBook::setSource(std::make_unique<ABScriptedAddressBook>(cards, true));
    if (auto* book = qobject_cast<RelativesFromPhoneBookViewController*>(
            mayKnow->instantiateViewControllerWithIdentifier(QStringLiteral("RelativesFromPhoneBookView")))) {
        // Showing the page loads its view, and viewDidLoad asks the scripted book. That answer may
        // arrive before or after the direct call below; both bring the same cards, so the picture
        // does not depend on which is first.
        window.setRootViewController(new UINavigationController(book));
        window.makeKeyAndVisible();
        // Six of the eight numbers become rows: "6552 3344" has 8 digits and "+86 138 1234 0003"
        // has 13. The second 陈志强 card therefore adds no row, and the nameless card shows
        // 13900000006.
        book->showPeople(cards);
        window.layoutTreeIfNeeded();
        count += save(&window, QStringLiteral("MayKnownRelatives_RelativesFromPhoneBookView_Family"));
    }
    // Adding relatives: the book's numbers as the service's check splits them (one added, one invited already).
    if (auto* add = qobject_cast<AddRelativesViewController*>(UIStoryboard::storyboardWithName(QStringLiteral("AddRelatives"))
                                                                  ->instantiateViewControllerWithIdentifier(QStringLiteral("addRelatives")))) {
        window.setRootViewController(new UINavigationController(add));
        window.makeKeyAndVisible();
        // No relatives are passed, so none of the numbers is left out and the reading gives six
        // entries.
        const RelativesAddressBook::Entries entries = RelativesAddressBook::read(cards, RelativesAddressBook::Reading::Check);
        OLCheckMobilesResult result;
        // The numbers must be written as bare digits, the form in which byMobile holds them. The
        // two lists together name each of the six entries once, three on either side.
        result.userList = {QStringLiteral("13812340001"), QStringLiteral("13812340003"), QStringLiteral("13812340004")};
        result.unregisterList = {QStringLiteral("13812340002"), QStringLiteral("13812340005"), QStringLiteral("13900000006")};
        // One invited number from each list, so the mark appears both on a number with an account
        // and on one without.
        result.invitedList = {QStringLiteral("13812340001"), QStringLiteral("13812340005")};
        add->showCheckResult(entries, result);
        window.layoutTreeIfNeeded();
        count += save(&window, QStringLiteral("AddRelatives_addRelatives_Checked"));
    }
    // The television accounts: none bound (the help row alone), then the fixture's two above the book's numbers.
    const UIStoryboardPtr addStory = UIStoryboard::storyboardWithName(QStringLiteral("AddRelatives"));
    if (auto* none = qobject_cast<AddRelativesBindTVViewController*>(addStory->instantiateViewControllerWithIdentifier(QStringLiteral("addRelativesBindTV")))) {
        window.setRootViewController(new UINavigationController(none));
        window.makeKeyAndVisible();
        // An empty list given outright, so the picture shows the state without televisions
        // whatever the page held after loading.
        none->showTelevisions({});
        window.layoutTreeIfNeeded();
        count += save(&window, QStringLiteral("AddRelatives_addRelativesBindTV_None"));
    }
    if (auto* tv = qobject_cast<AddRelativesBindTVViewController*>(addStory->instantiateViewControllerWithIdentifier(QStringLiteral("addRelativesBindTV")))) {
        window.setRootViewController(new UINavigationController(tv));
        window.makeKeyAndVisible();
        tv->showTelevisions(fixtureTelevisions());
        OLCheckMobilesResult result;
        // This answer names four of the six numbers read; 13812340005 and 13900000006 are in
        // neither list. No number is marked as invited here.
        result.userList = {QStringLiteral("13812340001"), QStringLiteral("13812340003")};
        result.unregisterList = {QStringLiteral("13812340002"), QStringLiteral("13812340004")};
        // The cards are read again instead of reusing the entries above: applying an answer writes
        // friend ids and invited marks into the shared entries, and a new reading starts without
        // them.
        tv->showCheckResult(RelativesAddressBook::read(cards, RelativesAddressBook::Reading::Check), result);
        window.layoutTreeIfNeeded();
        count += save(&window, QStringLiteral("AddRelatives_addRelativesBindTV_Televisions"));
    }
    // The may-know page before anyone is recommended.
    show(mayKnow->instantiateViewControllerWithIdentifier(QStringLiteral("MayKnownRelatives")), QStringLiteral("MayKnownRelatives_Empty"));
    // The may-know page with the discovery fixture's people in its strip.
    if (auto* page = qobject_cast<MayKnownRelativesViewController*>(mayKnow->instantiateViewControllerWithIdentifier(QStringLiteral("MayKnownRelatives")))) {
        window.setRootViewController(new UINavigationController(page));
        window.makeKeyAndVisible();
        // Goes in once the page is shown, and before the layout pass, so that the saved picture
        // includes the people.
        page->showPeople(OLScreenshotMayknowPeople());
        window.layoutTreeIfNeeded();
        count += save(&window, QStringLiteral("MayKnownRelatives_Full"));
    }
    // The book split against the relatives beside the people one may know.
    if (auto* merge = qobject_cast<RelativeMergeViewController*>(mayKnow->instantiateViewControllerWithIdentifier(QStringLiteral("RelativeMerge")))) {
        window.setRootViewController(new UINavigationController(merge));
        window.makeKeyAndVisible();
        // Has to follow makeKeyAndVisible(): the page's viewDidLoad fills the same list from the
        // manager and would overwrite people given earlier. mid(0, 3) takes three at most, fewer
        // if the fixture has fewer.
        merge->showMayknown(OLScreenshotMayknowPeople().mid(0, 3));
        // The same six entries, now split by the relatives list, so the counts in the two book
        // headings add up to 6. Where no number is a relative's, they read 0 and 6.
        merge->showPeople(cards);
        window.layoutTreeIfNeeded();
        count += save(&window, QStringLiteral("MayKnownRelatives_RelativeMerge_Family"));
    }
    return count;
}
