// The group forms' rules as tables: what keeps a group from being sent (the group's picture or the own portrait,
// the name, 15 to 300 characters of description), the form's points texts, the picture's size and JPEG rule, the
// details' buttons by state, role and status, and the member list's standing texts and swipe rules.
#include "Group/GroupCreateVController.h"
#include "Group/GroupDetailVController.h"
#include "Group/GroupPicture.h"
#include "Group/GroupStyle.h"
#include "Group/GroupUserCell.h"
#include "Group/GroupUsersTController.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include "qstring_print.h"

namespace {

// The description is one character repeated, and that character takes a single UTF-16 unit, so
// contentLength is exactly the length the form's check counts. A length of 0 gives an empty
// description.
OLGroup formGroup(const QString& pic, const QString& name, int contentLength)
{
    OLGroup g;
    g.setPic(pic);
    g.setName(name);
    g.setContent(QString(contentLength, QChar(u'字')));
    return g;
}

TEST(GroupFormCheck, MessagesInOrderAndTheirBounds)
{
    const QString pic = QStringLiteral("http://127.0.0.1/p.jpg");
    struct Case {
        const char* name;
        OLGroup group;
        QString ownPortrait;
        QStringList messages;
    };
    // Both bounds are tried from each side: 14 and 301 bring the description's message, 15 and 300
    // do not, so a comparison off by one fails a row. The first row also fixes the order of the
    // messages, since string lists are compared element by element.
    const QList<Case> cases = {
        {"all missing", formGroup("", "", 0), "", {"图片不能为空", "群名称不能为空", "群简介15到300字以内"}},
        {"15 characters pass", formGroup(pic, "家", 15), "", {}},
        {"300 characters pass", formGroup(pic, "家", 300), "", {}},
        {"14 characters", formGroup(pic, "家", 14), "", {"群简介15到300字以内"}},
        {"301 characters", formGroup(pic, "家", 301), "", {"群简介15到300字以内"}},
        // A group picture is enough without an own portrait, and the own portrait without a group picture.
        {"group picture, no portrait", formGroup(pic, "家", 20), "", {}},
        {"portrait, no group picture", formGroup("", "家", 20), pic, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GroupCreateVController::conditionMessages(c.group, c.ownPortrait), c.messages);
    }
    // Characters are counted as UTF-16 units: 14 emoji are 28 units.
    OLGroup emoji = formGroup(pic, "家", 0);
    // Counted as whole characters these 14 would fall one short of 15 and bring the description's
    // message. The empty result holds only because each emoji is a surrogate pair.
    emoji.setContent(QString::fromUtf8("😀😀😀😀😀😀😀😀😀😀😀😀😀😀"));
    EXPECT_TRUE(GroupCreateVController::conditionMessages(emoji, QString()).isEmpty());
}

TEST(GroupFormPoints, TextsByModeAndCreationScore)
{
    // Collects the characters drawn in the highlight colour, in reading order. Separate
    // highlighted stretches run together in the result, so a text with "250" and "2" highlighted
    // answers "2502". A character of another colour, or with none set, adds nothing.
    const auto orange = [](const NSAttributedString& t) {
        QString digits;
        for (qsizetype i = 0; i < t.length(); ++i)
            if (t.attributesAtIndex(i).value(NSForegroundColorAttributeName).value<QColor>() == QColor(GroupStyle::pointsHighlight()))
                digits += t.string().at(i);
        return digits;
    };
    // The number of groups is a whole division: 250 points at 100 each make 2, and the remaining
    // 50 are not mentioned.
    const auto t = GroupCreateVController::pointsTexts(false, 100, 250, QStringLiteral("林晓梅"));
    EXPECT_FALSE(t.firstHidden);
    EXPECT_EQ(t.first.string(), QStringLiteral("你有250个积分,还可以创建2个群聊"));
    EXPECT_EQ(orange(t.first), QStringLiteral("2502"));
    EXPECT_EQ(t.second, QStringLiteral("100积分可以创建一个群聊"));
    // With a creation score of 0 there is no price to divide by: the line with the count is
    // hidden, and the second line names no price.
    const auto free = GroupCreateVController::pointsTexts(false, 0, 250, QStringLiteral("林晓梅"));
    EXPECT_TRUE(free.firstHidden);
    EXPECT_EQ(free.second, QStringLiteral("您可以创建一个群聊"));
    // Editing puts the name passed last into the second line and hides the first, although the
    // scores are the same as in the first call.
    const auto edit = GroupCreateVController::pointsTexts(true, 100, 250, QStringLiteral("林晓梅"));
    EXPECT_TRUE(edit.firstHidden);
    EXPECT_EQ(edit.second, QStringLiteral("林晓梅"));
}

TEST(GroupPicture, SquaredFrom320AndSmallJpeg)
{
    struct Case {
        QSize in, out;
    };
    // One side of exactly 320 is enough to have the picture squared, whichever side it is, and the
    // shorter side then grows too: 320 by 100 becomes 320 by 320. With both sides below 320, as in
    // 300 by 200, the size is left alone.
    for (const Case& c : QList<Case>{{{640, 480}, {320, 320}}, {{300, 200}, {300, 200}}, {{320, 100}, {320, 320}}, {{100, 320}, {320, 320}}}) {
        QImage image(c.in, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        EXPECT_EQ(OLGroupPictureSized(image).size(), c.out) << c.in.width() << "x" << c.in.height();
    }
    // Noise does not compress: quality 50 passes 32,768 bytes, so the picture goes at 30, smaller.
    QImage noise(320, 320, QImage::Format_RGB32);
    // The fixed start value makes the noise the same in every run. The arithmetic is unsigned, so
    // it wraps around at 32 bits by definition, and the alpha bits are set only in the pixel, not
    // in the running value.
    quint32 seed = 7;
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, (seed = seed * 1664525u + 1013904223u) | 0xff000000u);
    const QByteArray jpeg = OLGroupPictureJpeg(noise);
    EXPECT_FALSE(jpeg.isEmpty());
    // Every JPEG stream begins with these two bytes, the start-of-image marker.
    EXPECT_TRUE(jpeg.startsWith("\xff\xd8"));
    QByteArray at50;
    QBuffer buffer(&at50);
    buffer.open(QIODevice::WriteOnly);
    noise.save(&buffer, "JPG", 50);
    // This has to stop the test: were the quality 50 file below the limit, the size comparison
    // after it would say nothing about the step down to 30.
    ASSERT_GE(at50.size(), 32768);
    EXPECT_LT(jpeg.size(), at50.size());
}

TEST(GroupDetailButtons, ByStateRoleAndStatus)
{
    using B = GroupDetailVController::Buttons;
    struct Case {
        qint64 state;
        int role, status;
        B buttons;
    };
    // States 0 and 5 show no button, even to the owner or a member. In state 1 the owner saves and
    // a member with status 1 can leave, while a member with status 0 or 4 is offered to join, just
    // like someone with no role. An unknown role of -1 is treated as no role.
    const QList<Case> cases = {
        {0, OLGroup::RoleOwner, 1, B::None},   {5, OLGroup::RoleMember, 1, B::None},   {0, OLGroup::RoleNone, 0, B::None},
        {1, OLGroup::RoleNone, -1, B::Join},   {1, OLGroup::RoleMember, 1, B::Leave},  {8, OLGroup::RoleMember, 1, B::Leave},
        {1, OLGroup::RoleMember, 0, B::Join},  {1, OLGroup::RoleMember, 4, B::Join},   {2, OLGroup::RoleOwner, 1, B::Save},
        {1, OLGroup::RoleOwner, 1, B::Save},   {1, -1, -1, B::Join},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.state << " role " << c.role << " status " << c.status);
        EXPECT_EQ(GroupDetailVController::buttonsFor(c.state, c.role, c.status), c.buttons);
    }
}

TEST(GroupMembers, StandingTextsAndSwipes)
{
    using S = GroupUserCell::Standing;
    struct Case {
        int viewer, role, state;
        S standing;
    };
    // The texts are for the owner's eyes: a viewer who is a plain member or has no role gets an
    // empty standing, even on the owner's row. The flag is set only for an applicant in state 0
    // seen by the owner, and then without a text. The spaces around the owner's label are part of
    // the expected text.
    const QList<Case> cases = {
        {OLGroup::RoleOwner, OLGroup::RoleOwner, 1, {false, " 群主 "}}, {OLGroup::RoleOwner, OLGroup::RoleMember, 0, {true, ""}},
        {OLGroup::RoleOwner, OLGroup::RoleMember, 3, {false, "已踢除"}}, {OLGroup::RoleOwner, OLGroup::RoleMember, 4, {false, "已退出"}},
        {OLGroup::RoleOwner, OLGroup::RoleMember, 1, {false, "已接受"}}, {OLGroup::RoleMember, OLGroup::RoleMember, 0, {false, ""}},
        {OLGroup::RoleNone, OLGroup::RoleOwner, 1, {false, ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "viewer " << c.viewer << " role " << c.role << " state " << c.state);
        EXPECT_EQ(GroupUserCell::standingOf(c.viewer, c.role, c.state), c.standing);
    }

    // Only the owner's id is set, which is what the viewer's id is measured against in the swipe
    // cases.
    OLGroup group;
    group.setUserId(QStringLiteral("100"));
    const auto member = [](const char* id, int role, int state) {
        OLBuddy b;
        b.setFriendId(QString::fromLatin1(id));
        b.setGroupRole(qint8(role));
        b.setGroupState(qint8(state));
        return b;
    };
    struct Swipe {
        const char* name;
        OLBuddy member;
        QString viewer;
        bool can;
        int operation;
    };
    // The operation is worked out from the member alone, so it has a value even where the swipe is
    // not allowed. State 0 gives a refusal, states 1 and 4 a removal. The first and last rows hold
    // the same member and differ only in the viewer.
    const QList<Swipe> swipes = {
        {"owner swipes an applicant: refuse", member("200", 3, 0), "100", true, OLGroup::Refused},
        {"owner swipes a member: remove", member("201", 3, 1), "100", true, OLGroup::Removed},
        {"owner swipes one who left: remove", member("202", 3, 4), "100", true, OLGroup::Removed},
        {"the owner's own row is not editable", member("100", 1, 1), "100", false, OLGroup::Removed},
        {"a member swipes nothing", member("200", 3, 0), "201", false, OLGroup::Refused},
    };
    for (const Swipe& s : swipes) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(GroupUsersTController::canSwipe(group, s.member, s.viewer), s.can);
        EXPECT_EQ(GroupUsersTController::swipeOperation(s.member), s.operation);
    }
}

} // namespace
