#pragma once
// Names of the events ("ol.event.*") and shared user-info keys. One constant per name; add yours here.

inline constexpr const char* OLEventLoginStatusChanged = "ol.event.loginstatuschanged";
inline constexpr const char* OLEventNetworkStatusChanged = "ol.event.networkstatuschanged";
inline constexpr const char* OLEventConfigGeted = "ol.event.configgeted";
inline constexpr const char* OLEventMessageReceived = "ol.event.messagereceived";
