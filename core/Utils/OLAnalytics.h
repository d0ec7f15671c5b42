#pragma once
// The usage-analytics client: page views and events recorded to a local file, one JSON object a line
// ({"time": ms, "kind": "start" | "pageBegin" | "pageEnd" | "event", "name": ...}), in
// OLPersistentHelper::persistentPath()/analytics.log. Thread-safe; nothing is sent anywhere.
#include <QString>

// Starts the client with its application key and channel (settings "analyticsAppKey", "analyticsChannel") and
// the application's version.
void OLAnalyticsStart();
void OLAnalyticsBeginPage(const QString& pageName);
void OLAnalyticsEndPage(const QString& pageName);
void OLAnalyticsEvent(const QString& eventId);

// The file the client writes.
QString OLAnalyticsLogPath();
