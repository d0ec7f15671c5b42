// A person's account page and info page offscreen, on a window in a navigation stack, over a record the test
// hands: the relation text, rows and buttons of every relation type, the name and signature rules, the portrait
// addresses that are loaded (only http and https), the detail row's road to the info page, the info page's rows
// for relatives and others, its age and star sign, the change events that redraw the page, the chat button's way
// back to a chat, and the first answers of "不是我的亲友" and of a relation request.
#include "contact_pages.h"

#include "Base/OLAsyncResult.h"
#include "Base/OLEventHandler.h"
#include "Contact/BuddyAccountController.h"
#include "Contact/BuddyInfoController.h"
#include "Contact/BuddyHeaderView.h"
#include "Contact/RelationRequest.h"
#include "Main/OLStoryboards.h"
#include "Manager/Model/OLBuddy.h"

#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "qstring_print.h"

namespace {

OLBuddyPtr record(int type, int gender = 1)
{
    auto b = std::make_shared<OLBuddy>();
    b->setFriendId(QStringLiteral("30001"));
    b->setName(QStringLiteral("王建国"));
    b->setMobile(QStringLiteral("13900001111"));
    b->setGender(gender);
    b->setRelationType(type);
    return b;
}

class BuddyPages : public contacttest::PagesWindow {
protected:
    // The account page of B, opened from its scene and pushed as the navigation interface pushes it.
    BuddyAccountController* openAccount(const OLBuddyPtr& b) { return open<BuddyAccountController>("SettingTVM", "BuddyAcct", b); }
};

TEST_F(BuddyPages, EachRelationTypeHasItsTextRowsAndButtons)
{
    const struct {
        int type;
        bool confirmed, selfAsked;
        int gender;
        const char* text;
        bool relationRow, activityRow, barItem;
        const char* shown; // the shown buttons: a audio, u not-a-relative, w waiting, f add
    } cases[] = {
        {1, true, true, 1, "他是我的爸爸", true, true, true, "a"},
        {1, true, false, 0, "我是她的爸爸", true, true, true, "a"},
        {1, false, true, 1, "还未备注亲友关系", true, true, true, "a"},
        {2, false, true, 0, "她是我的爸爸 (等待对方确认)", false, false, false, "uw"},
        {0, false, true, 1, "还未确认", false, false, false, "uf"},
        {-1, false, true, 1, "还未确认", false, false, false, "uf"},
        {4, false, true, 1, "TV用户爸爸", false, false, false, "uf"},
        {3, false, true, 1, "还未备注亲友关系", false, false, false, "uf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " confirmed " << c.confirmed << " self " << c.selfAsked);
        OLBuddyPtr b = record(c.type, c.gender);
        b->setRelConfirmed(c.confirmed);
        b->setIsSelfRequestRelation(c.selfAsked);
        b->setCustomRelation(QStringLiteral("爸爸"));
        BuddyAccountController* page = openAccount(b);
        ASSERT_TRUE(page);
        EXPECT_EQ(page->lbRelection()->text(), QString::fromUtf8(c.text));
        EXPECT_EQ(!page->cell(BuddyAccountController::RowRelation)->isHidden(), c.relationRow);
        EXPECT_EQ(!page->cell(BuddyAccountController::RowActivity)->isHidden(), c.activityRow);
        EXPECT_TRUE(page->cell(BuddyAccountController::RowBirthday)->isHidden());
        EXPECT_TRUE(page->cell(BuddyAccountController::RowCity)->isHidden());
        EXPECT_EQ(page->navigationItem()->rightBarButtonItem() != nullptr, c.barItem);
        QString shown;
        if (!page->btnAudioChat()->isHidden())
            shown += u'a';
        if (!page->btnUnknowHim()->isHidden())
            shown += u'u';
        if (!page->btnWaitConfirm()->isHidden())
            shown += u'w';
        if (!page->btnAddFriend()->isHidden())
            shown += u'f';
        EXPECT_EQ(shown, QString::fromLatin1(c.shown));
        for (UIView* never : std::initializer_list<UIView*>{page->btnVideoChat(), page->btnMessage(), page->btnMessageLong(), page->lbMsgCount()})
            EXPECT_TRUE(never->isHidden());
        // The hidden rows take no height; the header and the thin row keep theirs.
        UITableView* t = page->tableView();
        EXPECT_EQ(page->tableViewHeightForRowAtIndexPath(t, NSIndexPath::indexPathForRow(BuddyAccountController::RowRelation, 0)),
                  c.relationRow ? 45 : 0);
        EXPECT_EQ(page->tableViewHeightForRowAtIndexPath(t, NSIndexPath::indexPathForRow(BuddyAccountController::RowHeader, 0)), 75);
        EXPECT_EQ(page->tableViewHeightForRowAtIndexPath(t, NSIndexPath::indexPathForRow(BuddyAccountController::RowThin, 0)), 1);
        // A confirmed relation cannot be chosen again; any other shown relation row opens the relation screens.
        EXPECT_EQ(page->cell(BuddyAccountController::RowRelation)->isUserInteractionEnabled(), !(c.type == 1 && c.confirmed));
        nav->popToRootViewControllerAnimated(false);
    }
}

TEST_F(BuddyPages, TheNameFallsBackToUnknownOrTheIdAndALongSignatureLiftsIt)
{
    OLBuddyPtr b = record(0);
    b->setName(QString());
    b->setFriendId(QStringLiteral("-1"));
    EXPECT_EQ(BuddyAccountController::getRealName(*b), QStringLiteral("未知")) << "no account";
    b->setFriendId(QStringLiteral("30002"));
    EXPECT_EQ(BuddyAccountController::getRealName(*b), QStringLiteral("30002"));
    b->setName(QStringLiteral("王建国"));
    b->setAlias(QStringLiteral("老王"));
    EXPECT_EQ(BuddyAccountController::getRealName(*b), QStringLiteral("老王"));

    const struct {
        int length;
        CGFloat nameTop, genderTop;
        bool signShown;
    } cases[] = {{0, 25, 30, false}, {15, 18, 23, true}, {16, 14, 19, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        b->setSignature(QString(c.length, QChar(u'好')));
        BuddyAccountController* page = openAccount(b);
        ASSERT_TRUE(page);
        BuddyHeaderView* h = page->header();
        EXPECT_EQ(h->lbName()->text(), QStringLiteral("老王"));
        EXPECT_EQ(h->lbName()->frame().y(), c.nameTop);
        EXPECT_EQ(h->imgGender()->frame().y(), c.genderTop);
        EXPECT_EQ(h->imgGender()->frame().x(), h->lbName()->frame().right() + 10) << "the sign follows the name";
        EXPECT_EQ(!h->lbSign()->isHidden(), c.signShown);
        // The sign stands beside the name, within its line, and touches neither the signature nor the id under it.
        const CGRect mark = h->imgGender()->frame();
        EXPECT_GE(mark.top(), h->lbName()->frame().top());
        EXPECT_LE(mark.bottom(), h->lbName()->frame().bottom());
        EXPECT_GT(mark.height(), 0);
        for (UILabel* line : {h->lbSign(), h->lbId()}) {
            if (!line->isHidden()) {
                EXPECT_FALSE(mark.intersects(line->frame())) << line->text().toStdString() << " overlaps the gender sign";
            }
        }
        nav->popToRootViewControllerAnimated(false);
    }
}

// A portrait address from the service that is not a web address is never read as a file: the page shows the
// placeholder even when the file exists.
TEST_F(BuddyPages, OnlyWebPortraitAddressesAreLoadedOthersShowThePlaceholder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("face.png"));
    QImage red(7, 3, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(file));
    for (const QString& address : {file, QStringLiteral("file://") + file, QStringLiteral("ftp://127.0.0.1/face.png")}) {
        SCOPED_TRACE(address.toStdString());
        OLBuddyPtr b = record(1, 1);
        b->setPortrait(address);
        BuddyAccountController* page = openAccount(b);
        ASSERT_TRUE(page);
        const UIImage shown = page->header()->portraitView()->image();
        EXPECT_FALSE(shown.isNull());
        EXPECT_NE(shown.size(), CGSize(7, 3)) << "the file was read";
        EXPECT_EQ(shown.size(), UIImage::imageNamed(QStringLiteral("contacthead_male_default")).size());
        nav->popToRootViewControllerAnimated(false);

        auto* info = new BuddyInfoController;
        setBuddy(info, b);
        nav->pushViewController(info, false);
        EXPECT_NE(info->portraitView()->image().size(), CGSize(7, 3)) << "the info page read the file";
        EXPECT_EQ(info->portraitView()->image().size(), UIImage::imageNamed(QStringLiteral("DefaultPortrait")).size());
        nav->popToRootViewControllerAnimated(false);
    }
}

TEST_F(BuddyPages, TheDetailRowOpensTheInfoPageWithTheRelativesRows)
{
    const struct {
        int type;
        int age;
        QDate today;
        const char* ageText;
        int star;
        const char* starText;
        bool relativeRows;
    } cases[] = {
        {1, 40, QDate(2026, 12, 31), "46岁", 11, "摩蝎座", true},
        {1, 40, QDate(2026, 12, 30), "45岁", 12, "", true},
        {0, 0, QDate(2026, 12, 31), "", 0, "水瓶座", false}, // age 0: the label keeps its design
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " on " << c.today.toString(Qt::ISODate).toStdString());
        OLBuddyPtr b = record(c.type);
        b->setAlias(QStringLiteral("老王"));
        b->setBirthYear(QStringLiteral("1980"));
        b->setBirthMonth(QStringLiteral("12"));
        b->setBirthDay(QStringLiteral("31"));
        b->setAge(c.age);
        b->setConstellation(c.star);
        b->setJob(QStringLiteral("教师"));
        BuddyAccountController* page = openAccount(b);
        ASSERT_TRUE(page);
        uitest::tapRow(page->tableView(), NSIndexPath::indexPathForRow(BuddyAccountController::RowDetail, 0));
        auto* info = qobject_cast<BuddyInfoController*>(nav->topViewController());
        ASSERT_NE(info, nullptr) << nav->topViewController()->metaObject()->className();
        info->refresh(c.today);
        EXPECT_EQ(info->value(BuddyInfoController::RowName)->text(), QStringLiteral("王建国")) << "the name, not the remark";
        EXPECT_EQ(info->value(BuddyInfoController::RowPhone)->text(), QStringLiteral("13900001111"));
        EXPECT_EQ(info->value(BuddyInfoController::RowBirthday)->text(), QStringLiteral("1980-12-31"));
        EXPECT_EQ(info->value(BuddyInfoController::RowAge)->text(), QString::fromUtf8(c.ageText));
        EXPECT_EQ(info->value(BuddyInfoController::RowStar)->text(), QString::fromUtf8(c.starText));
        EXPECT_EQ(!info->cell(BuddyInfoController::RowJob)->isHidden(), c.relativeRows);
        EXPECT_EQ(!info->cell(BuddyInfoController::RowBirthday)->isHidden(), c.relativeRows);
        EXPECT_FALSE(info->cell(BuddyInfoController::RowPhone)->isHidden());
        UITableView* t = info->tableView();
        EXPECT_EQ(info->tableViewHeightForRowAtIndexPath(t, NSIndexPath::indexPathForRow(BuddyInfoController::RowJob, 0)),
                  c.relativeRows ? 45 : 0);
        EXPECT_EQ(info->tableViewHeightForRowAtIndexPath(t, NSIndexPath::indexPathForRow(BuddyInfoController::RowThin, 0)), 1);
        nav->popToRootViewControllerAnimated(false);
    }
}

// The page redraws for a change of its own person only, and for any change of the list; a failed change redraws
// nothing.
TEST_F(BuddyPages, ChangeEventsRedrawOnlyForThePersonShown)
{
    OLBuddyPtr b = record(1);
    BuddyAccountController* page = openAccount(b);
    ASSERT_TRUE(page);
    const auto info = [](const QList<OLBuddyPtr>& list, bool ok) {
        const QVariant v = QVariant::fromValue(list);
        return OLNotification(QStringLiteral("info"), ok ? OLAsyncResult::success(v) : OLAsyncResult::failure(OLError(), v));
    };
    OLBuddyPtr other = record(1);
    other->setFriendId(QStringLiteral("30009"));
    const struct {
        const char* what;
        OLNotification event;
        bool list;
        int redraws;
    } cases[] = {
        {"another person changed", info({other}, true), false, 0},
        {"the person changed", info({other, b}, true), false, 1},
        {"the person's change failed", info({b}, false), false, 0},
        {"the list changed", info({}, true), true, 1},
        {"the list's update failed", info({}, false), true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int before = page->refreshCount();
        if (c.list)
            page->buddysListChanged(c.event);
        else
            page->buddysInfoChanged(c.event);
        EXPECT_EQ(page->refreshCount() - before, c.redraws);
    }
    b->setAlias(QStringLiteral("老王"));
    page->buddysInfoChanged(info({b}, true));
    EXPECT_EQ(page->header()->lbName()->text(), QStringLiteral("老王"));

    // The confirmation pop-up's answer for this person is heard and leaves the page as it is.
    const int before = page->refreshCount();
    const QString relation = page->lbRelection()->text();
    NSNotificationCenter::defaultCenter()->postNotificationName(kComfirmRelectMode, {}, {{QStringLiteral("data"), QVariant::fromValue(b)}});
    EXPECT_EQ(page->refreshCount(), before);
    EXPECT_EQ(page->lbRelection()->text(), relation);
    EXPECT_EQ(nav->topViewController(), page);
}

// "不是我的亲友" closes the page of a person whose relation is unknown and asks first for anyone else; a relation
// request that fails at once shows the error under "提示".
TEST_F(BuddyPages, NotARelativeAsksOrClosesAndAFailedRequestAlerts)
{
    BuddyAccountController* page = openAccount(record(-1));
    ASSERT_TRUE(page);
    uitest::tap(page->btnUnknowHim());
    EXPECT_NE(nav->topViewController(), page) << "relation -1: the page closes";
    EXPECT_TRUE(uitest::alertMessages().isEmpty());

    page = openAccount(record(0));
    ASSERT_TRUE(page);
    uitest::tap(page->btnUnknowHim());
    EXPECT_EQ(nav->topViewController(), page);
    EXPECT_EQ(uitest::alertMessages(), QStringList{QStringLiteral("确认他不是你的亲友吗？")});
    uitest::dismissAlerts();

    uitest::tap(page->btnAddFriend());
    ASSERT_EQ(UIAlertView::visibleAlerts().size(), 1);
    EXPECT_EQ(UIAlertView::visibleAlerts().first()->title(), QStringLiteral("提示"));
    EXPECT_EQ(buddy(page)->relationType(), 0) << "nothing was asked";
}

// Opened from a chat (backToChat, as the navigation interface sets it), the chat button goes back to that chat
// instead of opening another.
TEST_F(BuddyPages, TheChatButtonReturnsToTheChatThePageCameFrom)
{
    for (const bool backToChat : {false, true}) {
        SCOPED_TRACE(backToChat);
        UIViewController* chat = new UIViewController;
        nav->pushViewController(chat, false);
        BuddyAccountController* page = openAccount(record(1));
        ASSERT_TRUE(page);
        page->setProperty("backToChat", backToChat);
        uitest::tap(page->btnAudioChat());
        EXPECT_EQ(nav->topViewController(), backToChat ? chat : page);
        nav->popToRootViewControllerAnimated(false);
    }
}

} // namespace
