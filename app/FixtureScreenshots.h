#pragma once
// The service's fixture records (devserver/fixtures) that scenes draw from, in this clone's folder. The folder is
// compiled into FixtureScreenshots.cpp alone, so the renderers that read fixtures are the same text in every
// clone and a compiler cache one clone filled serves the next.
#include <QString>

// The path of the fixture file NAME (relative to the fixture folder, e.g. "rewards/rewards.json").
QString OLScreenshotFixturePath(const QString& name);
