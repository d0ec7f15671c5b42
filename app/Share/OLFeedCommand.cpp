/*
 * Turns a JSON command into an action of the app in two steps. resolve() parses the text and
 * yields a web page, a navigation method or an empty result, without side effects on the screen.
 * run() then carries the result out on the delegate and reports whether something was started.
 */
#include "Share/OLFeedCommand.h"

#include "Utils/OLJsonParser.h"

#include <QUrl>
#include <climits>

// Only the methods listed here can be reached by name from a command. The names include the
// trailing colon and must match exactly, case included. The table is built on the first call and
// shared afterwards.
const QList<OLFeedCommand::Named>& OLFeedCommand::namedActions()
{
    static const QList<Named> table = {
        {"showAccountInfo:", &OrvaleUIDelegate::showAccountInfo},
        {"showFamilyPage:", &OrvaleUIDelegate::showFamilyPage},
        {"showAnonymPage:", &OrvaleUIDelegate::showAnonymPage},
        {"showBabyshowPage:", &OrvaleUIDelegate::showBabyshowPage},
        {"showMessageBox:", &OrvaleUIDelegate::showMessageBox},
        {"showGroupMine:", &OrvaleUIDelegate::showGroupMine},
        {"showFamilySharePage:", &OrvaleUIDelegate::showFamilySharePage},
        {"showHotMomPage:", &OrvaleUIDelegate::showHotMomPage},
        {"showChildrenPresentation:", &OrvaleUIDelegate::showChildrenPresentation},
        {"showBabaAcitvityViewController:", &OrvaleUIDelegate::showBabaAcitvityViewController},
        {"showBabyInvite:", &OrvaleUIDelegate::showBabyInvite},
        {"doCanvass:", &OrvaleUIDelegate::doCanvass},
        {"showMemberPoints:", &OrvaleUIDelegate::showMemberPoints},
        {"showEarnCreditViewController:", &OrvaleUIDelegate::showEarnCreditViewController},
        {"showDiscover:", &OrvaleUIDelegate::showDiscover},
        {"showContactList:", &OrvaleUIDelegate::showContactList},
        {"showContactSelectList:", &OrvaleUIDelegate::showContactSelectList},
        {"showMayKnownRelatives:", &OrvaleUIDelegate::showMayKnownRelatives},
        {"showAddRelatives:", &OrvaleUIDelegate::showAddRelatives},
        {"showAddRelativesBindTV:", &OrvaleUIDelegate::showAddRelativesBindTV},
        {"showBindTVType:", &OrvaleUIDelegate::showBindTVType},
        {"showQuestionList:", &OrvaleUIDelegate::showQuestionList},
        {"showPrivacyView:", &OrvaleUIDelegate::showPrivacyView},
    };
    return table;
}

OLFeedCommand::Operation OLFeedCommand::operationNamed(const QString& name)
{
    for (const Named& n : namedActions())
        if (name == QLatin1String(n.name))
            return n.operation;
    // Null tells resolve() that the name is unknown, and it then returns an empty result.
    return nullptr;
}

OLFeedCommand::Resolved OLFeedCommand::resolve(const QString& commandJson)
{
    OLJsonParser parser;
    if (!parser.parse(commandJson.toUtf8()))
        return {};
    // Commands of version 2 or above are refused before their action is read.
    const qint64 version = parser.int64Value("version");
    if (version >= 2)
        return {};
    const QString action = parser.stringValue("action");
    // An action with this prefix is settled in this branch and never looked up in the table.
    // "httpfoo" has no scheme and "http:abc" has no host, so both give an empty result.
    if (action.startsWith(QLatin1String("http"))) {
        const QUrl url(action, QUrl::StrictMode);
        const QString scheme = url.scheme().toLower();
        if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty())
            return {};
        return {WebPage, action, parser.stringValue("title"), nullptr};
    }
    if (Operation op = operationNamed(action))
        return {Navigation, {}, {}, op};
    return {};
}

bool OLFeedCommand::run(const Resolved& command, OrvaleUIDelegate* nav, UIViewController* caller)
{
    if (!nav)
        return false;
    switch (command.kind) {
    case WebPage:
        nav->showWebView(caller, command.url, command.title);
        return true;
    // resolve() picks this kind only after a successful lookup, so the method pointer is not null.
    // A Resolved built elsewhere must keep to that.
    case Navigation:
        (nav->*command.operation)(caller);
        return true;
    case Nothing:
        break;
    }
    return false;
}
