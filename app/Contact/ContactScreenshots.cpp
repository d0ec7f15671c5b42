/*
 * Renders the contact pages one after another into a single window and hands each to `save` under
 * a fixed name, returning how many were saved. Pages are made through the storyboard registry,
 * except the contact list, which is built directly so that its source can be replaced. Each page
 * gets its buddy before it becomes the window's root, because its view loads then. People come
 * from the running buddy manager where it lists enough of them, otherwise from the fixtures below.
 * All steps share the window, so pop-ups, menus and clock changes are undone before the next page.
 */
#include "ContactScreenshots.h"

#include "BuddyAccountController.h"
#include "BuddyInfoController.h"
#include "Base/OLAsyncResult.h"
#include "Base/OLFactory.h"
#include "Common/ContactBaseCell.h"
#include "ContactInfoViewController.h"
#include "ContactFindScreenshots.h"
#include "ContactListViewController.h"
#include "ReportViewController.h"
#include "Manager/Model/OLPicWall.h"
#include "Manager/OLBuddyManager.h"
#include "AddMobileContactController.h"
#include "AddPhoneBookContactViewController.h"
#include "ContactMemoNameViewController.h"
#include "ModComfirmController.h"
#include "RelInputVController.h"
#include "RelSelectVController.h"
#include "RelTypesTController.h"
#include "RelationRequest.h"

namespace {

QList<OLBuddyPtr> fixedFamily()
{
    // Seventeen people, nearly all with a name and pinyin only. 张建国 also has an alias with its own
    // pinyin, "lao ba", and stands among the L names; the last one's pinyin starts with a digit,
    // which gives the list a "#" section.
    const struct {
        const char* name;
        const char* pinyin;
        const char* alias;
        const char* aliasPinyin;
        int gender;
    } people[] = {{"安晓东", "an xiao dong", "", "", 1}, {"白露", "bai lu", "", "", 0},     {"陈志强", "chen zhi qiang", "", "", 1},
                  {"邓丽", "deng li", "", "", 0},        {"方敏", "fang min", "", "", 0},   {"高建国", "gao jian guo", "", "", 1},
                  {"黄蕾", "huang lei", "", "", 0},      {"张建国", "zhang jian guo", "老爸", "lao ba", 1},
                  {"李娜", "li na", "", "", 0},          {"刘洋", "liu yang", "", "", 1},  {"马丽", "ma li", "", "", 0},
                  {"孙立", "sun li", "", "", 1},         {"王芳", "wang fang", "", "", 0}, {"徐鹏", "xu peng", "", "", 1},
                  {"杨帆", "yang fan", "", "", 1},       {"周红", "zhou hong", "", "", 0}, {"3号楼王阿姨", "3hao lou wang a yi", "", "", 0}};
    QList<OLBuddyPtr> list;
    int n = 0;
    for (const auto& p : people) {
        auto b = std::make_shared<OLBuddy>();
        b->setFriendId(QString::number(20001 + n));
        // `n` is raised here, after the id was made from it: the first person gets id 20001 and
        // number 13900000001, the seventeenth 20017 and 13900000017. Padding to four digits keeps
        // each number at eleven.
        b->setMobile(QStringLiteral("1390000%1").arg(++n, 4, 10, QChar(u'0')));
        b->setName(QString::fromUtf8(p.name));
        b->setNamePinyin(QString::fromUtf8(p.pinyin));
        b->setAlias(QString::fromUtf8(p.alias));
        b->setAliasPinyin(QString::fromUtf8(p.aliasPinyin));
        b->setGender(p.gender);
        b->setRelationType(OLBuddy::RelationRelative);
        list.append(b);
    }
    return list;
}

// The fixture person of the account and info pages, with relation type TYPE and the portrait at PORTRAIT.
OLBuddyPtr fixedPerson(int type, const QString& portrait)
{
    auto b = std::make_shared<OLBuddy>();
    b->setFriendId(QStringLiteral("29008")); // no user of the service: the page keeps this record
    b->setName(QStringLiteral("张建国"));
    // Only the relative gets an alias and, below, a confirmed relation; the custom relation is set
    // for each type.
    b->setAlias(type == OLBuddy::RelationRelative ? QStringLiteral("老爸") : QString());
    b->setMobile(QStringLiteral("13900000008"));
    b->setGender(1);
    b->setSignature(QStringLiteral("退休生活，养花钓鱼"));
    b->setRelationType(type);
    b->setRelConfirmed(type == OLBuddy::RelationRelative);
    b->setCustomRelation(QStringLiteral("爸爸"));
    b->setBirthYear(QStringLiteral("1956"));
    b->setBirthMonth(QStringLiteral("4"));
    b->setBirthDay(QStringLiteral("18"));
    // A fixed number, not worked out from the birth year, so the record is the same whenever the
    // shots are taken.
    b->setAge(70);
    b->setConstellation(2);
    b->setJob(QStringLiteral("退休教师"));
    b->setAreaCode(QStringLiteral("330100"));
    b->setPortrait(portrait);
    return b;
}

} // namespace

int OLRenderContactScreenshots(UIWindow& window, const std::function<bool(UIView*, const QString& name)>& save)
{
    OLBuddyManager* buddies = OLFactory::GetInstance()->buddyManager();
    QList<OLBuddyPtr> people = buddies ? buddies->buddyList() : QList<OLBuddyPtr>();
    // A short list is replaced as a whole, not topped up, so live and fixture people never mix in
    // the list.
    if (people.size() < 20)
        people = fixedFamily();
    // Here and below `save` adds one for a picture it reports as saved and nothing for one that
    // failed; a failure does not stop the run.
    int count = OLRenderContactFindScreenshots(window, save);
    // The dial pad's digits (left by the call screens' shots) would colour the numbers.
    ContactBaseCell::setMobileHighlightNumbers(QString());
    auto* list = new ContactListViewController;
    // Set before the list becomes the window's root, so its first load already reads these people.
    // The lambda keeps its own copy of the list.
    list->setBuddySource([people] { return people; });
    window.setRootViewController(new UINavigationController(list));
    window.makeKeyAndVisible();
    // Switched by hand for both shots, so neither depends on whether the run is logged in.
    list->NetTipShow(false);
    count += save(&window, QStringLiteral("Contact_list"));
    list->NetTipShow(true);
    count += save(&window, QStringLiteral("Contact_list_offline"));
    list->NetTipShow(false);
    UITextField* field = list->searchBar()->textField();
    field->becomeFirstResponder();
    // Typed one character at a time, so the search runs through the field's own edit handling. In
    // the fixture family "li" matches the pinyin of five people: 邓丽, 李娜, 刘洋, 马丽 and 孙立; 刘洋 is
    // among them because "liu" contains it.
    for (const QChar c : QStringLiteral("li"))
        field->insertText(QString(c));
    count += save(&window, QStringLiteral("Contact_list_search"));
    field->resignFirstResponder();

    // A person's account page for each relation type it tells apart, and the info page of the relative.
    const UIStoryboardPtr board = UIStoryboard::storyboardWithName(QStringLiteral("SettingTVM"));
    // A man's own picture from the service when one is listed.
    QString portrait;
    // The first man with a web portrait whose address does not contain "default" wins. The fixture
    // family has no portraits, so with it the string stays empty.
    for (const OLBuddyPtr& b : people)
        if (b->gender() == 1 && b->portrait().startsWith(QLatin1String("http")) && !b->portrait().contains(QLatin1String("default"))) {
            portrait = b->portrait();
            break;
        }
    // The shot's name ends in the enum's numeric value, so renumbering the relation types renames
    // the pictures.
    for (const int type : {OLBuddy::RelationRelative, OLBuddy::RelationWaiting, OLBuddy::RelationStranger, OLBuddy::RelationTV}) {
        UIViewController* page = board ? board->instantiateViewControllerWithIdentifier(QStringLiteral("BuddyAcct")) : nullptr;
        // The cast also gives null when the board or the scene was not found. The scene does not
        // depend on the type, so the remaining types are not tried.
        if (!qobject_cast<BuddyAccountController*>(page))
            break;
        setBuddy(page, fixedPerson(type, portrait));
        window.setRootViewController(new UINavigationController(page));
        count += save(&window, QStringLiteral("Contact_buddyAcct_%1").arg(type));
    }
    if (UIViewController* info = board ? board->instantiateViewControllerWithIdentifier(QStringLiteral("BuddyInfo")) : nullptr) {
        setBuddy(info, fixedPerson(OLBuddy::RelationRelative, portrait));
        window.setRootViewController(new UINavigationController(info));
        count += save(&window, QStringLiteral("Contact_buddyInfo"));
    }

    // A person's profile page in its three states (a relative of the demo family when one is listed), its menu and
    // the report page.
    const UIStoryboardPtr contact = UIStoryboard::storyboardWithName(QStringLiteral("Contact"));
    // Puts the profile page for a person in the window and lays it out, ready to be saved. Returns
    // null, with the window unchanged, when the scene gives no ContactInfoViewController.
    const auto profile = [&](const OLBuddyPtr& b) -> ContactInfoViewController* {
        auto* page = qobject_cast<ContactInfoViewController*>(contact->instantiateViewControllerWithIdentifier(QStringLiteral("ContactInfoView")));
        if (!page)
            return nullptr;
        setBuddy(page, b);
        window.setRootViewController(new UINavigationController(page));
        window.layoutTreeIfNeeded();
        return page;
    };
    OLBuddyPtr relative;
    // Reads the manager again and not `people`, which may be the fixture family. Without a named,
    // registered relative who is no service account, this shot is left out and the count is one
    // lower.
    for (const OLBuddyPtr& b : buddies ? buddies->buddyList() : QList<OLBuddyPtr>())
        if (b->relationType() == OLBuddy::RelationRelative && !b->isService() && !b->name().isEmpty() && b->isRegistered()) {
            relative = b;
            break;
        }
    if (relative && profile(relative))
        count += save(&window, QStringLiteral("Contact_info_relative"));
    if (ContactInfoViewController* page = profile(fixedPerson(OLBuddy::RelationStranger, portrait))) {
        count += save(&window, QStringLiteral("Contact_info_stranger"));
        page->rightBarButtonAction();
        count += save(&window, QStringLiteral("Contact_info_menu"));
        // The menu is an action sheet over the page. It is dismissed as if cancelled and without
        // animation, so that it does not show up in the next picture.
        for (UIActionSheet* sheet : UIActionSheet::visibleSheets())
            sheet->dismissWithClickedButtonIndex(sheet->cancelButtonIndex(), false);
    }
    // Has an alias and a number but no name, so the page has to do without one.
    auto unregistered = std::make_shared<OLBuddy>();
    unregistered->setFriendId(QStringLiteral("-1"));
    unregistered->setMobile(QStringLiteral("13912345678"));
    unregistered->setAlias(QStringLiteral("小舅"));
    unregistered->setGender(1);
    if (profile(unregistered))
        count += save(&window, QStringLiteral("Contact_info_unregistered"));
    if (auto* report = qobject_cast<ReportViewController*>(contact->instantiateViewControllerWithIdentifier(QStringLiteral("ReportViewController")))) {
        setBuddy(report, fixedPerson(OLBuddy::RelationStranger, portrait));
        window.setRootViewController(new UINavigationController(report));
        count += save(&window, QStringLiteral("Contact_report"));
        // The answer's tip over the page, held on a stopped clock (it goes a second later, the page with it).
        const bool wasFake = UIClock::isFake();
        UIClock::setFake(true);
        // The callback is called directly with a success, so the tip appears without a report
        // being sent.
        report->asyncReportCallback(OLAsyncResult::success(QVariant()));
        window.layoutTreeIfNeeded();
        count += save(&window, QStringLiteral("Contact_report_sent"));
        // Puts back the earlier setting instead of plain false, so a run that was already on a
        // fake clock stays on it.
        UIClock::setFake(wasFake);
    }
    count += OLRenderContactAddScreenshots(window, save);
    // Takes the last page out of the window, which belongs to the caller.
    window.setRootViewController(nullptr);
    return count;
}

// Fetches its own boards and makes the window visible itself, so it does not rely on the shots
// before it. It leaves its last page as the window's root; OLRenderContactScreenshots clears that
// afterwards.
int OLRenderContactAddScreenshots(UIWindow& window, const std::function<bool(UIView*, const QString& name)>& save)
{
    int count = 0;
    const UIStoryboardPtr contact = UIStoryboard::storyboardWithName(QStringLiteral("Contact"));
    const UIStoryboardPtr tvm = UIStoryboard::storyboardWithName(QStringLiteral("SettingTVM"));
    // Shows a page inside a fresh navigation controller and saves it; a null page is skipped
    // without counting. Layout is forced because the picture is taken at once, before the event
    // loop could do it.
    const auto show = [&](UIViewController* page, const QString& name) {
        if (!page)
            return;
        window.setRootViewController(new UINavigationController(page));
        window.makeKeyAndVisible();
        window.layoutTreeIfNeeded();
        count += save(&window, name);
    };
    // The number search with a number typed.
    if (auto* add = qobject_cast<AddMobileContactController*>(contact->instantiateViewControllerWithIdentifier(QStringLiteral("AddMobileContact")))) {
        window.setRootViewController(new UINavigationController(add));
        for (const QChar c : QStringLiteral("13712340001"))
            add->searchBar()->textField()->insertText(QString(c));
        window.makeKeyAndVisible();
        window.layoutTreeIfNeeded();
        count += save(&window, QStringLiteral("Contact_AddMobileContact"));
    }
    // The address book of the devserver fixture (devserver/fixtures/addressbook) as the service sorts it.
    if (auto* book = qobject_cast<AddPhoneBookContactViewController*>(contact->instantiateViewControllerWithIdentifier(QStringLiteral("AddPhoneBookContact")))) {
        window.setRootViewController(new UINavigationController(book));
        // The numbers are written with dashes, spaces and dots, while the result below lists bare
        // digits, so the rows depend on collectNumbers bringing both to one form. The last person
        // has no name, only a number.
        const QList<ABPerson> people{{QStringLiteral("小明"), QStringLiteral("王"), {QStringLiteral("137-1234-0001")}},
                                     {QStringLiteral("叔叔"), QStringLiteral("张"), {QStringLiteral("137 1234 0003")}},
                                     {QStringLiteral("阿姨"), QStringLiteral("李"), {QStringLiteral("137 1234 0005")}},
                                     {QString(), QString(), {QStringLiteral("137.1234.0004")}}};
        const QList<OLBuddyPtr> collected = AddPhoneBookContactViewController::collectNumbers(people, {});
        // Filled in by hand: the number ending in 0001 is a user, those ending in 0003, 0004 and
        // 0005 are not, and 0005 is also listed as invited. An invited number thus stands in two
        // lists at once.
        OLCheckMobilesResult result;
        result.userList = QStringList{QStringLiteral("13712340001")};
        result.unregisterList = QStringList{QStringLiteral("13712340003"), QStringLiteral("13712340004"), QStringLiteral("13712340005")};
        result.invitedList = QStringList{QStringLiteral("13712340005")};
        book->showCheckResult(collected, result);
        window.makeKeyAndVisible();
        window.layoutTreeIfNeeded();
        count += save(&window, QStringLiteral("Contact_AddPhoneBookContact"));
    }
    // The relation screens for a relative whose relation is not noted, and the pop-up over the account page.
    OLBuddyPtr person = fixedPerson(OLBuddy::RelationRelative, QString());
    // fixedPerson gives a relative a confirmed relation and the alias 老爸; both are taken back
    // here, while the custom relation stays.
    person->setRelConfirmed(false);
    person->setAlias(QString());
    // The scene's identifier is also the end of the picture's name.
    for (const char* scene : {"MakeSureRel", "RelSelect", "RelInput"}) {
        UIViewController* page = tvm->instantiateViewControllerWithIdentifier(QString::fromLatin1(scene));
        setBuddy(page, person);
        show(page, QStringLiteral("Contact_%1").arg(QString::fromLatin1(scene)));
    }
    if (UIViewController* page = tvm->instantiateViewControllerWithIdentifier(QStringLiteral("BuddyAcct")); qobject_cast<BuddyAccountController*>(page)) {
        setBuddy(page, person);
        window.setRootViewController(new UINavigationController(page));
        window.makeKeyAndVisible();
        auto unregistered = std::make_shared<OLBuddy>();
        unregistered->setName(QStringLiteral("孙建业"));
        unregistered->setMobile(QStringLiteral("13712340003"));
        // The pop-up is one shared instance, so it is told which page to show over each time. It
        // gets the person, then a relation choice posted by hand as a notification, then the
        // person again, so that its last update comes after the choice.
        ModComfirmController* pop = ModComfirmController::getInstance();
        pop->setShowParent(page);
        pop->setBuddyAndUpdate(unregistered);
        NSNotificationCenter::defaultCenter()->postNotificationName(
            kSelectRelectMode, QVariant(), {{kSelectRelectFriendId, QString()}, {kSelectRelectCustom, QStringLiteral("二舅")}});
        pop->setBuddyAndUpdate(unregistered);
        pop->Show();
        window.layoutTreeIfNeeded();
        count += save(&window, QStringLiteral("Contact_ModComfirm"));
        // Hidden before the next page is shown, since the shared pop-up is not tied to the life of
        // this page.
        pop->Hide();
    }
    if (UIViewController* memo = contact->instantiateViewControllerWithIdentifier(QStringLiteral("ContactMemoName"))) {
        // A new record, because `person` lost its alias above; this one still has 老爸, which the
        // page puts in its field when its view loads.
        OLBuddyPtr relative = fixedPerson(OLBuddy::RelationRelative, QString());
        setBuddy(memo, relative);
        show(memo, QStringLiteral("Contact_ContactMemoName"));
    }
    return count;
}
