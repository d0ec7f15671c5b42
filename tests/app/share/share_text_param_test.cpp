// What the composer derives from a typed text (topic and message), the picture size a picture post carries and
// when a post goes under the alias: the rules every receiver relies on, as tables of their edge cases.
#include "Common/ShareTextViewParam.h"

#include <gtest/gtest.h>

namespace {

struct TextCase {
    const char* text;
    const char* topic;
    const char* message;
};

TEST(ShareTextRules, TopicAndMessageOfATypedText)
{
    const TextCase cases[] = {
        {"#周末#去公园玩了", "周末", "去公园玩了"},  // a topic and further words
        {"#周末#", "周末", ""},                      // a topic alone
        {"##去公园玩了", "", "去公园玩了"},          // two "#" at the head: no topic
        {"#周末去公园玩了", "", "#周末去公园玩了"}, // no second "#": the whole text stays the message
        {"#", "", "#"},
        {"去公园玩了 #周末# 真好", "", "去公园玩了 #周末# 真好"}, // a topic later in the text is no topic
        {"", "", ""},
        {"#a#b#c", "a", "b#c"},
    };
    for (const TextCase& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(ShareTextTopicOf(text), QString::fromUtf8(c.topic)) << c.text;
        EXPECT_EQ(ShareTextMessageOf(text), QString::fromUtf8(c.message)) << c.text;
    }
}

TEST(ShareTextRules, APictureWithoutASizeCountsAs150Square)
{
    const struct {
        QSizeF in;
        QSizeF out;
    } cases[] = {
        {QSizeF(1024, 768), QSizeF(1024, 768)},
        {QSizeF(), QSizeF(150, 150)},
        {QSizeF(0, 300), QSizeF(150, 150)},
        {QSizeF(300, -1), QSizeF(150, 150)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShareTextPictureSize(c.in), c.out) << c.in.width() << "x" << c.in.height();
}

TEST(ShareTextRules, AliasOnlyWhenOfferedCheckedAndSet)
{
    ShareTextViewParam offered;
    offered.bShowAlias = true;
    const ShareTextViewParam notOffered;
    const struct {
        const ShareTextViewParam* param;
        bool checked;
        const char* alias;
        bool uses;
    } cases[] = {
        {&offered, true, "夜猫子", true},
        {&offered, false, "夜猫子", false},
        {&offered, true, "", false},
        {&notOffered, true, "夜猫子", false},
        {nullptr, true, "夜猫子", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShareTextUsesAlias(c.param, c.checked, QString::fromUtf8(c.alias)), c.uses)
            << (c.param ? c.param->bShowAlias : -1) << c.checked << c.alias;
}

} // namespace
