#pragma once
// What the shown windows hold, told to a program on this machine that drives the application from outside (an
// end-to-end test in real windows clicks with the window system's own input and asks here where to click and
// what is shown). It listens on a local socket only when the application is started with OL_WINDOW_PROBE naming
// one (the socket is the user's alone); a request is one line, the answer one line of JSON:
//   "views"   -> {"display": "...", "windows": [{"class", "title", "active", "x", "y", "w", "h",
//                 "views": [{"class", "name", "accessible", "text", "placeholder", "x", "y", "w", "h", "touchable", "enabled"}]}]}
// Coordinates are the screen's. A view is listed when it is visible and not scrolled out of sight; "touchable"
// says a click at its centre reaches it (the topmost widget there is the view or lies inside it). "text" is what it
// shows: a label's, button's or input's text, with the names of the pictures drawn in it in brackets; "accessible"
// is its accessible name (what a screen reader says of a control that shows only a picture).
#include <QJsonObject>
#include <QObject>

class QLocalServer;

class UIWindowProbe : public QObject {
    Q_OBJECT
public:
    // Listens on NAME (a path, or a name in the system's socket folder); false when it cannot.
    bool listen(const QString& name);
    // Starts the probe named by OL_WINDOW_PROBE, if the variable is set; it lives as long as the application.
    static void startFromEnvironment();
    // What the shown windows hold now (the answer to "views").
    static QJsonObject describeWindows();

private:
    QLocalServer* m_server = nullptr;
};
