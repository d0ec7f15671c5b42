/*
 * Checks the layout of log lines, the masking of secret values, and the writing of lines to a
 * file. formatLine and redact are static and are tested on plain strings. The file tests share the
 * singleton manager: they start it on a temporary directory, log, note currentLogFile() while it
 * runs, and stop it before reading the file back.
 */
#include "Base/OLLog.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(Log, LineFormat)
{
    using namespace std::chrono;
    const QDateTime local(QDate(2026, 3, 7), QTime(9, 5, 4, 321));
    // 321 ms plus 700 µs is 0.3217 s, printed as the four digits 3217, so the fraction is in
    // tenths of a millisecond.
    const auto tp = system_clock::time_point(milliseconds(local.toMSecsSinceEpoch()) + microseconds(700));
    // The path is cut down to its file name, and the line ends with a space before the carriage
    // return and line feed.
    const QString line = OLLogManager::formatLine(tp, 2, "/src/core/Manager/OLLoginManager.cpp", 57, QStringLiteral("登录 ok"));
    EXPECT_EQ(line, QStringLiteral("03-07 09:05:04 3217 2 OLLoginManager.cpp(57) 登录 ok \r\n"));
}

struct RedactCase
{
    const char* name;
    const char* input;
    const char* expected;
};

// GoogleTest finds this overload by argument lookup and prints the case's name instead of the
// struct's raw bytes.
void PrintTo(const RedactCase& c, std::ostream* os) { *os << c.name; }

class Redaction : public ::testing::TestWithParam<RedactCase>
{
};

TEST_P(Redaction, SecretsBecomeStars)
{
    EXPECT_EQ(OLLogManager::redact(QString::fromUtf8(GetParam().input)), QString::fromUtf8(GetParam().expected));
}

// Where a value ends depends on the format: at "&" in a form, at the closing quote in JSON (an
// escaped quote does not end it), at the line end in a header, at a comma or brace in a list. Bare
// JSON scalars become a quoted "***", which keeps the text valid JSON. Keys are matched whole, so
// mobileCode is masked while mobile is kept, and a key word standing as a value or in free text
// changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, Redaction,
    ::testing::Values(
        RedactCase{"FormFields", "POST /login token=abc123&mobile=138&password=p%40ss&sinaToken=zz",
                   "POST /login token=***&mobile=138&password=***&sinaToken=***"},
        RedactCase{"Json", R"({"token":"abc","uid":"7","password" : "a\"b","data":{"access_token":"t"}})",
                   R"({"token":"***","uid":"7","password" : "***","data":{"access_token":"***"}})"},
        RedactCase{"JsonScalars", R"({"token": 123456, "pwd":null,"n":1})", R"({"token": "***", "pwd":"***","n":1})"},
        RedactCase{"Headers", "Client-Type: IOS\r\nP-Ext-Token: secret\r\nAuthorization: Basic xyz\r\n",
                   "Client-Type: IOS\r\nP-Ext-Token: ***\r\nAuthorization: ***\r\n"},
        RedactCase{"KeyValueList", "fields {mobileCode=1234, newPassword=x, name=bob}",
                   "fields {mobileCode=***, newPassword=***, name=bob}"},
        RedactCase{"NothingSecret", "mobile=138 name=token text: password", "mobile=138 name=token text: password"}),
    [](const auto& info) { return std::string(info.param.name); });

// A thread may log while the program exits, after the exit work registered before the first log has run out:
// the redaction still works then (its patterns were function statics, destroyed at exit, and a late log line
// read freed memory).
TEST(Log, RedactionStillWorksWhileTheProgramExits)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe"); // a child of its own, where nothing has redacted yet
    // Exit work runs in reverse order of registration. The handler is registered before the first
    // redact call, so whatever that call registers for destruction is gone when the handler
    // redacts again. Status 0 means the late result was right, 3 that it was wrong, and 1 that the
    // handler did not end the process.
    EXPECT_EXIT(
        {
            std::atexit([] {
                const QString out = OLLogManager::redact(QStringLiteral("token=abc&x=1"));
                std::_Exit(out == QStringLiteral("token=***&x=1") ? 0 : 3);
            });
            OLLogManager::redact(QStringLiteral("password=first"));
            std::exit(1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(Log, WriterThreadWritesFileFiltersLevelsAndRedacts)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto* log = OLLogManager::GetInstance();
    log->setConsoleEnabled(false);
    ASSERT_TRUE(log->start(dir.filePath(QStringLiteral("logs"))));
    const QString file = log->currentLogFile();
    EXPECT_TRUE(file.startsWith(dir.filePath(QStringLiteral("logs/"))));

    // Error lies below 2 and is dropped, while Info and Http pass.
    log->setLevel(2);
    OLLog(OLLogLevelError, QStringLiteral("below the minimum"));
    OLLog(OLLogLevelInfo, QStringLiteral("info line"));
    std::unique_ptr<QThread> worker(QThread::create([] {
        for (int i = 0; i < 50; ++i)
            OLLog(OLLogLevelHttp, QStringLiteral("http %1 token=secret%1").arg(i));
    }));
    worker->start();
    // The worker has queued all its lines before flush is called, so none can arrive after it.
    worker->wait();
    log->flush();
    // The manager is shared with other tests, so the minimum level is put back.
    log->setLevel(0);
    log->stop();
    log->setConsoleEnabled(true);

    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_FALSE(text.contains(QStringLiteral("below the minimum")));
    EXPECT_TRUE(text.contains(QStringLiteral(" 2 log_test.cpp(")));
    // One info line and 50 from the worker make 51; the dropped error line adds none.
    EXPECT_EQ(text.count(QStringLiteral("\r\n")), 51);
    EXPECT_FALSE(text.contains(QStringLiteral("secret")));
    // Both %1 markers take the same number, so the last line was logged with "token=secret49" and
    // must appear masked.
    EXPECT_TRUE(text.contains(QStringLiteral("http 49 token=*** \r\n")));
}

TEST(Log, SoftAssertLogsAndYieldsTheCondition)
{
    QTemporaryDir dir;
    auto* log = OLLogManager::GetInstance();
    log->setConsoleEnabled(false);
    ASSERT_TRUE(log->start(dir.path()));
    int* missing = nullptr;
    int value = 1;
    // The macro yields the condition as a value and lets the program go on. Only the failing check
    // is logged, hence the count of 1 below.
    EXPECT_TRUE(OL_SOFT_ASSERT(&value != nullptr));
    EXPECT_FALSE(OL_SOFT_ASSERT(missing != nullptr));
    const QString file = log->currentLogFile();
    log->stop();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_EQ(text.count(QStringLiteral("soft assertion failed")), 1);
    EXPECT_TRUE(text.contains(QStringLiteral(" 0 log_test.cpp(")));
    EXPECT_TRUE(text.contains(QStringLiteral("missing != nullptr")));
}

} // namespace
