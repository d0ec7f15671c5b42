#include "RelativesScreenshots.h"

#include "Common/BaseViewController.h"
#include "Contact/AddRelativesViewController.h"
#include "Contact/ContactSayHelloTextViewController.h"
#include "Contact/MayKnownRelativesViewController.h"
#include "Contact/RelativesFromPhoneBookViewController.h"
#include "Manager/Model/OLBuddy.h"
#include "Manager/OLBuddyManager.h"
#include "addressbook/ABAddressBook.h"

int OLRenderRelativesScreenshots(UIWindow& window, const std::function<bool(UIView*, const QString& name)>& save)
{
    int count = 0;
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
        setBuddy(writer, stranger);
        window.setRootViewController(new UINavigationController(writer));
        window.makeKeyAndVisible();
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
        window.setRootViewController(new UINavigationController(book));
        window.makeKeyAndVisible();
        book->showPeople(cards);
        window.layoutTreeIfNeeded();
        count += save(&window, QStringLiteral("MayKnownRelatives_RelativesFromPhoneBookView_Family"));
    }
    // Adding relatives: the book's numbers as the service's check splits them (one added, one invited already).
    if (auto* add = qobject_cast<AddRelativesViewController*>(UIStoryboard::storyboardWithName(QStringLiteral("AddRelatives"))
                                                                  ->instantiateViewControllerWithIdentifier(QStringLiteral("addRelatives")))) {
        window.setRootViewController(new UINavigationController(add));
        window.makeKeyAndVisible();
        const RelativesAddressBook::Entries entries = RelativesAddressBook::read(cards, RelativesAddressBook::Reading::Check);
        OLCheckMobilesResult result;
        result.userList = {QStringLiteral("13812340001"), QStringLiteral("13812340003"), QStringLiteral("13812340004")};
        result.unregisterList = {QStringLiteral("13812340002"), QStringLiteral("13812340005"), QStringLiteral("13900000006")};
        result.invitedList = {QStringLiteral("13812340001"), QStringLiteral("13812340005")};
        add->showCheckResult(entries, result);
        window.layoutTreeIfNeeded();
        count += save(&window, QStringLiteral("AddRelatives_addRelatives_Checked"));
    }
    // The may-know page before anyone is recommended.
    show(mayKnow->instantiateViewControllerWithIdentifier(QStringLiteral("MayKnownRelatives")), QStringLiteral("MayKnownRelatives_Empty"));
    return count;
}
