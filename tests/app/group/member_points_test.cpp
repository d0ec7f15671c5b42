// The texts of the points pages: the creation check's explanation with exactly its two numbers orange, and the
// invitation SMS, whose download part comes only with a configured download address.
#include "Common/UIViewController+MemberPoints.h"
#include "Group/GroupCreateChkController.h"
#include "Group/GroupStyle.h"

#include <gtest/gtest.h>

#include "qstring_print.h"

namespace {

// The indexes of TEXT drawn in the orange of the points.
QList<qsizetype> orangeAt(const NSAttributedString& text)
{
    QList<qsizetype> at;
    for (qsizetype i = 0; i < text.length(); ++i)
        if (text.attributesAtIndex(i).value(NSForegroundColorAttributeName).value<QColor>() == QColor(GroupStyle::pointsHighlight()))
            at << i;
    return at;
}

TEST(GroupCreateCheckText, BothNumbersOrangeAndNothingElse)
{
    struct Case {
        qint64 createScore, score;
        QString text;
        QList<qsizetype> orange;
    };
    const QList<Case> cases = {
        {100, 35, QStringLiteral("100积分可以创建一个群,你当前的积分为35,无法创建群聊"), {0, 1, 2, 20, 21}},
        {100, 0, QStringLiteral("100积分可以创建一个群,你当前的积分为0,无法创建群聊"), {0, 1, 2, 20}},
        // The second number is found after "积分为", not where the first number's digits recur.
        {35, 35, QStringLiteral("35积分可以创建一个群,你当前的积分为35,无法创建群聊"), {0, 1, 19, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const NSAttributedString got = GroupCreateChkController::scoreText(c.createScore, c.score);
        EXPECT_EQ(got.string(), c.text);
        EXPECT_EQ(orangeAt(got), c.orange);
    }
}

TEST(MemberPointsInvite, DownloadPartOnlyWithAnAddress)
{
    const QString head = QStringLiteral("最近忙什么呢？咱们家都在托维玛上发照片呢，上来找我们吧。邀请码：AB12（24小时内有效，仅限1人使用）");
    struct Case {
        const char* name;
        QString download;
        QString body;
    };
    const QList<Case> cases = {
        {"configured", QStringLiteral("http://127.0.0.1:8080/download/app"), head + QStringLiteral("，下载链接：http://127.0.0.1:8080/download/app")},
        {"spaces and Chinese encoded", QStringLiteral(" http://127.0.0.1/下载?from=短信 "),
         head + QStringLiteral("，下载链接：http://127.0.0.1/%E4%B8%8B%E8%BD%BD?from=%E7%9F%AD%E4%BF%A1")},
        {"absent", QString(), head},
        {"empty", QStringLiteral(""), head},
        {"not an address", QStringLiteral("(null)"), head},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OLInviteSMSBody(QStringLiteral("AB12"), c.download), c.body);
    }
}

} // namespace
