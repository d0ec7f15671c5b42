// The first screen's anchor: a bare Qt Widgets window with a label, a field and two buttons (the shape of a login
// screen, with Chinese texts so a CJK font is loaded as the application's first screen loads one), shown and
// painted offscreen once (every widget). It prints when its static initialisation ran and when the window was painted, on the
// monotonic clock, as bench_app's first-screen child does; bench_app starts both in turns.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include <chrono>
#include <cstdio>

namespace {
const auto g_staticInit = std::chrono::steady_clock::now();
long long ns(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}
} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("欢迎回来")));
    layout->addWidget(new QLineEdit(QStringLiteral("请输入手机号")));
    layout->addWidget(new QPushButton(QStringLiteral("登录")));
    layout->addWidget(new QPushButton(QStringLiteral("注册")));
    window.resize(375, 667);
    window.show();
    // Every widget of the window painted once, as its first frame on screen (an offscreen window that has not been
    // through the event loop is not exposed yet, so repaint() alone would paint nothing).
    (void)window.grab();
    std::printf("first-screen static_ns=%lld painted_ns=%lld\n", ns(g_staticInit), ns(std::chrono::steady_clock::now()));
    return 0;
}
