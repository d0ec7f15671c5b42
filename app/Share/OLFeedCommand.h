#pragma once
// The commands the service puts behind a banner or an announcement's button: a JSON object with "version",
// "action" and "title". An action is either a web address (http or https, parsed as a URL with a host), opened
// in the in-app page, or one of the fixed names below, each one navigation operation of the application
// taking the showing screen. The service's text only picks an entry of that table: it never names an operation
// of its own. Anything else (no JSON, version 2 or more, an unknown name, a broken address) does nothing.
#include "OrvaleUIDelegate.h"

#include <QList>
#include <QString>

class OLFeedCommand {
public:
    using Operation = void (OrvaleUIDelegate::*)(UIViewController*);
    struct Named {
        const char* name;
        Operation operation;
    };
    // The 23 names a command may run.
    static const QList<Named>& namedActions();
    static Operation operationNamed(const QString& name);

    enum Kind { Nothing, WebPage, Navigation };
    struct Resolved {
        Kind kind = Nothing;
        QString url;
        QString title;
        Operation operation = nullptr;
    };
    static Resolved resolve(const QString& commandJson);
    // Runs the resolved command on NAV with CALLER; false when it does nothing (or NAV is null).
    static bool run(const Resolved& command, OrvaleUIDelegate* nav, UIViewController* caller);
};
