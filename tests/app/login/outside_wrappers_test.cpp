// The outside-account wrappers over the local clients: which answers become which notifications, the WeChat
// token exchange and refresh against devserver's stand-in, the automatic sign-in, and logout.
#include "screen_fixture.h"

#include "Login/OutsideLoginWrappers.h"
#include "Login/WXApiWrap.h"
#include "Utils/OLKeychainItem.h"

using namespace logintest;

namespace {

// Counts the posts of the wrappers' notifications, in order.
class Posts : public QObject {
public:
    // Each name gets its own observer, so a post is recorded once, and a notification that is not
    // in the list leaves no trace.
    explicit Posts(const QStringList& names)
    {
        for (const QString& n : names)
            NSNotificationCenter::defaultCenter()->addObserver(this, n, [this](const NSNotification& note) { seen.append(note.name); });
    }
    // Tests compare this whole list and not only its last entry, so an unexpected extra post fails
    // them as well.
    QStringList seen;
};

// The share notices are watched beside the sign-in ones, so a sign-in that posted a share notice
// would break the list comparison.
const QStringList kWeChatNames{kWXloginSuccessed, kWXloginFailed, kWeiXinSendSuccessed, kWeiXinSendFailed};

class WXApiWrapTest : public ScreenFixture {
protected:
    // The base goes first because it checks the harness and signs the service out. The wrapper's
    // logout comes last, so tokens and sign-in data from an earlier test are gone before the body
    // runs.
    void SetUp() override
    {
        ScreenFixture::SetUp();
        OutsideClientsLocal::reset();
        WXApi::registerApp(QStringLiteral("wx-test-app"), QStringLiteral("托维玛"));
        wrap->logout();
    }
    void TearDown() override
    {
        OutsideClientsLocal::reset();
        ScreenFixture::TearDown();
    }
    // Set while the fixture object is built, which is before SetUp, so SetUp can already use it.
    WXApiWrap* wrap = WXApiWrap::getInstance();
};

// Follows one sign-in through its whole life: the client's grant, the code exchange, the refresh,
// an automatic sign-in from the stored items, and the logout that removes them.
TEST_F(WXApiWrapTest, AnAuthorisationExchangesTheCodeAndKeepsTheTokens)
{
    OutsideClientsLocal::weChat().installed = true;
    // The server ties the code to the user "keeper", which is why the open id further down is
    // "openid-keeper".
    const QString code = h.server()->weChatCode(QStringLiteral("keeper"));
    OutsideClientsLocal::weChat().grant = code;
    Posts posts(kWeChatNames);
    wrap->sendAuthRequest(root());
    // The state is held from the request until its answer has been handled; after the success
    // below it is empty again.
    EXPECT_FALSE(wrap->pendingState().isEmpty());
    // Waits for a post of whichever kind and compares afterwards, so a failed sign-in shows up as
    // the wrong name and not as a timeout.
    ASSERT_TRUE(oltest::waitUntil([&] { return !posts.seen.isEmpty(); }, 15000));
    EXPECT_EQ(posts.seen, QStringList{kWXloginSuccessed});
    EXPECT_TRUE(wrap->pendingState().isEmpty());
    EXPECT_EQ(wrap->loginCode(), code);
    ASSERT_TRUE(wrap->WXLoginInfo());
    EXPECT_EQ(wrap->WXLoginInfo()->openId(), QStringLiteral("openid-keeper"));
    // The tokens kept are those WeChat's stand-in issued for the open id.
    auto issued = [this](const char* name) {
        // Asks the server at each call, so the access token below is compared with what the server
        // holds after the refresh, not with an earlier copy.
        return h.server()->getJson(QStringLiteral("/test/wechat/tokens?openid=openid-keeper")).value(name).toString();
    };
    EXPECT_FALSE(issued("refresh_token").isEmpty());
    EXPECT_EQ(OLKeychainItem(kCacheWXRefreshToken).value(), issued("refresh_token"));
    // The refresh after the exchange stores the open id, the access token and the time.
    ASSERT_TRUE(oltest::waitUntil([] { return !OLKeychainItem(kCacheWXLastTime).value().isNull(); }, 15000));
    // Read only once the stored time has appeared: the success notice alone does not show that the
    // refresh has finished writing.
    EXPECT_EQ(OLKeychainItem(kCacheWXOpenId).value(), QStringLiteral("openid-keeper"));
    EXPECT_EQ(OLKeychainItem(kCacheWXAccessToken).value(), issued("access_token"));

    // The next start signs in again with the stored refresh token.
    Posts again(kWeChatNames);
    // The return value only tells whether an attempt was started; its outcome arrives as a
    // notification. The new Posts object starts with an empty list, so the first sign-in's post is
    // not counted again.
    ASSERT_TRUE(wrap->AsyncAutoLogin());
    ASSERT_TRUE(oltest::waitUntil([&] { return !again.seen.isEmpty(); }, 15000));
    EXPECT_EQ(again.seen, QStringList{kWXloginSuccessed});

    wrap->logout();
    EXPECT_FALSE(wrap->WXLoginInfo());
    // Tests for null and not for empty, so an item kept with an empty string would still fail
    // here.
    for (const QString& item : {kCacheWXRefreshToken, kCacheWXOpenId, kCacheWXAccessToken, kCacheWXLastTime})
        EXPECT_TRUE(OLKeychainItem(item).value().isNull()) << item.toStdString();
    EXPECT_FALSE(wrap->AsyncAutoLogin()) << "nothing stored, nothing started";
}

// Hands answers straight to onResp. A sign-in goes on only if a request is pending and the state
// matches; refusal and cancelling are reported as failures, while the other two error codes post
// nothing.
TEST_F(WXApiWrapTest, AuthorisationAnswersByStateAndCode)
{
    struct Case {
        const char* name;
        // Whether a request is made first, which gives the wrapper a state to compare with.
        bool pending;
        // True copies the wrapper's own pending state into the answer, false sends one it never
        // issued.
        bool sameState;
        int errCode;
        QStringList posted;
        // Zero means that the row does not check the stored error code.
        int keptErrCode;
    };
    // In "none_pending" the answer copies whatever the wrapper holds with no request made, and
    // must still be refused: equal states are not enough without a request.
    const Case cases[] = {
        {"other_state", true, false, 0, {kWXloginFailed}, 0},
        {"none_pending", false, true, 0, {kWXloginFailed}, 0},
        {"refused", true, true, WXErrCodeAuthDeny, {kWXloginFailed}, WXErrCodeAuthDeny},
        {"cancelled", true, true, WXErrCodeUserCancel, {kWXloginFailed}, WXErrCodeUserCancel},
        {"common_error", true, true, WXErrCodeCommon, {}, 0},
        {"sent_fail", true, true, WXErrCodeSentFail, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OutsideClientsLocal::weChat().installed = false; // the request goes nowhere; the answer is made here
        wrap->logout();
        if (c.pending)
            wrap->sendAuthRequest(root());
        SendAuthResp resp;
        resp.errCode = c.errCode;
        resp.code = QStringLiteral("wx-never");
        // Has to be read after sendAuthRequest, as the request sets the state.
        resp.state = c.sameState ? wrap->pendingState() : QStringLiteral("forged");
        // The wrapper may still hold the code of an earlier sign-in, so the check is for no change
        // and not for an empty value.
        const QString codeBefore = wrap->loginCode();
        // Created after the logout and the request, so the list holds only what onResp itself
        // causes.
        Posts posts(kWeChatNames);
        wrap->onResp(resp);
        // Compared without waiting: onResp has to post before it returns.
        EXPECT_EQ(posts.seen, c.posted);
        EXPECT_EQ(wrap->loginCode(), codeBefore) << "nothing is exchanged";
        if (c.keptErrCode) {
            EXPECT_EQ(wrap->errCode(), c.keptErrCode);
        }
    }
}

TEST_F(WXApiWrapTest, AFailedAutomaticSignInIsReportedWhateverTheAgeOfTheStoredTokens)
{
    // Refreshing with a refresh token WeChat no longer knows fails; the stored access token is then stale too.
    for (int days : {1, 28, 30}) {
        SCOPED_TRACE(days);
        // All four items are written again in each round, so no round depends on what the previous
        // failure left behind.
        OLKeychainItem(kCacheWXRefreshToken).setValue(QStringLiteral("expired"));
        OLKeychainItem(kCacheWXOpenId).setValue(QStringLiteral("openid-old"));
        OLKeychainItem(kCacheWXAccessToken).setValue(QStringLiteral("wx-access-old"));
        // Moves the time back by whole days of 86400 seconds: 28 days give 2419200. The cast makes
        // the product 64-bit.
        const double stored = double(QDateTime::currentSecsSinceEpoch() - qint64(days) * 86400);
        // Fixed notation keeps all the digits; the default format has six significant digits and
        // would turn a ten-digit count of seconds into an exponent.
        OLKeychainItem(kCacheWXLastTime).setValue(QString::number(stored, 'f', 3));
        Posts posts(kWeChatNames);
        // Starting succeeds even with a refresh token that will be turned down; the failure comes
        // later through the notification.
        ASSERT_TRUE(wrap->AsyncAutoLogin());
        ASSERT_TRUE(oltest::waitUntil([&] { return !posts.seen.isEmpty(); }, 15000));
        EXPECT_EQ(posts.seen, QStringList{kWXloginFailed});
        EXPECT_EQ(wrap->errCode(), 40030) << "WeChat's own code";
        EXPECT_FALSE(wrap->WXLoginInfo()) << "no sign-in with the stale token";
    }
}

// Both requests go out before the wait, so the list also shows that the answers keep their order
// and that each one carries the status set for its own request.
TEST_F(WXApiWrapTest, ShareAnswersBecomeSentOrFailed)
{
    OutsideClientsLocal::weChat().installed = true;
    Posts posts(kWeChatNames);
    SendMessageToWXReq req;
    for (int status : {0, -2}) {
        OutsideClientsLocal::weChat().shareStatus = status;
        ASSERT_TRUE(WXApi::sendReq(req));
    }
    ASSERT_TRUE(oltest::waitUntil([&] { return posts.seen.size() == 2; }, 5000));
    // The extra parentheses are needed because the macro would otherwise split its arguments at
    // the comma inside the braces.
    EXPECT_EQ(posts.seen, (QStringList{kWeiXinSendSuccessed, kWeiXinSendFailed}));
}

// Nothing here calls the wrapper's logout: the stored tokens must disappear because the service
// login was ended.
TEST_F(WXApiWrapTest, LoggingOutFromTheServiceDeletesTheStoredTokens)
{
    OLKeychainItem(kCacheWXRefreshToken).setValue(QStringLiteral("wx-refresh-x"));
    OLKeychainItem(kCacheWXAccessToken).setValue(QStringLiteral("wx-access-x"));
    OLError error;
    ASSERT_TRUE(AppHarness::login()->asyncLogin(OLLoginAccount::initWithPassport(QStringLiteral("13000000000"), QStringLiteral("nobody1")), &error));
    // Checked at once, before any waiting, since the logout below has to meet a login that is
    // still in progress.
    ASSERT_EQ(AppHarness::login()->currentLoginStatus(), OLLoginStatus::LoggingIn);
    AppHarness::login()->asyncLogout(nullptr); // a logout during the login (status 1 -> 0)
    EXPECT_TRUE(oltest::waitUntil([] { return OLKeychainItem(kCacheWXRefreshToken).value().isNull(); }, 5000));
    EXPECT_TRUE(OLKeychainItem(kCacheWXAccessToken).value().isNull());
}

// Shared by the QQ and Weibo tests. Besides resetting the clients it empties the record of what
// they were asked, so entries from an earlier test cannot be mistaken for this one's.
class OutsideWrapperTest : public ScreenFixture {
protected:
    void SetUp() override
    {
        ScreenFixture::SetUp();
        OutsideClientsLocal::reset();
        OutsideClientsRecord::clear();
    }
    void TearDown() override
    {
        OutsideClientsLocal::reset();
        ScreenFixture::TearDown();
    }
};

TEST_F(OutsideWrapperTest, QQSignInKeepsTheTokenAndLogoutClearsIt)
{
    qqSDKCall* qq = qqSDKCall::getInstance();
    OutsideClientsLocal::qq().installed = true;
    OutsideClientsLocal::qq().grant = QStringLiteral("qq-token-1");
    Posts posts({kQQLoginSuccessed, kQQLoginFailed, kQQLogoutSuccessed});
    qq->login();
    ASSERT_TRUE(oltest::waitUntil([&] { return !posts.seen.isEmpty(); }, 5000));
    EXPECT_EQ(posts.seen, QStringList{kQQLoginSuccessed});
    EXPECT_EQ(qq->token(), QStringLiteral("qq-token-1"));

    // From here the local client answers with a failure. The list keeps growing, so the wait is
    // for a second entry.
    OutsideClientsLocal::qq().authStatus = -2;
    qq->login();
    ASSERT_TRUE(oltest::waitUntil([&] { return posts.seen.size() == 2; }, 5000));
    EXPECT_EQ(posts.seen.last(), kQQLoginFailed);

    qq->logout();
    EXPECT_TRUE(qq->token().isEmpty());
    EXPECT_EQ(posts.seen.last(), kQQLogoutSuccessed);
    // Forgets what the first logout sent, so the record then shows the second logout alone.
    OutsideClientsRecord::clear();
    qq->logout();
    EXPECT_TRUE(OutsideClientsRecord::asked().isEmpty()) << "no token held: nothing sent to the client";
}

TEST_F(OutsideWrapperTest, QQAnswersWithoutPicturesLeaveTheImageListsUnchanged)
{
    qqSDKCall* qq = qqSDKCall::getInstance();
    Posts posts({kTencentApiResp});
    EXPECT_FALSE(qq->onTencentResp(nullptr));
    // The wrapper may already hold pictures from before, so the starting count is taken instead of
    // assuming zero.
    const int photos = int(qq->photos().size());
    TencentApiResp resp;
    // The key is "image" but the bytes cannot be decoded as one, so nothing may be added, although
    // the answer itself is still accepted.
    resp.requestMessages.append({QStringLiteral("image"), QByteArray("not a picture")});
    EXPECT_TRUE(qq->onTencentResp(&resp));
    ASSERT_TRUE(oltest::waitUntil([&] { return posts.seen.size() == 1; }, 5000)) << "posted on the main thread later";
    EXPECT_EQ(qq->photos().size(), photos);
    // Compared with the photo count on purpose: the two lists must stay the same length.
    EXPECT_EQ(qq->thumbPhotos().size(), photos);
}

TEST_F(OutsideWrapperTest, WeiboAnswersSetTheTokenAndPostByStatus)
{
    weiboSDKCall* weibo = weiboSDKCall::getInstance();
    Posts posts({kWeiboLoginSuccessed, kWeiboLoginFailed, kWeiboSendSuccessed, kWeiboSendFailed});
    OutsideClientsLocal::weibo().installed = true;
    OutsideClientsLocal::weibo().grant = QStringLiteral("wb-token-1");
    weibo->login();
    ASSERT_TRUE(oltest::waitUntil([&] { return posts.seen.size() == 1; }, 5000));
    EXPECT_EQ(posts.seen.last(), kWeiboLoginSuccessed);
    EXPECT_EQ(weibo->token(), QStringLiteral("wb-token-1"));

    // A failed answer that still carries a token: the token must not be taken over, and the one
    // from the earlier sign-in is dropped.
    WBAuthorizeResponse refused;
    refused.statusCode = -1;
    refused.accessToken = QStringLiteral("ignored");
    weibo->didReceiveWeiboResponse(refused);
    EXPECT_EQ(posts.seen.last(), kWeiboLoginFailed);
    EXPECT_TRUE(weibo->token().isEmpty());

    // The type of the answer picks the login or the send notices, and its status picks success or
    // failure; a status of 1 counts as failed.
    WBSendMessageToWeiboResponse share;
    share.statusCode = 1;
    weibo->didReceiveWeiboResponse(share);
    EXPECT_EQ(posts.seen.last(), kWeiboSendFailed);
}

} // namespace
