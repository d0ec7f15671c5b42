// The login and account records: archives without secrets, the account's merge of service JSON, the
// settings' defaults, and the reading of form replies into results or library errors.
#include "Helper/OLPersistentHelper.h"
#include "Manager/Model/OLAccount.h"
#include "Manager/Model/OLLoginAccount.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLAccountSettings.h"
#include "Manager/OLFormPost.h"
#include "Manager/OLLoginStore.h"
#include "Utils/OLKeyedArchiver.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Fixture that moves the helper's static data root into a temporary folder for one test.
// GoogleTest builds a new fixture object per test, so each test starts with an empty root and
// nothing stored by an earlier one shows up.
class DataRoot : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Read before the override below; taken afterwards, the value put back in TearDown would
        // be the temporary path itself.
        previousRoot = OLPersistentHelper::dataRoot();
        previousUser = OLPersistentHelper::currentUserId();
        OLPersistentHelper::setDataRoot(dir.path());
    }
    void TearDown() override
    {
        // Runs before the members are destroyed, so the helper has already left the folder when
        // QTemporaryDir removes it.
        OLPersistentHelper::setDataRoot(previousRoot);
        // SetUp leaves the user id alone, but a test may switch it, and the static value would
        // otherwise reach the next test.
        OLPersistentHelper::setCurrentUserId(previousUser);
    }
    // True when any file under the data root except the keychain holds the text.
    bool anyArchiveHolds(const QByteArray& text) const
    {
        // Subfolders are searched too, since archives may lie in a folder per user.
        QDirIterator it(dir.path(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // Compared as a prefix, which covers the keychain whether the path is a single file or
            // a folder.
            if (path.startsWith(OLPersistentHelper::keychainPath()))
                continue;
            QFile f(path);
            // The search is over raw bytes, so callers pass the text as it would stand in the
            // file; the tests use plain ASCII.
            if (f.open(QIODevice::ReadOnly) && f.readAll().contains(text))
                return true;
        }
        return false;
    }
    QTemporaryDir dir;
    QString previousRoot;
    QString previousUser;
};

using LoginStoreTest = DataRoot;

TEST_F(LoginStoreTest, StoredAccountKeepsSecretsOutOfTheArchive)
{
    OLLoginAccount account;
    account.setLoginType(OLLoginTypeWeChat);
    account.setPassport(QStringLiteral("13800000001"));
    account.setPassword(QStringLiteral("pw-secret-123"));
    account.setToken(QStringLiteral("wx-access-token-xyz"));
    account.setOpenId(QStringLiteral("openid-1"));
    OLLoginStore::save(account);

    // Both scans would also pass on an empty folder; the load below proves that the account really
    // was stored and that the secrets come back with it.
    EXPECT_FALSE(anyArchiveHolds("pw-secret-123"));
    EXPECT_FALSE(anyArchiveHolds("wx-access-token-xyz"));

    OLLoginAccountPtr loaded = OLLoginStore::load();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->loginType(), OLLoginTypeWeChat);
    EXPECT_EQ(loaded->passport(), QStringLiteral("13800000001"));
    EXPECT_EQ(loaded->openId(), QStringLiteral("openid-1"));
    EXPECT_EQ(loaded->password(), QStringLiteral("pw-secret-123"));
    EXPECT_EQ(loaded->token(), QStringLiteral("wx-access-token-xyz"));

    // Logout clears the secrets; the passport stays for the login screen.
    OLLoginStore::clearSecrets();
    // Loaded anew, because the object from the first load is a separate copy of the state before
    // the clearing.
    loaded = OLLoginStore::load();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->passport(), QStringLiteral("13800000001"));
    EXPECT_TRUE(loaded->password().isEmpty());
    EXPECT_TRUE(loaded->token().isEmpty());
}

TEST_F(LoginStoreTest, NothingStoredOrCorruptArchiveLoadsNone)
{
    // The root is still empty here, and the answer is a null pointer, not a blank account.
    EXPECT_EQ(OLLoginStore::load(), nullptr);
    // Opening for writing creates the file but not its folder, so the persistent path has to exist
    // by now or the assertion stops the test.
    QFile f(QDir(OLPersistentHelper::persistentPath()).filePath(QStringLiteral("loginAccount.dat")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The hex escape ends at the "g", which is no hex digit, so the file holds "OLKA", one byte of
    // value 1 and then text that is no record.
    f.write("OLKA\x01garbage");
    // QFile buffers its writes; closing flushes them, so the load sees the whole content.
    f.close();
    EXPECT_EQ(OLLoginStore::load(), nullptr);
}

TEST(AccountRecord, MergeTakesServiceFieldsAndReportsChanges)
{
    OLAccount account;
    // The types are mixed on purpose of the check: userId is a number here but is kept as text,
    // while registerTime is text and is kept as a 64-bit number.
    const QJsonObject json = QJsonDocument::fromJson(R"({"userId": 10001, "realName": "王芳", "gender": 0,
        "picUrl": "http://p/1_src.png", "mobileNo": "13800000001", "sign": "hi", "birthYear": "1990",
        "areaCode": null, "constellation": 3, "maritalStatus": 2, "registerTime": "1400000000000",
        "webChatNo": "wf", "alias": "小芳", "isBinded": 1})").object();
    EXPECT_TRUE(account.mergeWithDictionary(json));
    EXPECT_EQ(account.userId(), QStringLiteral("10001"));
    EXPECT_EQ(account.name(), QStringLiteral("王芳"));
    EXPECT_EQ(account.gender(), 0);
    EXPECT_EQ(account.portrait(), QStringLiteral("http://p/1_src.png"));
    EXPECT_EQ(account.signature(), QStringLiteral("hi"));
    EXPECT_TRUE(account.areaCode().isNull()); // null reads as absent
    EXPECT_EQ(account.constellation(), 3);
    // The record does not keep the service's number: 2 in the JSON is held as 1.
    EXPECT_EQ(account.maritalStatus(), 1);
    EXPECT_EQ(account.registerTime(), 1400000000000);
    EXPECT_EQ(account.weChat(), QStringLiteral("wf"));
    EXPECT_TRUE(account.isBinded());
    // The result tells whether a field changed, not whether the merge worked, so the same JSON
    // gives true first and false the second time.
    EXPECT_FALSE(account.mergeWithDictionary(json)); // nothing new

    // Gender stands at 0 before the loop and goes to 1, 0 and -1, so each case changes it and an
    // ignored field would be noticed. Text is read as a number, and the out-of-range 7 becomes -1.
    struct {
        const char* json;
        int gender;
    } genders[] = {{R"({"gender": 1})", 1}, {R"({"gender": "0"})", 0}, {R"({"gender": 7})", -1}};
    for (const auto& g : genders) {
        account.mergeWithDictionary(QJsonDocument::fromJson(g.json).object());
        EXPECT_EQ(account.gender(), g.gender) << g.json;
    }

    // Round trip through the archive form in memory, with no file involved.
    const QCborMap map = OLArchiveWriter::encodeRecord(account);
    auto back = OLArchiveReader::decodeRecord<OLAccount>(map);
    EXPECT_EQ(back->userId(), account.userId());
    EXPECT_EQ(back->name(), account.name());
    // isNull is stricter than isEmpty: an absent field must come back absent, not as an empty
    // string.
    EXPECT_TRUE(back->areaCode().isNull());
    EXPECT_EQ(back->registerTime(), account.registerTime());
    // An unset time is the lowest 64-bit value, which keeps it apart from 0, itself a valid time.
    EXPECT_EQ(OLAccount().registerTime(), std::numeric_limits<qint64>::min());
}

using OwnAccountTest = DataRoot;

// The own account is the signed-in user's whatever the replies about it name: a login reply whose inner "user"
// names another id, or whose id is a fraction, and an account detail naming another id keep it the login's
// user, stored in that user's folder.
TEST_F(OwnAccountTest, RepliesNamingAnotherUserKeepTheLoginsUser)
{
    struct {
        const char* login;
        const char* userId; // as the login manager reads it
        const char* detail;
    } cases[] = {
        {R"({"userId": "10087", "user": {"userId": "10085", "realName": "A"}})", "10087",
         R"({"userId": "10085", "realName": "B"})"},
        {R"({"userId": 10.5, "realName": "A"})", "10.5", R"({"userId": 10.087, "realName": "B"})"},
        {R"({"userId": 10088, "realName": "A"})", "10088", R"({"userId": "0", "realName": "B"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.login);
        // Set before the reply is taken. In the first case the id stays 10087 although the inner
        // "user" says 10085.
        OLPersistentHelper::setCurrentUserId(QString::fromLatin1(c.userId));
        // A new manager per case, so no account is carried over from the case before.
        OLAccountManager accounts;
        accounts.takeLoginReply(QJsonDocument::fromJson(c.login).object());
        ASSERT_TRUE(accounts.account());
        EXPECT_EQ(accounts.account()->userId(), QLatin1String(c.userId));
        accounts.mergeOwnAccount(QJsonDocument::fromJson(c.detail).object());
        EXPECT_EQ(accounts.account()->userId(), QLatin1String(c.userId));
        // Read from the store under the login's id, past the manager, to show that the merge was
        // also written out.
        const auto stored = OLAccountStore::load(QString::fromLatin1(c.userId));
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->userId(), QLatin1String(c.userId));
        // The login reply said "A" and the detail "B", so the detail's other fields are merged
        // even though its id is not taken.
        EXPECT_EQ(stored->name(), QLatin1String("B"));
    }
}

using SettingsTest = DataRoot;

TEST_F(SettingsTest, DefaultsAndImmediateStore)
{
    OLAccountSettings settings;
    EXPECT_FALSE(settings.shieldStranger());
    EXPECT_FALSE(settings.isEarPhone());
    EXPECT_TRUE(settings.notifySing());
    EXPECT_TRUE(settings.notifyDance());
    EXPECT_TRUE(settings.receiveNewMessageNotice());
    EXPECT_FALSE(settings.friendValid());
    EXPECT_FALSE(settings.neightNoDisturb());
    EXPECT_FALSE(settings.notifyUpSlient());

    // Each of the three is set to the opposite of its default, so a lost write would show up as
    // the default in the second object.
    settings.setNotifySing(false);
    settings.setShieldStranger(true);
    settings.setNotifyUpSlient(true);
    OLAccountSettings other; // another reader of the same defaults
    EXPECT_FALSE(other.notifySing());
    EXPECT_TRUE(other.shieldStranger());
    EXPECT_TRUE(other.notifyUpSlient());
}

TEST(FormReply, ReadsJsonOrMapsFailures)
{
    OLReplyErrors errors;
    // The fallback code, used when the server's code has no entry or its entry carries no code of
    // its own.
    errors.code = 31000000;
    // The first entry gives a text and leaves the code at 31000000; the second gives no text but
    // its own code, 31000001.
    errors.texts = {{"ERROR_00019", QStringLiteral("今日验证短信已用完！")}, {"ERROR_00001", QString(), 31000001}};
    struct {
        const char* name;
        OLFormReply reply;
        bool ok;
        qint64 code;
        // Qt compares a null and an empty QString as equal, so these checks do not tell the two
        // apart.
        QString message;
        QString serverCode;
    } cases[] = {
        {"success", {OLError(), R"({"ticket":"t"})"}, true, 0, {}, {}},
        {"mapped text", {OLError(), R"({"error_code":"ERROR_00019","error_info":"x"})"}, false, 31000000,
         QStringLiteral("今日验证短信已用完！"), QStringLiteral("ERROR_00019")},
        {"mapped code", {OLError(), R"({"error_code":"ERROR_00001"})"}, false, 31000001, QString(""),
         QStringLiteral("ERROR_00001")},
        {"other code", {OLError(), R"({"error_code":"ERROR_00099","error_info":"x"})"}, false, 31000000, QString(""),
         QStringLiteral("ERROR_00099")},
        {"not json", {OLError(), "<html>"}, false, 31000000, QString(""), QString("")},
        {"transport", {OLMakeError(1000000, QString(), QStringLiteral("网络无法连接，请稍后再试")), {}}, false, 31000000,
         QString(""), QString("")},
    };
    for (const auto& c : cases) {
        // Both flags set further down are still untouched here. Hence "other code" drops its
        // error_info "x", and "transport" loses its code 1000000 and its text to the fallback
        // 31000000.
        const OLReplyRead read = OLReadReply(c.reply, errors);
        EXPECT_EQ(read.ok, c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(read.json.value("ticket").toString(), QStringLiteral("t"));
            continue;
        }
        EXPECT_EQ(read.error.code(), c.code) << c.name;
        EXPECT_EQ(read.error.message(), c.message) << c.name;
        EXPECT_EQ(read.error.serverCode(), c.serverCode) << c.name;
    }
    // With the flags on, an unlisted server code takes its message from error_info, and a
    // transport failure keeps its own code 1000000 instead of 31000000.
    errors.useServerInfo = true;
    errors.keepTransportError = true;
    EXPECT_EQ(OLReadReply({OLError(), R"({"error_code":"ERROR_00099","error_info":"busy"})"}, errors).error.message(),
              QStringLiteral("busy"));
    EXPECT_EQ(OLReadReply({OLMakeError(1000000, {}, {}), {}}, errors).error.code(), 1000000);
}

TEST(UserQuery, TypeByForm)
{
    // Eleven digits give "2"; five or twelve digits give "1". The last case has eleven characters
    // but ends in a letter, so length alone does not decide. A null type means that no type is
    // expected.
    struct {
        const char* query;
        const char* type;
    } cases[] = {{"13800000001", "2"}, {"10001", "1"}, {"123456789012", "1"}, {"", nullptr}, {"a@b", nullptr},
                 {"1380000000x", nullptr}};
    for (const auto& c : cases) {
        const QString t = OLAccountManager::queryType(QString::fromLatin1(c.query));
        // The null case needs its own branch: comparing with an empty string would also accept an
        // empty result that is not null.
        if (c.type)
            EXPECT_EQ(t, QString::fromLatin1(c.type)) << c.query;
        else
            EXPECT_TRUE(t.isNull()) << c.query;
    }
}

} // namespace
