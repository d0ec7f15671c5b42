#include "ContactScreenshots.h"

#include "BuddyAccountController.h"
#include "BuddyInfoController.h"
#include "Base/OLFactory.h"
#include "Common/ContactBaseCell.h"
#include "ContactFindScreenshots.h"
#include "ContactListViewController.h"
#include "Manager/OLBuddyManager.h"

namespace {

QList<OLBuddyPtr> fixedFamily()
{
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
    if (people.size() < 20)
        people = fixedFamily();
    int count = OLRenderContactFindScreenshots(window, save);
    // The dial pad's digits (left by the call screens' shots) would colour the numbers.
    ContactBaseCell::setMobileHighlightNumbers(QString());
    auto* list = new ContactListViewController;
    list->setBuddySource([people] { return people; });
    window.setRootViewController(new UINavigationController(list));
    window.makeKeyAndVisible();
    list->NetTipShow(false);
    count += save(&window, QStringLiteral("Contact_list"));
    list->NetTipShow(true);
    count += save(&window, QStringLiteral("Contact_list_offline"));
    list->NetTipShow(false);
    UITextField* field = list->searchBar()->textField();
    field->becomeFirstResponder();
    for (const QChar c : QStringLiteral("li"))
        field->insertText(QString(c));
    count += save(&window, QStringLiteral("Contact_list_search"));
    field->resignFirstResponder();

    // A person's account page for each relation type it tells apart, and the info page of the relative.
    const UIStoryboardPtr board = UIStoryboard::storyboardWithName(QStringLiteral("SettingTVM"));
    // A man's own picture from the service when one is listed.
    QString portrait;
    for (const OLBuddyPtr& b : people)
        if (b->gender() == 1 && b->portrait().startsWith(QLatin1String("http")) && !b->portrait().contains(QLatin1String("default"))) {
            portrait = b->portrait();
            break;
        }
    for (const int type : {OLBuddy::RelationRelative, OLBuddy::RelationWaiting, OLBuddy::RelationStranger, OLBuddy::RelationTV}) {
        UIViewController* page = board ? board->instantiateViewControllerWithIdentifier(QStringLiteral("BuddyAcct")) : nullptr;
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
    window.setRootViewController(nullptr);
    return count;
}
