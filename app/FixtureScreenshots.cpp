/*
 * Joins a fixture name onto the folder fixed at compile time.
 */
#include "FixtureScreenshots.h"

QString OLScreenshotFixturePath(const QString& name) { return QStringLiteral(OL_DEVSERVER_FIXTURE_DIR "/") + name; }
