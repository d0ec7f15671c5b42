// The message box's row: name and content lines, the accept controls, the unread mark or count, and the portrait
// per entry kind; the content line's colour is kept from its first showing; an accept refused before it goes
// out shows why.
#include "Chat/MessageBoxCell.h"
#include "ui_driving.h"
#include "Common/OLMessageInfo+UI.h"
#include "Common/UIView+BadgeView.h"
#include "Manager/OLBuddyManager.h"
#include "OrvaleFaceAppDelegate.h"
#include "uikit/UIKit.h"
#include "clone_paths.h"

#include <gtest/gtest.h>

#include "qstring_print.h"

namespace {

// Builds an entry with the fields the rows share; a test sets the rest. All entries carry the same
// messageInfoId and friendId, so only the object itself tells two of them apart, which the colour
// test below relies on. The picture address is on the loopback host, so no outside server is
// asked.
OLMessageInfoPtr entry(int type)
{
    auto e = std::make_shared<OLMessageInfo>();
    e->type = type;
    e->messageInfoId = QStringLiteral("box-1");
    e->friendId = QStringLiteral("2001");
    e->friendName = QStringLiteral("李娟");
    e->friendPic = QStringLiteral("http://127.0.0.1:9/p.png");
    e->createAt = 1765872000000;
    return e;
}

// Gives the same empty string for a missing badge view and for a hidden one, so a test sees only
// what a person would see.
QString badgeOf(const MessageBoxCell& cell)
{
    const UIBadgeView* b = badgeView(cell.viewPortraitArea);
    return b && !b->isHidden() ? b->text() : QString();
}

class MessageBoxRow : public ::testing::Test {
protected:
    void SetUp() override { UIImage::addResourceFolder(QString::fromStdString(oltest::sourcePath("resources/images"))); }
    // The manager is set statically on the class, so without this reset one test's local manager
    // would stay set for the next test.
    void TearDown() override { MessageBoxCell::setBuddyManager(nullptr); }
};

TEST_F(MessageBoxRow, ControlsFollowTheEntry)
{
    auto request = entry(600);
    request->relationType = 0;
    // The same type 600 reads as a confirmation here: the label replaces the button, and msgRead
    // takes the unread mark away.
    auto confirmed = entry(600);
    confirmed->relationType = 1;
    confirmed->isSelfRequestRelation = true;
    confirmed->msgRead = true;
    // customRelation ends the content sentence. The entry after it leaves the field empty, so its
    // sentence stops after "他的", and relConfirm turns its button into the label.
    auto modify = entry(608);
    modify->customRelation = QStringLiteral("表姐");
    auto modified = entry(608);
    modified->relConfirm = true;
    // The mask name replaces friendName on the name line and gets a suffix. The three unread
    // messages show as a count, and the plain unread mark stays hidden.
    auto strangerChat = entry(655);
    strangerChat->maskName = QStringLiteral("小雨");
    strangerChat->maskPic = QStringLiteral("http://127.0.0.1:9/mask.png");
    strangerChat->msgUnread = 3;
    strangerChat->chatMessage = std::make_shared<OLMessage>();
    strangerChat->chatMessage->setType(OLMessageType::Audio);
    auto groupChat = entry(625);
    groupChat->message = std::make_shared<OLGroupMessageInfo>();
    groupChat->message->toGroupName = QStringLiteral("张家亲友群");
    groupChat->message->fromUserName = QStringLiteral("张伟");
    // Type 4 of a group message gives the same voice text as OLMessageType::Audio above, here with
    // the sender's name and a colon in front.
    groupChat->message->type = 4;
    // Zero unread must give no badge at all, not a badge reading "0".
    groupChat->msgUnread = 0;
    auto notice = entry(601);
    // The code after the colon becomes one attachment character, U+FFFC, which is what the table
    // expects in the plain string.
    notice->content = QStringLiteral("欢迎:/微笑");

    const struct {
        const char* name;
        OLMessageInfoPtr e;
        QString nameLine, content;
        bool button, label, unreadMark, portraitTaps;
        QString badge;
    } cases[] = {
        {"request", request, "李娟", "我想添加你为亲友", true, false, true, true, {}},
        {"confirmed", confirmed, "李娟", "确认了和你的亲友关系", false, true, false, true, {}},
        {"modify asked", modify, "李娟", "想确认你是他的表姐", true, false, true, true, {}},
        {"modify confirmed", modified, "李娟", "想确认你是他的", false, true, true, true, {}},
        {"stranger chat", strangerChat, "小雨[来自本地人]", "[语音留言]", false, false, false, false, "3"},
        {"group chat, nothing unread", groupChat, "张家亲友群", "张伟:[语音留言]", false, false, false, true, {}},
        {"notice", notice, "李娟", QStringLiteral("欢迎") + QChar(0xFFFC), false, false, true, true, {}},
    };
    for (const auto& c : cases) {
        // A fresh cell for each case keeps one entry's controls from hiding a mistake in the next;
        // reuse has its own test below.
        MessageBoxCell cell;
        cell.setFrame(CGRect(0, 0, 320, MessageBoxCell::kRowHeight));
        cell.setMessageInfo(c.e);
        EXPECT_EQ(cell.labelName->text(), c.nameLine) << c.name;
        EXPECT_EQ(cell.labelContent->attributedString().string(), c.content) << c.name;
        EXPECT_EQ(!cell.btnAccept->isHidden(), c.button) << c.name;
        EXPECT_EQ(!cell.labelAccept->isHidden(), c.label) << c.name;
        EXPECT_EQ(!cell.imageviewUnRead->isHidden(), c.unreadMark) << c.name;
        EXPECT_EQ(cell.imageviewPortrait->isUserInteractionEnabled(), c.portraitTaps) << c.name;
        EXPECT_EQ(badgeOf(cell), c.badge) << c.name;
        EXPECT_LE(CGRectGetMaxX(cell.labelTime->frame()), 320 + 0.5) << c.name << ": the time stays on the row";
    }
}

TEST_F(MessageBoxRow, LongNameGivesWayToTheTimeAndReusedRowTakesTheNewEntry)
{
    auto longName = entry(601);
    // Forty ideographs would need 320 points even at 8 points each, so the name label has to be
    // cut short for the time to fit.
    longName->friendName = QString(40, QChar(0x5F20));
    longName->content = QStringLiteral("x");
    MessageBoxCell cell;
    cell.setFrame(CGRect(0, 0, 320, MessageBoxCell::kRowHeight));
    cell.setMessageInfo(longName);
    EXPECT_LE(CGRectGetMaxX(cell.labelTime->frame()), 320 + 0.5);
    // The time follows the name at a gap of 6 points and is not pinned to the right edge.
    EXPECT_NEAR(cell.labelTime->frame().x(), CGRectGetMaxX(cell.labelName->frame()) + 6, 0.5);

    // One cell goes from request to chat and back, so the button and then the badge "2" each have
    // to be cleared by an entry that lacks them.
    auto request = entry(600);
    cell.setMessageInfo(request);
    EXPECT_FALSE(cell.btnAccept->isHidden());
    auto chat = entry(655);
    chat->msgUnread = 2;
    cell.setMessageInfo(chat);
    EXPECT_TRUE(cell.btnAccept->isHidden()) << "every control is set again";
    EXPECT_EQ(badgeOf(cell), QStringLiteral("2"));
    cell.setMessageInfo(request);
    EXPECT_EQ(badgeOf(cell), QString()) << "the badge goes with an entry that has none";
}

TEST_F(MessageBoxRow, UnreadCountShowsWholeAtThePortraitsCorner)
{
    // Drawn as the row is drawn: the count's pill is red to its outline, nothing of it cut away by the round portrait.
    auto chat = entry(655);
    chat->friendPic.clear();
    chat->msgUnread = 3;
    MessageBoxCell cell;
    cell.setFrame(CGRect(0, 0, 320, MessageBoxCell::kRowHeight));
    cell.setMessageInfo(chat);
    // The layout is run by hand so that the frames read below are final before the row is drawn.
    cell.layoutSubviews();
    const UIBadgeView* badge = badgeView(cell.viewPortraitArea);
    ASSERT_TRUE(badge);
    const QImage row = cell.grab().toImage();
    // The badge and the portrait may have different parents; mapTo brings both into the cell's
    // coordinates so that the rectangles can be compared.
    const QRect pill = QRect(badge->mapTo(&cell, QPoint(0, 0)), badge->size());
    const QRect portrait = QRect(cell.imageviewPortrait->mapTo(&cell, QPoint(0, 0)), cell.imageviewPortrait->size());
    EXPECT_TRUE(pill.intersects(portrait)) << "the count stands at the portrait's corner";
    EXPECT_GT(pill.right(), portrait.right()) << "and reaches past it";
    // The pill's outermost points (top, bottom, left and right, just inside its outline), clear of the count's digit.
    const QPoint mid = pill.center();
    for (const QPoint p : {QPoint(mid.x(), pill.top() + 2), QPoint(mid.x(), pill.bottom() - 2), QPoint(pill.left() + 2, mid.y()),
                           QPoint(pill.right() - 2, mid.y())}) {
        // The grabbed image is in device pixels: at a ratio of 2 the point (48,4) is read at pixel
        // (96,8).
        const QColor c = row.pixelColor(p * row.devicePixelRatio());
        // White passes the red bound but fails the green and blue ones, so a cut-away edge on a
        // white row is caught.
        EXPECT_TRUE(c.red() > 200 && c.green() < 120 && c.blue() < 120) << p.x() << "," << p.y() << " is " << c.name().toStdString();
    }
}

TEST_F(MessageBoxRow, ContentColourIsKeptFromTheFirstShowing)
{
    auto e = entry(600);
    const auto colourOf = [](const NSAttributedString& s) {
        return s.attributesAtIndex(0).value(NSForegroundColorAttributeName).value<QColor>();
    };
    // This call has to come before msgRead is set, because the first showing fixes the colour.
    const QColor unread = colourOf(OLMessageInfoUI::MessageContentAttributedString(e));
    e->msgRead = true;
    EXPECT_EQ(colourOf(OLMessageInfoUI::MessageContentAttributedString(e)), unread);
    // Same ids as the first entry but already read: a colour remembered by messageInfoId would
    // come out equal and fail here.
    auto fresh = entry(600);
    fresh->msgRead = true;
    EXPECT_NE(colourOf(OLMessageInfoUI::MessageContentAttributedString(fresh)), unread) << "a new entry object is made anew";
}

TEST_F(MessageBoxRow, AcceptRefusedBeforeItGoesOutShowsWhy)
{
    UIWindow window(CGRect(0, 0, 320, 568));
    window.makeKeyAndVisible();
    OrvaleFaceAppDelegate delegate;
    UIApplication::sharedApplication()->setDelegate(&delegate);
    OLBuddyManager buddies;
    MessageBoxCell::setBuddyManager(&buddies);
    auto request = entry(600);
    request->friendId.clear(); // the manager refuses a request without a person at once
    auto* cell = new MessageBoxCell;
    cell->setFrame(CGRect(0, 64, 320, MessageBoxCell::kRowHeight)); // a row's place, as the list gives it
    window.addSubview(cell);
    cell->setMessageInfo(request);
    uitest::tap(cell->btnAccept);
    const QList<UIAlertView*> alerts = UIAlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_FALSE(alerts[0]->message().isEmpty());
    // Closing the alert keeps it from being counted among the visible alerts of a later test.
    uitest::tapSheetButtonAtIndex(alerts[0], 0);
    // The delegate is a local object, so the application must let go of it before the test
    // returns.
    UIApplication::sharedApplication()->setDelegate(nullptr);
}

} // namespace
