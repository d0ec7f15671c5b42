/*
 * Turns address-book cards into buddy entries and writes a service's answer back onto them. A
 * screen gets the cards through open() or openOnPage() and gives them to read(); it then either
 * cuts the records into sections or sends mobilesOf() to the check and hands the answer to
 * applyCheck(). A record and its byMobile slot are one shared object, so what applyCheck() writes
 * shows wherever the entry is held. Only the check reading fills byMobile, so applyCheck() finds
 * nothing in entries of the named reading.
 */
#include "RelativesAddressBook.h"

#include "Base/OLMainThread.h"
#include "Common/OLBuddy+Ext.h"
#include "Contact/ContactListViewController.h"
#include "Manager/Model/OLBuddyOrder.h"
#include "Manager/OLBuddyManager.h"
#include "OrvaleFaceAppDelegate.h"
#include "Utils/OLPinyin.h"
#include "addressbook/ABAddressBook.h"

#include <QPointer>

#include <algorithm>

namespace RelativesAddressBook {

namespace {
constexpr qsizetype kMobileDigits = 11;
} // namespace

void sortByDisplayName(QList<OLBuddyPtr>& list)
{
    // Built once for the whole sort and captured by reference, as the comparison runs many times.
    const OLOrderNameCollator collator;
    std::stable_sort(list.begin(), list.end(),
                     [&](const OLBuddyPtr& a, const OLBuddyPtr& b) { return collator.compare(displayName(*a), displayName(*b)) < 0; });
}

// PHONE without every character but the digits 0 to 9.
static QString digitsOf(const QString& phone)
{
    QString digits;
    digits.reserve(phone.size());
    // The bounds are the ASCII digits, not QChar::isDigit(), so full-width digits are dropped too.
    // "138-1234-0002" becomes "13812340002".
    for (const QChar c : phone)
        if (c >= u'0' && c <= u'9')
            digits.append(c);
    return digits;
}

Entries read(const QList<ABPerson>& people, Reading reading, const QSet<QString>& relatives)
{
    Entries out;
    for (const ABPerson& person : people) {
        // isNull(), not isEmpty(): a card whose name fields are set but empty still counts as
        // named.
        const bool named = !person.firstName.isNull() || !person.lastName.isNull();
        const QString name = person.lastName + person.firstName;
        QString pinyin; // once per card, for all its numbers
        for (const QString& phone : person.phones) {
            const QString number = digitsOf(phone);
            // "+86 138 1234 0003" leaves 13 digits and "6552 3344" leaves 8, so neither becomes an
            // entry.
            if (number.size() != kMobileDigits)
                continue;
            if (reading == Reading::Check) {
                if (relatives.contains(number))
                    continue;
                // A number on several cards is one entry, named by the last of them.
                if (const OLBuddyPtr seen = out.byMobile.value(number)) {
                    // The name is overwritten even when this later card has none, which clears the
                    // earlier one. The record keeps its first position in the list.
                    seen->setName(named ? name : QString());
                    continue;
                }
            }
            auto b = std::make_shared<OLBuddy>();
            b->setMobile(number);
            if (named) {
                b->setName(name);
                if (reading == Reading::Named) {
                    // Worked out at the card's first usable number, so a card without one costs no
                    // conversion.
                    if (pinyin.isNull())
                        pinyin = OLPinyinOf(name);
                    b->setNamePinyin(pinyin);
                }
            }
            out.records.append(b);
            if (reading == Reading::Check)
                out.byMobile.insert(number, b);
        }
    }
    return out;
}

QStringList mobilesOf(const Entries& entries)
{
    QStringList numbers;
    for (const OLBuddyPtr& b : entries.records)
        numbers.append(b->mobile());
    return numbers;
}

QSet<QString> relativesMobiles(const OLBuddyManager* manager)
{
    // Numbers go in as the manager stores them, without digitsOf(). read() looks them up by bare
    // digits, so a stored number matches only when it is written that way.
    QSet<QString> known;
    if (manager)
        for (const OLBuddyPtr& b : manager->buddyList())
            if (b && !b->mobile().isEmpty())
                known.insert(b->mobile());
    return known;
}

ContactGroupList sections(const QList<OLBuddyPtr>& entries)
{
    return ContactListViewController::sortBuddyList(entries, [](const OLBuddy&) { return false; });
}

void open(QObject* context, std::function<void(const QList<ABPerson>&)> read, std::function<void()> denied)
{
    // The answer may come on another thread and later; the cards are read on the main thread, and only when granted.
    QPointer<QObject> guard(context);
    // The callbacks are moved into this lambda and copied into the inner one, so they outlive the
    // call however late the answer comes.
    ABAddressBook::source().requestAccess([guard, read = std::move(read), denied = std::move(denied)](bool granted) {
        ol::runOnMain(guard, [guard, granted, read, denied] {
            if (!guard)
                return;
            if (!granted) {
                if (denied)
                    denied();
                return;
            }
            if (const std::optional<QList<ABPerson>> people = ABAddressBook::source().copyArrayOfAllPeople())
                read(*people);
        });
    });
}

QString deniedText() { return QStringLiteral("请在设置——隐私——通讯录中，打开“托维玛”的访问通讯录权限"); }

QString emptyText(Reading reading)
{
    return reading == Reading::Check ? QStringLiteral("手机通讯录里没有可以添加的手机号码") : QStringLiteral("手机通讯录里没有手机号码");
}

namespace {
// Whether PAGE is what the person sees now: in a window and on top of its navigation stack, nothing presented
// over it.
bool onTop(UIViewController* page)
{
    if (!page->isViewLoaded() || !page->view()->window() || page->presentedViewController())
        return false;
    const UINavigationController* nav = page->navigationController();
    // A page without a navigation controller needs no stack check: being in a window with nothing
    // presented over it is enough.
    return !nav || nav->topViewController() == page;
}
} // namespace

void openOnPage(UIViewController* page, std::function<void(const QList<ABPerson>&)> read, std::function<void()> denied)
{
    // The page is captured bare because open() tests its own guard on it before calling back. The
    // caller's denied runs first, so a page's own note is set whether or not the alert follows.
    open(page, std::move(read), [page, denied = std::move(denied)] {
        if (denied)
            denied();
        if (OrvaleFaceAppDelegate* a = OrvaleFaceAppDelegate::shared(); a && onTop(page))
            a->showAlert(page, deniedText());
    });
}

CheckSections applyCheck(const Entries& entries, const OLCheckMobilesResult& result)
{
    CheckSections out;
    // The marks do not affect the split below: an invited number still goes to whichever list
    // names it.
    for (const QString& n : result.invitedList)
        setInvited(entries.byMobile.value(n), true);
    const auto take = [&](const QStringList& numbers, const QString& friendId, QList<OLBuddyPtr>& into) {
        QSet<QString> taken;
        // Numbers that are not among the entries are passed over, and a repeated one is taken
        // once.
        for (const QString& n : numbers)
            if (const OLBuddyPtr b = entries.byMobile.value(n); b && !taken.contains(n)) {
                taken.insert(n);
                b->setFriendId(friendId);
                into.append(b);
            }
        sortByDisplayName(into);
    };
    take(result.userList, QStringLiteral("0"), out.registered);
    take(result.unregisterList, QStringLiteral("-1"), out.unregistered);
    return out;
}

} // namespace RelativesAddressBook
