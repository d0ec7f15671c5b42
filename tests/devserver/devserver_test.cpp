// The local server's own contract: the configuration names the server itself and answers incrementally,
// and its test hooks refuse bad input with the service's error answer.
#include "devserver_harness.h"

#include <QJsonArray>
#include <gtest/gtest.h>

TEST(DevServer, ConfigurationPointsBackAtItselfAndAnswersIncrementally)
{
    oltest::DevServer server;
    ASSERT_TRUE(server.isReady());

    QJsonObject full = server.getJson("/config");
    EXPECT_EQ(full["config"].toObject()["http-server"].toString(), server.hostPort());
    const qint64 version = full["version"].toInteger();
    ASSERT_GT(version, 0);

    // Nothing changed: an incremental answer is empty and keeps the version.
    QJsonObject same = server.getJson(QStringLiteral("/config?version=%1&increment=1").arg(version));
    EXPECT_TRUE(same["config"].toObject().isEmpty());
    EXPECT_EQ(same["version"].toInteger(), version);

    // One key changed: only that key comes back, under a newer version; without the flag everything does.
    server.setConfig("velotateam", "10001");
    QJsonObject delta = server.getJson(QStringLiteral("/config?version=%1&increment=1").arg(version));
    EXPECT_EQ(delta["config"].toObject(), (QJsonObject{{"velotateam", "10001"}}));
    EXPECT_GT(delta["version"].toInteger(), version);
    QJsonObject again = server.getJson(QStringLiteral("/config?version=%1").arg(version));
    EXPECT_TRUE(again["config"].toObject().contains("http-server"));
}

TEST(DevServer, TestHooksAnswerErrorCodeOnBadInput)
{
    oltest::DevServer server;
    ASSERT_TRUE(server.isReady());
    for (const QJsonObject& bad : {QJsonObject{}, QJsonObject{{"key", 3}, {"value", 1}}})
        EXPECT_FALSE(server.postJson("/test/config", bad)["error_code"].toString().isEmpty());
    EXPECT_FALSE(server.postJson("/test/blob", QJsonObject{{"name", ""}, {"size", 1}, {"seed", 1}})["error_code"]
                     .toString()
                     .isEmpty());
}
