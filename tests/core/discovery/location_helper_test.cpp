// The location helper over scripted platform services: one fix and one geocoding per request, the first place
// kept for good, the event on every place found, a request replaced while locating answered with no place, and
// failures answered with no place and no event.
#include "Helper/OLLocaitonHelper.h"
#include "ol_test_wait.h"

#include <QTimer>
#include <gtest/gtest.h>

namespace {

// What the scripted platform did, and the places its geocoder answers with in turn.
struct Script {
    int starts = 0, stops = 0, authorisations = 0;
    double accuracy = 0, distanceFilter = 0;
    QList<QList<OLPlacemark>> answers; // one per geocoding; an empty list: no place
    OLLocationManager* manager = nullptr;
};

class ScriptedManager : public OLLocationManager {
public:
    explicit ScriptedManager(Script& s) : m_s(s) { s.manager = this; }
    bool respondsToRequestAlwaysAuthorization() const override { return true; }
    void requestWhenInUseAuthorization() override { ++m_s.authorisations; }
    void setDesiredAccuracy(double m) override { m_s.accuracy = m; }
    void setDistanceFilter(double m) override { m_s.distanceFilter = m; }
    void startUpdatingLocation() override { ++m_s.starts; }
    void stopUpdatingLocation() override { ++m_s.stops; }
    void fix() { delegate()->locationManagerDidUpdateToLocation(this, {31.2, 121.5, 10}, {}); }
    void fail() { delegate()->locationManagerDidFailWithError(this, OLMakeError(1000, QString(), QStringLiteral("denied"))); }

private:
    Script& m_s;
};

class ScriptedGeocoder : public OLGeocoder {
public:
    explicit ScriptedGeocoder(Script& s) : m_s(s) {}
    void reverseGeocodeLocation(const OLLocation&, Completion completion) override
    {
        const QList<OLPlacemark> answer = m_s.answers.isEmpty() ? QList<OLPlacemark>() : m_s.answers.takeFirst();
        QTimer::singleShot(0, [completion, answer] { completion(answer, OLError()); });
    }

private:
    Script& m_s;
};

OLLocationServices scripted(Script& s)
{
    OLLocationServices services;
    services.makeLocationManager = [&s] { return std::make_unique<ScriptedManager>(s); };
    services.makeGeocoder = [&s] { return std::make_unique<ScriptedGeocoder>(s); };
    return services;
}

OLPlacemark place(const char* area, const char* locality)
{
    return {QStringLiteral("中国"), QString::fromUtf8(area), QString::fromUtf8(locality), QString()};
}

struct Answer {
    bool called = false;
    std::optional<OLPlacemark> placemark;
};

OLLocaitonHelper::Completion into(Answer& a)
{
    return [&a](const std::optional<OLPlacemark>& p) {
        EXPECT_FALSE(a.called) << "a block is answered once";
        a.called = true;
        a.placemark = p;
    };
}

ScriptedManager* managerOf(Script& s) { return static_cast<ScriptedManager*>(s.manager); }

TEST(LocationHelper, FirstPlaceIsKeptAndEveryPlacePostsTheEvent)
{
    Script s;
    s.answers = {{place("上海市", "上海市")}, {place("广东省", "广州市")}};
    OLLocaitonHelper helper(scripted(s));
    EXPECT_EQ(s.accuracy, OLLocationManager::kAccuracyBest);
    EXPECT_EQ(s.distanceFilter, 5.0);
    // Before any place, every text is empty, not null.
    for (const QString& t : {helper.getCountry(), helper.getProvince(), helper.getCity(true), helper.getCity(false)}) {
        EXPECT_FALSE(t.isNull());
        EXPECT_TRUE(t.isEmpty());
    }
    int events = 0;
    QObject owner;
    helper.eventLocationGeoUpdate().attachBlock([&events](const OLNotification&) { ++events; }, &owner);

    Answer first;
    helper.asyncGetGeolocation(into(first));
    EXPECT_EQ(s.starts, 1);
    EXPECT_EQ(s.authorisations, 1);
    managerOf(s)->fix();
    EXPECT_EQ(s.stops, 1);
    managerOf(s)->fix(); // a report after the block was taken starts nothing
    ASSERT_TRUE(oltest::waitUntil([&] { return first.called && events == 1; }));
    EXPECT_EQ(first.placemark->administrativeArea, QStringLiteral("上海市"));

    Answer second;
    helper.asyncGetGeolocation(into(second));
    managerOf(s)->fix();
    ASSERT_TRUE(oltest::waitUntil([&] { return second.called && events == 2; }));
    EXPECT_EQ(second.placemark->locality, QStringLiteral("广州市")) << "each block gets its own place";
    EXPECT_EQ(helper.locationPlacemark()->administrativeArea, QStringLiteral("上海市")) << "the first place stays";

    struct Case {
        OLPlacemark kept;
        const char* cityYes;
        const char* cityNo;
    };
    const Case cases[] = {
        {place("上海市", "浦东新区"), "上海市", "浦东新区"},
        {place("重庆市", "渝中区"), "重庆市", "渝中区"},
        {place("广东省", "广州市"), "广州市", "广州市"},
    };
    for (const Case& c : cases) {
        Script t;
        t.answers = {{c.kept}};
        OLLocaitonHelper h(scripted(t));
        Answer a;
        h.asyncGetGeolocation(into(a));
        managerOf(t)->fix();
        ASSERT_TRUE(oltest::waitUntil([&] { return a.called; }));
        EXPECT_EQ(h.getCity(true), QString::fromUtf8(c.cityYes));
        EXPECT_EQ(h.getCity(false), QString::fromUtf8(c.cityNo));
        EXPECT_EQ(h.getProvince(), c.kept.administrativeArea);
    }
}

TEST(LocationHelper, ReplacedFailedAndEmptyRequestsAnswerNoPlace)
{
    Script s;
    s.answers = {{}, {place("上海市", "上海市")}};
    OLLocaitonHelper helper(scripted(s));
    int events = 0;
    QObject owner;
    helper.eventLocationGeoUpdate().attachBlock([&events](const OLNotification&) { ++events; }, &owner);

    // Two requests before a fix: the first is answered with no place at once, the second gets the fix.
    Answer replaced, replacing;
    helper.asyncGetGeolocation(into(replaced));
    helper.asyncGetGeolocation(into(replacing));
    EXPECT_TRUE(replaced.called);
    EXPECT_FALSE(replaced.placemark);
    EXPECT_FALSE(replacing.called);

    // The geocoder finds nothing: no place, no event, nothing kept.
    managerOf(s)->fix();
    ASSERT_TRUE(oltest::waitUntil([&] { return replacing.called; }));
    EXPECT_FALSE(replacing.placemark);

    // A location failure (a refused permission) answers the pending block with no place and stops updates.
    Answer refused;
    helper.asyncGetGeolocation(into(refused));
    const int stops = s.stops;
    managerOf(s)->fail();
    EXPECT_TRUE(refused.called);
    EXPECT_FALSE(refused.placemark);
    EXPECT_EQ(s.stops, stops + 1);
    EXPECT_EQ(events, 0);
    EXPECT_FALSE(helper.locationPlacemark());

    // Without platform services every request is answered with no place.
    OLLocaitonHelper bare(OLLocationServices{});
    Answer none;
    bare.asyncGetGeolocation(into(none));
    EXPECT_TRUE(none.called);
    EXPECT_FALSE(none.placemark);
}

} // namespace
