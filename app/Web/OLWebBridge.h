#pragma once
// What the in-app web page reads and writes outside itself, free of screens so that it can be checked alone:
//
// - The page's address: "platform=IOS" is added to every address; the login token only to an address of the
//   service (https, and a host of the service's own addresses), never to a user's link or a plain-http page.
//   The query is rebuilt with QUrlQuery, so a "#fragment" stays at the end.
// - The script bridge: a page calls the application by navigating to "function:NAME" (no arguments) or
//   "function:NAME:ARGS", where the name runs up to and including its first ":" and ARGS is split at "|||" as
//   the address text carries it, percent-escaped ("%7C%7C%7C"); the arguments stay escaped as they stand.
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

struct OLWebBridgeCall {
    QString action;        // "InviteBuddy", or "ShareVideo:" with its colon
    QStringList arguments; // only for names ending in ":"
};

// The call an address makes, or nothing for an address that is not a call (not "function:" at its start).
std::optional<OLWebBridgeCall> OLParseWebBridgeCall(const QString& address);

// True for an https address whose host is one of SERVICEHOSTS (compared without case).
bool OLIsServicePage(const QUrl& url, const QStringList& serviceHosts);

// The address a page opens: ADDRESS with "platform=IOS" and, when TOKEN is not null and the address is a
// service page, "token=TOKEN".
QUrl OLWebPageAddress(const QString& address, const QString& token, const QStringList& serviceHosts);

// The hosts of the service: those of the configuration address and of the configuration's "http-server" and
// "https-server" values ("host:port" or a full address).
QStringList OLServiceHosts(const QString& configAddress, const QStringList& serverValues);
