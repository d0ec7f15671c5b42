// Chat rows without a screen: the row geometry of every message kind at two screen widths, the call and voice
// texts, the time bar texts over a week and the 30-minute rule, and which received messages a conversation keeps.
#include "Chat/GroupVC.h"
#include "Chat/MsgHandler.h"
#include "Chat/OLMessage+UI.h"
#include "Helper/OLPersistentHelper.h"
#include "chat_window_fixture.h"

#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

using chattest::kMe;
using chattest::kPeer;
using chattest::message;

// Builds rows straight from a message and a screen width and compares the frames and texts they
// compute, with no window involved. The fixture sets the current user around each layout test and
// empties it afterwards, because that id is shared state. Time bars are tested through GroupVC
// with a fixed "now" in UTC, so the results depend on neither the clock nor the time zone of the
// machine. The handler tests pass bare messages to a person and a group handler and check which of
// them each one accepts.
class ChatLayout : public ::testing::Test {
protected:
    void SetUp() override { OLPersistentHelper::setCurrentUserId(kMe); }
    void TearDown() override { OLPersistentHelper::setCurrentUserId(QString()); }
};

TEST_F(ChatLayout, BubblesMirrorBySenderAndPortraitsSitAtTheEdges)
{
    // Two widths tell offsets from the right edge apart from fixed positions. The portrait spans
    // 14 to 48 on the left, so its mirror starts at w - 48, which is 272 at 320 and 327 at 375.
    for (CGFloat w : {320.0, 375.0}) {
        OLMessageUI received(message(OLMessageType::Text, false, "hi"), w);
        OLMessageUI sent(message(OLMessageType::Text, true, "hi"), w);
        EXPECT_EQ(received.portraitFrame(), CGRect(14, 10, 34, 34)) << w;
        EXPECT_EQ(sent.portraitFrame(), CGRect(w - 48, 10, 34, 34)) << w;
        EXPECT_EQ(received.textTextBkFrame().x(), 53) << w;
        EXPECT_EQ(CGRectGetMaxX(sent.textTextBkFrame()), w - 53) << w;
        EXPECT_EQ(received.textTextBkFrame().height(), 34) << "a one-line text keeps the bubble's minimum";
        // Error and sending marks sit 4 points outside the bubble, away from the portrait.
        EXPECT_EQ(received.textErrorFrame().x(), CGRectGetMaxX(received.textTextBkFrame()) + 4);
        EXPECT_EQ(CGRectGetMaxX(sent.textIndicatorFrame()), sent.textTextBkFrame().x() - 4);
        // The row height follows the measured text and not the bubble, which is held at its
        // minimum here. A text 18 points high gives a row of 50, or 112 with a time bar.
        const CGSize t = received.getTextActualSize();
        EXPECT_LT(t.height(), 22);
        EXPECT_FLOAT_EQ(received.contentHeight(), float(t.height() + 32));
        // Setting a time puts a 62-point bar on top, and the frames asked for afterwards move down
        // with it: the bubble goes from 10 to 72.
        received.setDisplayTime("08:30");
        EXPECT_FLOAT_EQ(received.contentHeight(), float(t.height() + 32 + 62));
        EXPECT_EQ(received.textTextBkFrame().y(), 72);
        EXPECT_EQ(received.timeBarFrame(), CGRect(0, 0, w, 62));
    }
    // A long text wraps inside W - 122 and grows its bubble.
    OLMessageUI longText(message(OLMessageType::Text, false, QString(200, QChar('a')) + " " + QString(200, QChar('b'))), 320);
    // 320 - 122 leaves 198 for the text, and the extra point allows for rounding up.
    EXPECT_LE(longText.getTextActualSize().width(), 320 - 122 + 1);
    EXPECT_GT(longText.textTextBkFrame().height(), 34);
}

TEST_F(ChatLayout, PictureVoiceAndRowHeightsFollowTheirTables)
{
    struct Picture { int w, h; CGSize size; float row; };
    // A 400 by 300 picture brought to a height of 100 is 133.3 wide and comes out as 134. The very
    // tall and very wide ones keep a usable size instead of their true shape, and sizes of zero or
    // less fall back to 100 by 100. The row is the picture's height plus 20.
    for (const Picture& p : {Picture{400, 300, {134, 100}, 120}, Picture{100, 1000, {34, 135}, 155},
                             Picture{1000, 100, {200, 100}, 120}, Picture{0, -3, {100, 100}, 120}}) {
        auto m = message(OLMessageType::Picture, false);
        m->setImgWidth(p.w);
        m->setImgHeight(p.h);
        OLMessageUI ui(m, 320);
        EXPECT_EQ(ui.picturePictureViewFrame().size(), p.size) << p.w << "x" << p.h;
        EXPECT_FLOAT_EQ(ui.contentHeight(), p.row) << p.w << "x" << p.h;
    }
    struct Voice { CGFloat w; int seconds; int button; };
    // At 320 the button grows from 60 at 0 seconds to 194 at 60, so 30 seconds give 60 + 134 / 2 =
    // 127. Longer recordings stay at 194. At 375 the same 30 seconds give 154, so the range grows
    // with the screen.
    for (const Voice& v : {Voice{320, 0, 60}, Voice{320, 30, 127}, Voice{320, 60, 194}, Voice{320, 90, 194}, Voice{375, 30, 154}}) {
        auto m = message(OLMessageType::Audio, true);
        m->setMediaLength(v.seconds);
        OLMessageUI ui(m, v.w);
        EXPECT_EQ(ui.calculateVoicePlayButtonLength(), v.button) << v.w << " " << v.seconds;
        EXPECT_FLOAT_EQ(ui.contentHeight(), 54);
        // The duration sits 9 points inside the button's far edge from the tail; the unread dot 4 points in.
        EXPECT_EQ(ui.voiceDurationFrame().x(), ui.voicePlayButtonFrame().x() + 9);
        EXPECT_EQ(ui.voiceImgUnreadFrame().x(), ui.voicePlayButtonFrame().x() + 4);
    }
    // Kinds without a row are 0 high, time bar or not.
    OLMessageUI video(message(OLMessageType::Video, false), 320);
    // Set on purpose, to show that the bar's 62 points are not added to a kind that has no row.
    video.setDisplayTime("08:30");
    EXPECT_FLOAT_EQ(video.contentHeight(), 0);
    EXPECT_EQ(video.errorInfoFrame(), CGRectZero);
}

TEST_F(ChatLayout, CallRecordTextsAndDurations)
{
    struct Case { int seconds; const char* text; };
    // Hours appear once there is a full hour and days once there is a full day. 3725 is 3600 + 120
    // + 5, and 90061 is a day plus an hour, a minute and a second.
    for (const Case& c : {Case{5, "00:05"}, Case{65, "01:05"}, Case{3725, "01:02:05"}, Case{90061, "1天 01:01:01"}})
        EXPECT_EQ(OLMessageUI::durationText(c.seconds), QString::fromUtf8(c.text));
    struct Call { int type; int seconds; const char* text; };
    // The length shows only in the call duration texts, where 0 still reads 00:00. For missed
    // calls it is ignored, as with type 11 and 9 seconds.
    for (const Call& c : {Call{9, 0, "已取消"}, Call{50, 3, "通话时长00:03"}, Call{10, 0, "通话时长00:00"}, Call{11, 9, "未接语音"},
                          Call{12, 0, "未接语音"}, Call{52, 0, "未接视频"}, Call{53, 5, "未接视频"}}) {
        auto m = message(c.type, true);
        m->setMediaLength(c.seconds);
        OLMessageUI ui(m, 320);
        EXPECT_EQ(ui.getChatHistoryText(), QString::fromUtf8(c.text)) << c.type;
        // Sent records carry the icon at the far end of the bubble.
        EXPECT_EQ(CGRectGetMaxX(ui.chatTypeIconFrame()), CGRectGetMaxX(ui.chatBackgroundFrame()) - 14);
        EXPECT_FLOAT_EQ(ui.contentHeight(), 54);
    }
}

TEST_F(ChatLayout, CardsAndSharesScaleWithTheScreen)
{
    auto card = message(OLMessageType::BusinessChannel, false);
    auto content = std::make_shared<OLBusinessChannelContent>();
    content->setTitle("新年活动");
    // White space only, to test that the content is trimmed before it is judged empty.
    content->setContent("  ");
    card->setBusinessChannelContent(content);
    // The card's picture keeps its 280:149 shape: 149 high at 320 and higher, not lower, on a wider screen.
    EXPECT_DOUBLE_EQ(OLMessageUI(card, 320).operationImageFrame().height(), 149);
    // The picture is 40 points narrower than the screen, so 335 wide at 375, which makes it about
    // 178.3 high.
    EXPECT_NEAR(OLMessageUI(card, 375).operationImageFrame().height(), 335.0 * 149 / 280, 1e-9);
    OLMessageUI blank(card, 320);
    EXPECT_EQ(blank.operationContentFrame(), CGRectZero) << "a content of white space is no content";
    // With no content the bottom bar moves up to 8 points below the picture, leaving no gap where
    // the content would be.
    EXPECT_EQ(blank.operationBottomBarFrame().y(), CGRectGetMaxY(blank.operationImageFrame()) + 8);

    auto baby = message(OLMessageType::ForwardBabyShare, false);
    // No field is set on this share, so the text expected below has to come from the row itself.
    auto post = std::make_shared<OLShare>();
    baby->setForward(post);
    OLMessageUI share(baby, 320);
    EXPECT_DOUBLE_EQ(share.shareBackgroundFrame().width(), 214);
    EXPECT_EQ(share.shareContentAttributedString()->string(), QStringLiteral("我参加了秀宝宝赢大奖活动，快来帮我投票~"));
    EXPECT_LE(share.shareContentFrame().height(), 41);

    auto quiz = message(OLMessageType::ShareQuestion, false);
    auto q = std::make_shared<OLQuestion>();
    // The space, "&" and "=" would break the query if copied as they are. They must arrive as %20,
    // %26 and %3D, so that the group id stays one value.
    q->setGroupId("g 1&x=2");
    q->setId("q9");
    // Milliseconds this large do not fit in 32 bits, so the time has to stay a 64-bit number all
    // the way into the address.
    q->setThisTime(1700000000123);
    quiz->setShareQuestion(q);
    EXPECT_EQ(OLMessageUI(quiz, 320).questionShareUrl("https://h5.example/qa"),
              QStringLiteral("https://h5.example/qa?userId=55&groupId=g%201%26x%3D2&qId=q9&qTime=1700000000123&type=1"));
}

TEST_F(ChatLayout, MemberNamesOnlyForReceivedGroupMessagesWithAName)
{
    auto buddy = std::make_shared<OLBuddy>();
    buddy->setFriendId(kPeer);
    buddy->setName("二舅");
    buddy->setRelationType(OLBuddy::RelationRelative);
    auto m = message(OLMessageType::Audio, false);
    m->setRole(2);
    OLMessageUI received(m, 320);
    // Being a received group message is not enough; the name appears once the sender's record is
    // there as well.
    received.setIsGroupMsg(true);
    EXPECT_FALSE(received.shouldShowMemberDisplayName()) << "no sender record";
    received.setBuddy(buddy);
    EXPECT_TRUE(received.shouldShowMemberDisplayName());
    EXPECT_EQ(received.buddyDisplayName(), QStringLiteral("二舅"));
    // The name line takes 16 points. The row grows by that much and the voice button starts at 26
    // instead of 10.
    EXPECT_FLOAT_EQ(received.contentHeight(), 54 + 16);
    EXPECT_EQ(received.voicePlayButtonFrame().y(), 10 + 16);
    EXPECT_EQ(received.portraitFrame().y(), 10) << "the name line does not move the portrait";
    // Same group, role and buddy as before, so the direction of the message alone decides that no
    // name is shown.
    auto own = message(OLMessageType::Audio, true);
    own->setRole(2);
    OLMessageUI sent(own, 320);
    sent.setIsGroupMsg(true);
    sent.setBuddy(buddy);
    EXPECT_FALSE(sent.shouldShowMemberDisplayName());
    EXPECT_EQ(sent.memberDisplayNameFrame(), CGRectZero);
}

TEST(ChatTimeBars, TextsOverAWeekFromAWednesday)
{
    const QTimeZone utc = QTimeZone::utc();
    const QDateTime now(QDate(2026, 12, 16), QTime(12, 0), utc); // a Wednesday
    auto at = [&](int y, int mo, int d) { return QDateTime(QDate(y, mo, d), QTime(8, 30), utc).toMSecsSinceEpoch(); };
    struct Case { qint64 ms; const char* text; };
    // The week starts on Sunday, so the 13th belongs to this week and the 12th to the last one.
    // Last week reaches back to the 6th, which is why the 5th gets a plain date. Today, yesterday
    // and the day before take precedence over weekday names, another year adds the year, and a
    // later day of this week is named like an earlier one.
    for (const Case& c : {Case{at(2026, 12, 16), "08:30"}, Case{at(2026, 12, 15), "昨天 08:30"}, Case{at(2026, 12, 14), "前天 08:30"},
                          Case{at(2026, 12, 13), "本周日 08:30"}, Case{at(2026, 12, 12), "上周六 08:30"},
                          Case{at(2026, 12, 9), "上周三 08:30"}, Case{at(2026, 12, 5), "12月05日 08:30"},
                          Case{at(2025, 12, 1), "2025年12月01日 08:30"}, Case{at(2026, 12, 17), "本周四 08:30"}})
        EXPECT_EQ(GroupVC::timeToDisplayString(c.ms, now), QString::fromUtf8(c.text));
    // Weekdays run from 1 to 7, and the numbers just outside give an empty text.
    EXPECT_EQ(GroupVC::weekdayToString(0), QString());
    EXPECT_EQ(GroupVC::weekdayToString(8), QString());
}

TEST(ChatTimeBars, ThirtyMinuteRuleSkipsStatusLinesAndNeverClears)
{
    // Later on the same day as the messages, so each bar holds a time without a day in front.
    const QDateTime now(QDate(2026, 12, 16), QTime(23, 0), QTimeZone::utc());
    const qint64 t0 = QDateTime(QDate(2026, 12, 16), QTime(8, 0), QTimeZone::utc()).toMSecsSinceEpoch();
    auto at = [](int type, qint64 ms) {
        auto m = std::make_shared<OLMessage>();
        m->setType(type);
        m->setServerTime(ms);
        return std::make_shared<OLMessageUI>(m, 320);
    };
    // Exactly 30 minutes after the last bar gives none; a status line would have restarted the spacing.
    QList<OLMessageUIPtr> list{at(1, t0), at(1, t0 + GroupVC::kTimeBarGapMs), at(0, t0 + GroupVC::kTimeBarGapMs + 1),
                               at(1, t0 + 2 * GroupVC::kTimeBarGapMs), at(1, t0 + 2 * GroupVC::kTimeBarGapMs + 1)};
    // The message at 09:00 is an hour after the last bar, at 08:00, and gets its own. Had the
    // status line just after 08:30 counted as a bar, 09:00 would fall a millisecond short of 30
    // minutes. The last message comes a millisecond after a bar and gets none.
    GroupVC::addDisplayTimeToMessages(list, now);
    QStringList bars;
    for (const auto& m : list)
        bars << m->displayTime();
    EXPECT_EQ(bars, QStringList({"08:00", "", "", "09:00", ""}));
    // An older page above keeps the bar of the former first message, even within 30 minutes of it.
    list.prepend(at(1, t0 - 60000));
    // The second run goes over rows that already have bars. The new first message gets 07:59, and
    // 08:00 stays although it is one minute later, so loading older messages does not take a bar
    // away from rows already shown.
    GroupVC::addDisplayTimeToMessages(list, now);
    EXPECT_EQ(list.at(0)->displayTime(), QStringLiteral("07:59"));
    EXPECT_EQ(list.at(1)->displayTime(), QStringLiteral("08:00"));
}

TEST(ChatHandlers, EachConversationKeepsItsOwnMessages)
{
    ChatMsgHandler person(kPeer, nullptr);
    GroupMsgHandler group(QStringLiteral("g7"), nullptr);
    // Sets just the sender, the receiver and the role, the values that differ between the cases
    // below.
    auto msg = [](const QString& from, const QString& to, int role) {
        OLMessage m;
        m.setFromId(from);
        m.setToId(to);
        m.setRole(role);
        return m;
    };
    EXPECT_TRUE(person.acceptsMessage(msg(kPeer, kMe, 1)));
    EXPECT_TRUE(person.acceptsMessage(msg(kMe, kPeer, 1))) << "sent from another device of the user";
    EXPECT_FALSE(person.acceptsMessage(msg(kPeer, "g7", 2))) << "the peer's group message is not the person chat's";
    EXPECT_FALSE(person.acceptsMessage(msg("66", kMe, 1)));
    // A group goes by the receiver: the same sender is accepted for g7 and refused for g8.
    EXPECT_TRUE(group.acceptsMessage(msg(kPeer, "g7", 2)));
    EXPECT_FALSE(group.acceptsMessage(msg(kPeer, "g8", 2)));
    EXPECT_FALSE(group.isInTalk()) << "a group that is not cached";
    // An unknown group answers with an empty list and a null picture, so a caller can ask before
    // the group has been cached.
    EXPECT_TRUE(group.getSpeakTargets().isEmpty());
    EXPECT_TRUE(group.getSpeakTargetPortrait().isNull());
}

} // namespace
