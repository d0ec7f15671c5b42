/*
 * Puts the contact pages one after another into the caller's window, filled with made-up people,
 * and hands each state to the caller's save function under a fixed name. Pages get their data
 * through their own setters, sources and callbacks, so no request is sent from here. Each picture
 * needs the same order: data in, page into the window, layout, then save. The functions at the top
 * build the sample records, and one list of people serves both the search page's strip and the
 * page of people one may know.
 */
#include "ContactFindScreenshots.h"

#include "Base/OLAsyncResult.h"
#include "Base/OLError.h"
#include "ContactDetailViewController.h"
#include "FYSearchViewController.h"
#include "FamilyReminderViewController.h"
#include "LocalPeopleViewController.h"
#include "MayknowViewController.h"
#include "RecommendFriendViewController.h"

#include <QTimeZone>

namespace {

// The six people nearby under their masks.
QList<OLBuddyPtr> nearbyPeople()
{
    const struct {
        const char* name;
        const char* sign;
    } people[] = {{"西湖边的老钟", "早上打太极，晚上散步"}, {"爱跳舞的唐阿姨", "广场舞队长"}, {"小韩", "新搬来的邻居"},
                  {"钓鱼老曹", "周末钱塘江边见"},         {"静静", ""},                  {"下棋的邓师傅", "象棋找我"}};
    QList<OLBuddyPtr> list;
    int n = 0;
    for (const auto& p : people) {
        auto b = std::make_shared<OLBuddy>();
        // The ids run from 32001 to 32006 in the order of the table.
        b->setFriendId(QString::number(32001 + n++));
        b->setMaskName(QString::fromUtf8(p.name));
        b->setMaskSign(QString::fromUtf8(p.sign));
        list.append(b);
    }
    return list;
}

// Builds a record for the search and recommendation pages; gender is 1 for a man and 0 for a
// woman, as on the details page.
OLBuddyPtr person(const char* id, const char* name, const char* mobile, int gender, const char* weibo = "")
{
    auto b = std::make_shared<OLBuddy>();
    b->setFriendId(QString::fromLatin1(id));
    b->setName(QString::fromUtf8(name));
    b->setMobile(QString::fromLatin1(mobile));
    b->setGender(gender);
    b->setWeiboName(QString::fromUtf8(weibo));
    return b;
}

// Wraps a person as the successful search answer that the page's queryBuddyCallback takes, so a
// picture can be made without a search.
OLAsyncResult found(const OLBuddyPtr& b, bool related)
{
    auto hit = std::make_shared<OLSearchBuddyResult>();
    hit->setBuddy(b);
    hit->setHasRelation(related);
    return OLAsyncResult::success(QVariant::fromValue(hit));
}

} // namespace

// Returns how many pictures were saved, at most 12: each save that returns true adds one.
int OLRenderContactFindScreenshots(UIWindow& window, const std::function<bool(UIView*, const QString& name)>& save)
{
    int count = 0;
    // The search page in each of its layouts, over the strip of people one may know.
    const auto searchPage = [&window](const QString& text) {
        auto* page = new FYSearchViewController;
        // The navigation controller gets a blank first page, so the search page is pushed on top
        // of it as in use, not shown as the root.
        auto* nav = new UINavigationController(new UIViewController);
        window.setRootViewController(nav);
        nav->pushViewController(page, false);
        // The field and the page's own search text are set together so that they agree.
        page->searchBar()->textField()->setText(text);
        page->setSearchText(text);
        // The strip is filled before the layout below, so its people are already in place when the
        // picture is taken.
        if (page->controllerRecomendedRelatives())
            page->controllerRecomendedRelatives()->setMayknownList(OLScreenshotMayknowPeople());
        window.layoutTreeIfNeeded();
        return page;
    };
    // One page goes through three states in turn: searching, found, requested. Each picture builds
    // on the one before, so the order matters.
    FYSearchViewController* page = searchPage(QStringLiteral("13600000001"));
    page->doSearchingLayout();
    count += save(&window, QStringLiteral("Contact_search_searching"));
    page->queryBuddyCallback(found(person("31001", "安心怡", "13600000001", 0), true));
    count += save(&window, QStringLiteral("Contact_search_found"));
    page->doAlreadyRequestedLayout();
    count += save(&window, QStringLiteral("Contact_search_requested"));
    // A new page is made for the failed state, so nothing of the person found before is left in
    // it.
    page = searchPage(QStringLiteral("13900000012"));
    page->doSearchFailedLayout();
    page->setSearchTipText(QStringLiteral("13900000012(李娜)已经在您的亲友列表中了!"));
    count += save(&window, QStringLiteral("Contact_search_failed"));
    page = searchPage(QStringLiteral("13311112222"));
    // The invite layout is reached through the callback with a failed answer, not by calling a
    // layout method directly.
    page->queryBuddyCallback(OLAsyncResult::failure(OLMakeError(133000000, QStringLiteral("ERROR_00001"), QStringLiteral("帐户不存在！"))));
    count += save(&window, QStringLiteral("Contact_search_invite"));

    // People nearby: the six of the area, and nobody with no area chosen.
    for (const bool full : {true, false}) {
        auto* nearby = new LocalPeopleViewController;
        // The two sources give the people and the area's code. They capture the flag by value,
        // because the page may call them after this turn of the loop is over.
        nearby->setSources({[full] { return full ? nearbyPeople() : QList<OLBuddyPtr>(); },
                            [full] { return full ? QStringLiteral("330100") : QString(); }});
        window.setRootViewController(new UINavigationController(nearby));
        window.layoutTreeIfNeeded();
        count += save(&window, full ? QStringLiteral("Contact_localPeople") : QStringLiteral("Contact_localPeople_empty"));
    }

    auto* mayknow = new MayknowViewController;
    // The page gets the function itself, not a finished list, and asks it for the people.
    mayknow->setMayknowSource(OLScreenshotMayknowPeople);
    auto* mayknowNav = new UINavigationController(new UIViewController);
    window.setRootViewController(mayknowNav);
    mayknowNav->pushViewController(mayknow, false);
    window.layoutTreeIfNeeded();
    count += save(&window, QStringLiteral("Contact_mayknow"));

    auto* recommend = new RecommendFriendViewController;
    // The four people carry a microblog name as well, in one case the same as the person's own
    // name.
    recommend->setBuddyList({person("33001", "周立新", "13700000001", 1, "周立新的微博"), person("33002", "吴晓梅", "13700000002", 0, "晓梅爱做饭"),
                             person("33003", "郑海", "13700000003", 1, "郑海"), person("33004", "冯佳", "13700000004", 0, "佳佳")});
    window.setRootViewController(new UINavigationController(recommend));
    window.layoutTreeIfNeeded();
    count += save(&window, QStringLiteral("Contact_recommendFriend"));

    window.setRootViewController(new UINavigationController(new FamilyReminderViewController));
    window.layoutTreeIfNeeded();
    count += save(&window, QStringLiteral("Contact_familyReminder"));

    auto* pickerNav = new UINavigationController(new UIViewController);
    window.setRootViewController(pickerNav);
    // The time is fixed at 09:05 on 7 March 2015, so the picture does not depend on the day it is
    // made; the local zone keeps the hour at 9 on any machine. If no picker can be made, this
    // picture is left out and the count is one lower.
    if (DatePickerViewController* picker = DatePickerViewController::datePickerControllerWithTitle(
            QStringLiteral("提醒时间"), QStringLiteral("时间选择"),
            QDateTime(QDate(2015, 3, 7), QTime(9, 5), QTimeZone::systemTimeZone()), {})) {
        pickerNav->pushViewController(picker, false);
        window.layoutTreeIfNeeded();
        count += save(&window, QStringLiteral("Contact_datePicker"));
    }

    // A contact's details, with every row filled.
    auto* detail = new ContactDetailViewController;
    auto relative = std::make_shared<OLBuddy>();
    relative->setFriendId(QStringLiteral("10052"));
    relative->setName(QStringLiteral("王建国"));
    relative->setAlias(QStringLiteral("大舅"));
    relative->setGender(1);
    relative->setEmail(QStringLiteral("wjg@example.org"));
    // Together with the month and day below this shows as "1962-10-8"; all three parts are needed,
    // or the birthday row would stay blank.
    relative->setBirthYear(QStringLiteral("1962"));
    relative->setBirthMonth(QStringLiteral("10"));
    relative->setBirthDay(QStringLiteral("8"));
    relative->setAreaCode(QStringLiteral("440100"));
    // The record must be attached before the page enters the window, as loading the page reads it
    // to fill the rows and to decide about the memo row.
    setBuddy(detail, relative);
    window.setRootViewController(new UINavigationController(detail));
    window.layoutTreeIfNeeded();
    count += save(&window, QStringLiteral("Contact_ContactDetail_person"));
    // Takes the last page out of the window, so the caller gets it back without any sample page in
    // it.
    window.setRootViewController(nullptr);
    return count;
}

// Builds a new list on each call, so pages that use it do not share records.
QList<OLMayknowPtr> OLScreenshotMayknowPeople()
{
    const struct {
        const char* name;
        int gender, common;
    } people[] = {{"安心怡", 0, 3}, {"卞国强", 1, 3}, {"程小雨", 0, 2}, {"丁建华", 1, 2}, {"范文静", 0, 2}, {"顾明", 1, 1},
                  {"何雪", 0, 1},   {"金大海", 1, 1}, {"柯蓝", 0, 1},   {"林涛", 1, 1},   {"毛晓光", 1, 1}, {"聂芳", 0, 1}};
    QList<OLMayknowPtr> list;
    int n = 0;
    for (const auto& p : people) {
        auto m = std::make_shared<OLMayknow>();
        // The id uses n before the next line raises it, and the number uses it afterwards, so both
        // count from 1: the first person has id 31001 and number 13600000001, the twelfth 31012
        // and 13600000012. Padding to four digits keeps each number 11 digits long.
        m->setUserId(QString::number(31001 + n));
        m->setMobileNo(QStringLiteral("1360000%1").arg(++n, 4, 10, QChar(u'0')));
        m->setName(QString::fromUtf8(p.name));
        m->setGender(p.gender);
        m->setCommCount(p.common);
        list.append(m);
    }
    return list;
}
