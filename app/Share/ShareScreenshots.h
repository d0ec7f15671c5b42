#pragma once
// Screenshots of the feed rows: a row gallery (a host screen of the screenshot program only) that stacks the rows a
// feed list shows, page after page at the screen's width: every share kind (text, one picture, a grid, a video
// cover, a contest entry with its rank, a forward of a contest entry, anonymous texts with topics, a taken-down
// share, an announcement, the two forwards, an unknown share), every comment look, the order row and the
// new-comments rows of both feeds, with a picture that failed to load among them. The records are devserver's
// fixture (devserver/fixtures/feed_rows.json: posts, comments, praise, counts and comment notices as the service
// sends them): with a service, as its feed endpoints answer them after /test/fixtures/feed_rows loaded them;
// without one, read from the file by the feeds' own readers.
#include "uikit/UIKit.h"

#include <functional>

// SAVE renders a view to the named PNG; answers how many were written. The window's root changes. The records
// are the fixture file's, read as the service would send them (the pictures our drawings).
int OLRenderShareScreenshots(UIWindow& window, const std::function<bool(UIView*, const QString& name)>& save);
// The same gallery signed in against the service that the fixture hook seeded (its answer in
// OL_SCREENSHOT_FEED_ROWS): the records fetched through the feeds' own requests, their pictures and portraits the
// service's.
int OLRenderServiceFeedRowsScreenshots(UIWindow& window, const std::function<bool(UIView*, const QString& name)>& save);

class QJsonObject;
// The fixture file as it stands (empty when it cannot be read), for other screens' pictures of the same posts.
QJsonObject OLFeedRowsFixture();
