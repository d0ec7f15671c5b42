// A family's journey in two real windows: the application's own program twice (A and B), each on a virtual X
// display of its own with its own data root, against one devserver. Everything goes the way a person's hands go:
// clicks, holds and typing through the window system at the point where the window probe says a control is shown
// and reachable (a control outside the window or under another view cannot be clicked). What each step shows is
// read from the other window, and a picture of both screens is kept for every step (build/<preset>/journey-pictures).
//
// A registers a new account with an SMS code; then A signs in as the demo user and B as the demo user's "妈妈".
// Each opens the chat with the other from the relatives page ("聊天", the relative, "发消息"); they exchange
// texts, A sends an emoticon from the emoticon keyboard, B a picture through the picture dialog and a two-second
// voice message held on "按住 说话" (its microphone is a clip, OL_MICROPHONE); then A starts a video call from
// the relative's account page (both cameras are the synthetic picture), B answers, the call runs a minute with
// both pictures and A hangs up.
#include "real_window.h"
#include "clone_paths.h"
#include "sip_devserver.h"

#include <QDir>
#include <QRegularExpression>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>

namespace {

using oltest::accessible;
using oltest::button;
using oltest::containing;
using oltest::named;
using oltest::RealWindow;
using oltest::View;
using oltest::withPlaceholder;
using oltest::withText;

constexpr const char* kSalt = "journey salt";
const QString kMotherPassword = QStringLiteral("mama-secret");

// The client's environment against SERVER with its data in ROOT: every address it would take from
// resources/AppInfo.json is the server's (as scripts/run sets them).
std::map<std::string, std::string> clientEnvironment(oltest::SipDevServer& server, const std::string& root, const std::string& clip)
{
    const std::string http = "http://127.0.0.1:" + std::to_string(server.httpPort());
    return {{"OL_DATA_ROOT", root},
            {"OL_CONFIG_ADDRESS", http + "/config"},
            {"OL_APPINFO_gslbServer", "127.0.0.1:" + std::to_string(server.discoveryPort())},
            {"OL_APPINFO_storeLookupAddress", http + "/lookup"},
            {"OL_APPINFO_serviceTermsAddress", http + "/legal.html"},
            {"OL_APPINFO_giftApiBaseAddress", http},
            {"OL_APPINFO_signInCodePrefix", http},
            {"OL_APPINFO_geocoderAddress", http + "/api/geocode"},
            {"OL_APPINFO_locationNmeaFile", oltest::sourcePath("resources/location/shanghai.nmea")},
            {"OL_CAMERA", "synthetic"},
            {"OL_MICROPHONE", "file:" + clip}};
}

// Two seconds and more of a hummed tone at 8 kHz (raw 16-bit samples), what B's microphone hears.
std::string writeClip(const std::string& folder)
{
    const std::string path = folder + "/hum.pcm";
    std::ofstream out(path, std::ios::binary);
    for (int i = 0; i < 8000 * 3; ++i) {
        const auto s = int16_t(std::lround(8000 * std::sin(2 * M_PI * 440 * i / 8000.0) * (0.6 + 0.4 * std::sin(2 * M_PI * i / 8000.0))));
        out.put(char(s & 0xff)).put(char((s >> 8) & 0xff));
    }
    return path;
}

// The picture B sends: a drawn landscape.
std::string writePicture(const std::string& folder)
{
    QImage picture(320, 240, QImage::Format_RGB32);
    picture.fill(QColor(120, 190, 240));
    QPainter p(&picture);
    p.setBrush(QColor(250, 200, 60));
    p.drawEllipse(QPoint(240, 70), 36, 36);
    p.setBrush(QColor(70, 150, 80));
    p.drawRect(0, 170, 320, 70);
    p.end();
    const std::string path = folder + "/garden.png";
    picture.save(QString::fromStdString(path));
    return path;
}

// The share of pixels of the picture FILE inside RECT (screen coordinates) that differ from the rectangle's
// first pixel: a video picture drawn there is far from uniform.
double variedShare(const std::string& file, const QRect& rect)
{
    const QImage shot(QString::fromStdString(file));
    const QRect r = rect & shot.rect();
    if (r.isEmpty())
        return 0;
    const QRgb first = shot.pixel(r.topLeft());
    int varied = 0;
    for (int y = r.top(); y <= r.bottom(); y += 4)
        for (int x = r.left(); x <= r.right(); x += 4)
            varied += shot.pixel(x, y) != first;
    return varied / double(((r.width() + 3) / 4) * ((r.height() + 3) / 4));
}

class Journey : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir(QString::fromStdString(oltest::binaryPath("journey-pictures"))).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(oltest::binaryPath("journey-pictures"))));
        ASSERT_TRUE(work.ok());
        ASSERT_TRUE(server.isReady()) << server.errorLog();
        clip = writeClip(work.path());
    }
    void TearDown() override
    {
        if (HasFailure())
            pictures("at-failure");
        for (RealWindow* w : {&a, &b})
            if (!w->failures().empty() || HasFailure())
                ADD_FAILURE() << w->failures() << "\n--- " << w->name() << "'s log:" << w->log();
    }

    // Opens the chat with the RELATIVE (NAME in the report) from W's home screen, as the relatives page offers it.
    void openChat(RealWindow& w, const std::string& name, const oltest::ViewTest& relative)
    {
        ASSERT_TRUE(w.tap("the relatives tab", button(QStringLiteral("亲友"))));
        ASSERT_TRUE(w.tap("the relatives page's chat", accessible(QStringLiteral("聊天"))));
        ASSERT_TRUE(w.tap("the relative " + name, relative));
        ASSERT_TRUE(w.tap("the account page's message button", button(QStringLiteral("发消息"))));
        ASSERT_FALSE(w.waitFor("the chat's input bar", named(QStringLiteral("Button_more"))).empty());
    }
    // Signs W in with PASSPORT and PASSWORD from the login screen and waits for the home screen.
    void signIn(RealWindow& w, const QString& passport, const QString& password)
    {
        ASSERT_TRUE(w.tap("the first screen's login", button(QStringLiteral("登录"))));
        ASSERT_TRUE(w.tap("the mobile field", withPlaceholder(QStringLiteral("手机号"))));
        ASSERT_TRUE(w.type(passport));
        ASSERT_TRUE(w.tap("the password field", withPlaceholder(QStringLiteral("密码"))));
        ASSERT_TRUE(w.type(password));
        ASSERT_TRUE(w.tap("the login button", button(QStringLiteral("登录"))));
        ASSERT_FALSE(w.waitFor("the home screen", button(QStringLiteral("亲友")), 60000).empty());
    }
    // A picture of both screens for step STEP.
    // The call screen's talk time, when its controls show (empty when they do not).
    static QString talkTime(RealWindow& w)
    {
        static const QRegularExpression time(QStringLiteral("^\\d\\d:\\d\\d$"));
        const oltest::Views shown = w.find([](const View& v) { return v.cls == "UILabel" && time.match(v.text).hasMatch(); });
        return shown.empty() ? QString() : shown.front().text;
    }
    // A video call's controls and time hide after a while; a tap on the picture brings them back.
    static void showCallControls(RealWindow& w)
    {
        if (!talkTime(w).isEmpty())
            return;
        const oltest::Views video = w.find([](const View& v) { return v.cls == "OLVideoView"; });
        if (!video.empty())
            w.clickAt(video.front().frame.topLeft() + QPoint(video.front().frame.width() / 3, video.front().frame.height() / 3));
    }
    // Watches W's call until its talk time reads AT least, looking again (a tap on the picture) whenever the time
    // has hidden; false when the call screen went first or the time never got there.
    static bool watchCallUntil(RealWindow& w, const QString& at)
    {
        QString seen;
        oltest::waitUntil([&] {
            const QString now = talkTime(w);
            if (now.isEmpty())
                showCallControls(w);
            else
                seen = now;
            return seen >= at || w.find([](const View& v) { return v.cls == "OLVideoView"; }).empty();
        }, 120000);
        return seen >= at;
    }
    // Ends W's call with a click on the hang-up button once it has come to rest (at the same place in two looks).
    // The controls hide five seconds after they show, and a loaded machine can take that long between the look
    // that found the button and the click, which then lands on the picture; so the controls are brought back and
    // the button clicked again until the call screen has gone.
    static bool hangUp(RealWindow& w)
    {
        const auto hangUpButton = [](const View& v) { return v.touchable && v.enabled && v.name == QStringLiteral("Hangup"); };
        QRect seen;
        return oltest::waitUntil([&] {
            if (w.find([](const View& v) { return v.cls == "OLVideoView"; }).empty())
                return true;
            showCallControls(w);
            const oltest::Views found = w.find(hangUpButton);
            const QRect at = found.empty() ? QRect() : found.back().frame;
            if (!at.isNull() && at == seen)
                w.clickAt(at.center());
            seen = at;
            return false;
        }, 60000);
    }
    // A picture of both screens for STEP; answers its name (the step's number and STEP).
    std::string pictures(const std::string& step)
    {
        char n[16]; // room for any int, so the name is never cut
        std::snprintf(n, sizeof n, "%02d-", ++steps);
        for (RealWindow* w : {&a, &b}) {
            if (w->running()) {
                EXPECT_TRUE(w->picture(n + step)) << w->name() << ": no picture of " << step;
            }
        }
        return n + step;
    }
    // The video view of W's call screen shows a picture (the other side's camera) in the picture of STEP.
    void expectVideo(RealWindow& w, const std::string& step)
    {
        const oltest::Views video = w.find([](const View& v) { return v.cls == "OLVideoView"; });
        ASSERT_FALSE(video.empty()) << w.name() << ": no video view on the call screen";
        EXPECT_GT(variedShare(w.picturePath(step), video.front().frame), 0.3) << w.name() << ": the video view shows no picture";
    }

    oltest::TempDir work{"ol-journey"};
    oltest::SipDevServer server{kSalt};
    std::string clip;
    RealWindow a{"a", oltest::binaryPath("journey-pictures")}, b{"b", oltest::binaryPath("journey-pictures")};
    int steps = 0;
};

TEST_F(Journey, RegisterSignInChatAndCallInTwoRealWindows)
{
    // ---- A registers a new account.
    ASSERT_TRUE(a.start(clientEnvironment(server, work.path() + "/new", clip))) << a.log();
    pictures("start");
    ASSERT_TRUE(a.tap("the first screen's registration", button(QStringLiteral("注册"))));
    ASSERT_TRUE(a.tap("the mobile number field", withPlaceholder(QStringLiteral("11位手机号码"))));
    const std::string mobile = "1390" + std::to_string(1000000 + ::getpid() % 9000000);
    ASSERT_TRUE(a.type(QString::fromStdString(mobile)));
    pictures("register-mobile");
    ASSERT_TRUE(a.tap("the next step", button(QStringLiteral("下一步"))));
    ASSERT_TRUE(a.tap("the code's notice", button(QStringLiteral("确定"))));
    ASSERT_TRUE(a.tap("the code field", withPlaceholder(QStringLiteral("4位验证码"))));
    std::string code;
    ASSERT_TRUE(oltest::waitUntil([&] { return !(code = server.smsCode(mobile)).empty(); }, 30000));
    ASSERT_TRUE(a.type(QString::fromStdString(code)));
    pictures("register-code");
    ASSERT_TRUE(a.tap("the next step", button(QStringLiteral("下一步"))));
    ASSERT_TRUE(a.tap("the password field", withPlaceholder(QStringLiteral("密码"))));
    ASSERT_TRUE(a.type(QStringLiteral("garden-2024")));
    ASSERT_TRUE(a.tap("the name field", withPlaceholder(QStringLiteral("您的名字"))));
    ASSERT_TRUE(a.type(QStringLiteral("小明")));
    pictures("register-password");
    ASSERT_TRUE(a.tap("the finish button", button(QStringLiteral("完成"))));
    ASSERT_FALSE(a.waitFor("the home screen", button(QStringLiteral("亲友")), 60000).empty());
    pictures("registered");
    EXPECT_EQ(a.stop(), 0) << a.log();

    // ---- A signs in as the demo user, B as the demo user's "妈妈", each with a data root of its own.
    const nlohmann::json demo = server.post("/test/fixtures/demo", nlohmann::json::object());
    ASSERT_TRUE(demo.is_object() && demo.contains("people")) << demo.dump();
    const std::string mother = demo["people"].value("mother", "");
    const nlohmann::json pw = server.post("/test/account/password", {{"userId", mother}, {"password", kMotherPassword.toStdString()}});
    const QString motherPassport = QString::fromStdString(pw.value("passport", ""));
    ASSERT_FALSE(motherPassport.isEmpty()) << pw.dump();
    ASSERT_TRUE(a.start(clientEnvironment(server, work.path() + "/a", clip))) << a.log();
    ASSERT_TRUE(b.start(clientEnvironment(server, work.path() + "/b", clip))) << b.log();
    signIn(a, QString::fromStdString(demo.value("passport", "")), QString::fromStdString(demo.value("password", "")));
    signIn(b, motherPassport, kMotherPassword);
    ASSERT_FALSE(HasFatalFailure());
    pictures("signed-in");

    // ---- Each opens the chat with the other: the relatives page's "聊天", the relative, "发消息".
    openChat(a, "妈妈", withText(QStringLiteral("妈妈")));
    // B's list names the demo user by the relation or by the name.
    openChat(b, "the demo user", [](const View& v) { return v.text == QStringLiteral("女儿") || v.text == QStringLiteral("林晓梅"); });
    ASSERT_FALSE(HasFatalFailure());
    pictures("chats-open");

    // ---- A: a text, typed and sent with Return.
    const QString text = QStringLiteral("good morning mum");
    ASSERT_TRUE(a.tap("the chat's text input", [](const View& v) { return v.cls == "UITextView"; }));
    ASSERT_TRUE(a.type(text));
    ASSERT_TRUE(a.key("Return"));
    EXPECT_FALSE(b.waitFor("A's text in the chat", containing(text)).empty());
    const QString reply = QStringLiteral("早上好，女儿");
    ASSERT_TRUE(b.tap("the chat's text input", [](const View& v) { return v.cls == "UITextView"; }));
    ASSERT_TRUE(b.type(reply));
    ASSERT_TRUE(b.key("Return"));
    EXPECT_FALSE(a.waitFor("B's answer in the chat", containing(reply)).empty());
    pictures("text");

    // ---- A: an emoticon from the emoticon keyboard, sent with its "发送".
    ASSERT_TRUE(a.tap("the emoticon button", named(QStringLiteral("Button_emotion"))));
    ASSERT_TRUE(a.tap("the emoticon 微笑", accessible(QStringLiteral(":/微笑"))));
    pictures("emoticon-picked");
    ASSERT_TRUE(a.tap("the emoticon keyboard's send", button(QStringLiteral("发送"))));
    EXPECT_FALSE(b.waitFor("A's emoticon drawn in the chat", withText(QStringLiteral("[emo_smile]"))).empty());
    pictures("emoticon");

    // ---- B: a picture through the picture dialog.
    const std::string picture = writePicture(work.path());
    ASSERT_TRUE(b.tap("the more button", named(QStringLiteral("Button_more"))));
    ASSERT_TRUE(b.tap("the picture button", named(QStringLiteral("Button_picture"))));
    ASSERT_TRUE(b.tap("the dialog's file name", named(QStringLiteral("fileNameEdit"))));
    ASSERT_TRUE(b.key("ctrl+a"));
    ASSERT_TRUE(b.type(QString::fromStdString(picture)));
    pictures("picture-dialog");
    ASSERT_TRUE(b.key("Return"));
    const auto pictureRows = [](const View& v) { return v.cls == "UIImageView" && v.picture == "320x240"; };
    EXPECT_FALSE(a.waitFor("B's picture in the chat", pictureRows, 60000).empty());
    pictures("picture");

    // ---- B: a voice message held for two seconds on "按住 说话".
    ASSERT_TRUE(b.tap("the voice button", named(QStringLiteral("Button_record"))));
    ASSERT_TRUE(b.hold("the hold-to-talk button", withText(QStringLiteral("按住 说话")), 2500));
    EXPECT_FALSE(a.waitFor("B's voice message in the chat", withText(QStringLiteral("2\"")), 60000).empty());
    pictures("voice");

    // ---- A calls B with video; B answers; the call runs a minute with both pictures; A hangs up.
    ASSERT_TRUE(a.tap("the chat's way back to the account page", button(QStringLiteral("‹ 详细资料"))));
    ASSERT_TRUE(a.tap("the account page's menu", accessible(QStringLiteral("更多"))));
    ASSERT_TRUE(a.tap("the menu's video call", button(QStringLiteral("视频通话"))));
    ASSERT_TRUE(b.tap("the answer button", button(QStringLiteral("接听")), 60000));
    for (RealWindow* w : {&a, &b})
        EXPECT_TRUE(watchCallUntil(*w, QStringLiteral("00:05"))) << w->name() << ": the call did not connect";
    const std::string connected = pictures("call-connected");
    expectVideo(a, connected);
    expectVideo(b, connected);
    for (RealWindow* w : {&a, &b})
        EXPECT_TRUE(watchCallUntil(*w, QStringLiteral("01:00"))) << w->name() << ": the call did not last a minute";
    const std::string minute = pictures("call-minute");
    expectVideo(a, minute);
    expectVideo(b, minute);
    ASSERT_TRUE(hangUp(a)) << "A's call screen stayed";
    EXPECT_FALSE(a.waitFor("the account page again", button(QStringLiteral("发消息")), 30000).empty());
    EXPECT_FALSE(b.waitFor("the chat again", named(QStringLiteral("Button_more")), 30000).empty());
    pictures("call-ended");
    // Both clients live on after the call (a sanitiser's report or a crash ends one: its log says where).
    EXPECT_TRUE(a.running()) << "A ended by itself after the call:\n" << a.log();
    EXPECT_TRUE(b.running()) << "B ended by itself after the call:\n" << b.log();

    EXPECT_EQ(a.stop(), 0) << a.log();
    EXPECT_EQ(b.stop(), 0) << b.log();
}

} // namespace
