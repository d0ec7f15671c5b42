// The screenshot program (familyclient-screenshots): "--screenshots DIR" renders every scene to PNG files in DIR
// (scripts/screenshots), "--check-scenes [WxH]" checks every scene as shown in a window of that size and prints one
// line a fault (the scene check tests). It starts as the application does, up to its window, and is built beside
// it; the shipped program holds none of the renderers.
#include "OLAppMain.h"
#include "OLScreenshots.h"

#include <QApplication>
#include <QTextStream>

// The browser engine deletes some of its own objects with a size other than the one it allocated them with (seen
// when a page goes, inside libQt6WebEngineCore); that report is the library's, so a sanitizer build of this program,
// which shows web pages, does not check it. Other reports stand.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }

int main(int argc, char** argv)
{
    OLPrepareWebPages();
    QApplication app(argc, argv);
    UIApplication::closeWindowsOnTerminationSignals();
    QApplication::setApplicationName(QStringLiteral("托维玛"));
    OLSetUpApplicationLook();
    const QStringList args = QApplication::arguments();
    QTextStream out(stdout);
    if (const int check = int(args.indexOf(QStringLiteral("--check-scenes"))); check > 0) {
        const QStringList size = args.value(check + 1).split(QLatin1Char('x'));
        const int n = OLCheckScenes(size.size() == 2 ? CGSize(size[0].toDouble(), size[1].toDouble()) : CGSize(), out);
        out << n << " scenes checked\n";
        return n > 0 ? 0 : 1;
    }
    if (const int shots = int(args.indexOf(QStringLiteral("--screenshots"))); shots > 0) {
        const QString folder = shots + 1 < args.size() ? args[shots + 1] : QStringLiteral("screenshots");
        const int n = OLRenderScreenshots(folder);
        out << n << " screenshots in " << folder << "\n";
        return n > 0 ? 0 : 1;
    }
    QTextStream(stderr) << "usage: familyclient-screenshots --screenshots DIR | --check-scenes [WxH]\n";
    return 2;
}
