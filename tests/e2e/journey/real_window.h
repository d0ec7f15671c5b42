#pragma once
// One application process in a real window: its own virtual X display (Xvfb), the application on it, and a
// person's hands through the window system (xdotool moves the pointer, clicks, holds and types there, so events
// arrive as a person's would) and eyes (ImageMagick's `import` takes the screen's picture; the application's
// window probe, OL_WINDOW_PROBE, says which views are where and what they show).
//
//   oltest::RealWindow a("a", artefacts);
//   ASSERT_TRUE(a.start(env));
//   Views shown = a.waitFor("the login button", [](const View& v) { return v.text == "登录"; });
//   a.tap(shown.front());
//   a.picture("01-login");
#include "child_process.h"
#include "clone_paths.h"
#include "ol_test_wait.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QRect>
#include <QRegularExpression>
#include <QString>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace oltest {

// A view of a shown window as the probe tells it (screen coordinates).
struct View {
    QString cls, name, accessible, text, placeholder, picture;
    QRect frame;
    bool touchable = false;
    bool enabled = true;
    QPoint centre() const { return frame.center(); }
};
using Views = std::vector<View>;
using ViewTest = std::function<bool(const View&)>;

inline ViewTest withText(const QString& text) { return [text](const View& v) { return v.text == text; }; }
inline ViewTest button(const QString& title)
{
    return [title](const View& v) { return v.cls == "UIButton" && v.text == title; };
}
inline ViewTest named(const QString& name) { return [name](const View& v) { return v.name == name; }; }
inline ViewTest withPlaceholder(const QString& p) { return [p](const View& v) { return v.placeholder == p; }; }
inline ViewTest accessible(const QString& name) { return [name](const View& v) { return v.accessible == name; }; }
inline ViewTest containing(const QString& part) { return [part](const View& v) { return v.text.contains(part); }; }

class RealWindow {
public:
    RealWindow(std::string name, std::string folder) : name_(std::move(name)), folder_(std::move(folder)) {}
    RealWindow(const RealWindow&) = delete;
    RealWindow& operator=(const RealWindow&) = delete;
    ~RealWindow() { stop(); }

    const std::string& name() const { return name_; }
    ChildLog log() const { return ChildLog({path("app.err"), path("app.out")}); }

    // A display of its own (the first start), then the application on it with ENV (its data root, its server):
    // true once its window probe answers.
    bool start(std::map<std::string, std::string> env)
    {
        if (display_.empty() && !startDisplay())
            return false;
        ++launches_;
        socket_ = path("probe-" + std::to_string(launches_));
        env["DISPLAY"] = display_;
        env["QT_QPA_PLATFORM"] = "xcb";
        env["OL_WINDOW_PROBE"] = socket_;
        app_ = std::make_unique<ChildProcess>(oltest::familyclientProgram(), std::vector<std::string>{}, path("app.out"), path("app.err"), env);
        return waitUntil([&] { return app_->exited() || !windows().isEmpty(); }, 60000) && !app_->exited();
    }
    // Ends the application as the desktop's close does (a termination signal); answers its exit status.
    int stop()
    {
        probe_.reset();
        if (!app_)
            return 0;
        // The engine's and the sanitizer's work at exit takes a while on a loaded machine.
        if (!app_->exited()) {
            ::kill(app_->pid(), SIGTERM);
            waitUntil([&] { return app_->exited(); }, 60000);
        }
        app_->stop(); // SIGKILL if it still runs
        const int code = app_->exitCode();
        app_.reset();
        return code;
    }
    bool running() { return app_ && !app_->exited(); }

    // The shown windows, as the probe answers (empty when it does not).
    QJsonArray windows()
    {
        if (!probe_ || probe_->state() != QLocalSocket::ConnectedState) {
            probe_ = std::make_unique<QLocalSocket>();
            probe_->connectToServer(QString::fromStdString(socket_));
            if (!probe_->waitForConnected(2000))
                return {};
        }
        probe_->write("views\n");
        probe_->flush();
        while (!probe_->canReadLine())
            if (!probe_->waitForReadyRead(10000))
                return {};
        return QJsonDocument::fromJson(probe_->readLine()).object().value("windows").toArray();
    }
    // The views of every shown window, the topmost window's last.
    Views views()
    {
        Views out;
        for (const QJsonValue& w : windows())
            for (const QJsonValue& value : w.toObject().value("views").toArray()) {
                const QJsonObject o = value.toObject();
                out.push_back({o.value("class").toString(), o.value("name").toString(), o.value("accessible").toString(),
                               o.value("text").toString(),
                               o.value("placeholder").toString(), o.value("picture").toString(),
                               QRect(o.value("x").toInt(), o.value("y").toInt(), o.value("w").toInt(), o.value("h").toInt()),
                               o.value("touchable").toBool(), o.value("enabled").toBool(true)});
            }
        return out;
    }
    Views find(const ViewTest& test)
    {
        Views out;
        for (const View& v : views())
            if (test(v))
                out.push_back(v);
        return out;
    }
    // The views that pass TEST once there is one (a person waits for it to show); none after TIMEOUTMS, and the
    // failure names WHAT in the report.
    Views waitFor(const std::string& what, const ViewTest& test, int timeoutMs = 30000)
    {
        Views found;
        waitUntil([&] { return !(found = find(test)).empty() || !running(); }, timeoutMs);
        if (found.empty())
            failures_ += name_ + ": no " + what + " within " + std::to_string(timeoutMs / 1000) + " s\n";
        return found;
    }
    // The one touchable view that passes TEST, waited for; its click point (null when none).
    // A person aims at a control that has come to rest: it must be at the same place for a fifth of a second (a
    // screen sliding in moves its controls under the pointer).
    std::optional<View> touchable(const std::string& what, const ViewTest& test, int timeoutMs = 30000)
    {
        std::optional<View> still;
        QRect seen;
        QElapsedTimer since;
        waitUntil([&] {
            if (!running())
                return true;
            const Views found = find([&](const View& v) { return v.touchable && v.enabled && test(v); });
            if (found.empty()) {
                seen = QRect();
                return false;
            }
            if (found.back().frame != seen) {
                seen = found.back().frame;
                since.start();
                return false;
            }
            if (since.elapsed() < 200)
                return false;
            still = found.back();
            return true;
        }, timeoutMs);
        if (!still)
            failures_ += name_ + ": no " + what + " to touch within " + std::to_string(timeoutMs / 1000) + " s\n";
        return still;
    }

    // A person's hands: a click at the view's centre, a press held for MS milliseconds, typing, a key.
    bool tap(const std::string& what, const ViewTest& test, int timeoutMs = 30000)
    {
        const auto v = touchable(what, test, timeoutMs);
        return v && xdotool({"mousemove", "--sync", std::to_string(v->centre().x()), std::to_string(v->centre().y()), "click", "1"});
    }
    bool hold(const std::string& what, const ViewTest& test, int ms)
    {
        const auto v = touchable(what, test);
        const std::string seconds = std::to_string(ms / 1000) + "." + std::to_string(ms % 1000 / 100);
        return v && xdotool({"mousemove", "--sync", std::to_string(v->centre().x()), std::to_string(v->centre().y()),
                             "mousedown", "1", "sleep", seconds, "mouseup", "1"});
    }
    bool clickAt(QPoint p) { return xdotool({"mousemove", "--sync", std::to_string(p.x()), std::to_string(p.y()), "click", "1"}); }
    // Typing. A character the keyboard's map lacks (Chinese) is typed by mapping a spare key to it for a moment,
    // and an application that reads the key only after the map is put back (a loaded machine) misses it; such
    // characters go one at a time, each once a text field shows what came before, and a missed one is typed again
    // (as a person retypes a key that did not take).
    bool type(const QString& text)
    {
        const auto onKeyboard = [](QChar c) { return c.unicode() < 0x80; };
        if (std::all_of(text.begin(), text.end(), onKeyboard))
            return xdotool({"type", "--delay", "60", text.toStdString()});
        const auto field = [](const View& v) {
            return v.cls.contains(QLatin1String("TextField")) || v.cls.contains(QLatin1String("TextView")) || v.cls == "QLineEdit";
        };
        QString typed;
        for (qsizetype i = 0; i < text.size();) {
            qsizetype end = i + 1;
            while (onKeyboard(text[i]) && end < text.size() && onKeyboard(text[end]))
                ++end;
            const QString part = text.mid(i, end - i);
            const auto shown = [&] { return !find([&](const View& v) { return field(v) && v.text.endsWith(typed + part); }).empty(); };
            bool took = false;
            for (int attempt = 0; attempt < 3 && !took; ++attempt)
                took = xdotool({"type", "--delay", "200", part.toStdString()}) && waitUntil(shown, 5000);
            if (!took) {
                failures_ += name_ + ": typing \"" + text.toStdString() + "\" stopped at \"" + typed.toStdString() + "\"\n";
                return false;
            }
            typed += part;
            i = end;
        }
        return true;
    }
    bool key(const std::string& keys) { return xdotool({"key", keys}); }

    // The screen's picture as FOLDER/NAME.png.
    bool picture(const std::string& step) { return run(OL_IMPORT, {"-display", display_, "-window", "root", picturePath(step)}); }
    std::string picturePath(const std::string& step) const { return folder_ + "/" + name_ + "-" + step + ".png"; }

    // What went wrong while waiting, for the test's report.
    const std::string& failures() const { return failures_; }

private:
    std::string path(const std::string& file) const { return folder_ + "/" + name_ + "-" + file; }

    bool startDisplay()
    {
        // Xvfb picks a free display number and writes it on the descriptor given (here its standard output).
        display_.clear();
        xvfb_ = std::make_unique<ChildProcess>(OL_XVFB, std::vector<std::string>{"-displayfd", "1", "-screen", "0", "720x720x24", "-nolisten", "tcp"},
                                               path("xvfb.out"), path("xvfb.err"));
        waitUntil([&] {
            const auto m = QRegularExpression("^(\\d+)\\s").match(QString::fromStdString(readTextFile(path("xvfb.out"))));
            if (m.hasMatch())
                display_ = ":" + m.captured(1).toStdString();
            return !display_.empty() || xvfb_->exited();
        }, 30000);
        return !display_.empty();
    }
    bool run(const std::string& program, const std::vector<std::string>& args)
    {
        ChildProcess p(program, args, path("tool.out"), path("tool.err"), {{"DISPLAY", display_}});
        if (!waitUntil([&] { return p.exited(); }, 30000))
            return false;
        if (p.exitCode() != 0)
            failures_ += name_ + ": " + program + " failed: " + readTextFile(path("tool.err")) + "\n";
        return p.exitCode() == 0;
    }
    bool xdotool(const std::vector<std::string>& args) { return run(OL_XDOTOOL, args); }

    std::string name_, folder_, display_, socket_, failures_;
    int launches_ = 0;
    std::unique_ptr<ChildProcess> xvfb_, app_;
    std::unique_ptr<QLocalSocket> probe_;
};

} // namespace oltest
