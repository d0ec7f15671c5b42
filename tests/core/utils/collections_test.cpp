/*
 * Checks helpers that convert JSON and XML, read a resolver file, and run tasks on a serial queue.
 * Expected values are literals, and the resolver file is written to a temporary folder, so the
 * machine's own network settings play no part. Only the queue test involves a second thread; its
 * tasks write to locals of the test body.
 */
#include "Base/OLSerialQueue.h"
#include "Utils/OLCollectionExt.h"
#include "Utils/OLDevice.h"

#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>

namespace {

TEST(CollectionExt, NumbersBecomeDecimalTexts)
{
    // The last number is 2^53 + 1, which a double cannot hold: it would come out as
    // 9007199254740992. The expected text therefore needs the value to stay an integer from
    // parsing to conversion.
    const QJsonArray in = QJsonDocument::fromJson(R"([1, 2.5, "3", true, null, [4], 9007199254740993])").array();
    const QJsonArray out = OLCollectionExt::convertAllNumberTypeToStringType(in);
    ASSERT_EQ(out.size(), 7);
    EXPECT_EQ(out.at(0), QJsonValue(QStringLiteral("1")));
    EXPECT_EQ(out.at(1), QJsonValue(QStringLiteral("2.5")));
    EXPECT_EQ(out.at(2), QJsonValue(QStringLiteral("3")));
    // A bool counts as a number and becomes "1", while null and the nested array keep their kind.
    EXPECT_EQ(out.at(3), QJsonValue(QStringLiteral("1")));
    EXPECT_TRUE(out.at(4).isNull());
    EXPECT_TRUE(out.at(5).isArray());
    EXPECT_EQ(out.at(6), QJsonValue(QStringLiteral("9007199254740993")));
}

TEST(CollectionExt, InnerText)
{
    const struct
    {
        const char* name;
        const char* xml;
        const char* text; // nullptr: not readable
    } cases[] = {
        {"Nested", "<?xml version=\"1.0\"?><a>x<b>y<c>z</c></b>w</a>", "xyzw"},
        {"EntitiesAndCdata", "<a>1 &lt; 2 <![CDATA[<raw>]]></a>", "1 < 2 <raw>"},
        {"EmptyRoot", "<a/>", ""},
        {"Broken", "<a><b></a>", nullptr},
        {"NotXml", "hello", nullptr},
        {"ExternalEntityNotLoaded", "<!DOCTYPE a [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><a>&e;</a>", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString text = OLCollectionExt::innerText(QByteArray(c.xml));
        if (c.text) {
            EXPECT_EQ(text, QString::fromUtf8(c.text));
        } else {
            // A null QString compares equal to an empty one, so only isNull tells unreadable XML
            // from a root without text.
            EXPECT_TRUE(text.isNull()) << text.toStdString();
        }
    }
}

TEST(Device, DnsListFromResolverFile)
{
    QTemporaryDir dir;
    const QString conf = dir.filePath(QStringLiteral("resolv.conf"));
    QFile f(conf);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("# comment\nnameserver 10.0.0.1\nsearch lan\nnameserver   fe80::1\nnameserver bogus\nnameserver 10.0.0.1\n");
    f.close();
    EXPECT_EQ(OLDevice::dnsList(conf), (QStringList{QStringLiteral("10.0.0.1"), QStringLiteral("fe80::1")}));
    EXPECT_TRUE(OLDevice::dnsList(dir.filePath(QStringLiteral("missing"))).isEmpty());
}

TEST(SerialQueue, RunsInOrderOffTheCallerAndDrainsOnDestruction)
{
    // Declared before the queue, because the tasks hold references to these locals and still run
    // during its destruction.
    std::vector<int> order;
    std::atomic<bool> offCaller{true};
    const auto caller = std::this_thread::get_id();
    {
        OLSerialQueue queue(QStringLiteral("labelOfDBOperationQueue"));
        EXPECT_EQ(queue.label(), QStringLiteral("labelOfDBOperationQueue"));
        EXPECT_FALSE(queue.isCurrent());
        for (int i = 0; i < 100; ++i)
            queue.async([&, i] {
                if (std::this_thread::get_id() == caller)
                    offCaller = false;
                order.push_back(i);
            });
        int seen = -1;
        // This task waits behind the 100 queued ones, so it sees 100 entries. The nested sync must
        // run in place, since a queue waiting for itself would never finish.
        queue.sync([&] {
            seen = int(order.size());
            queue.sync([&] { order.push_back(1000); }); // from the queue itself: runs at once
        });
        EXPECT_EQ(seen, 100);
        for (int i = 0; i < 10; ++i)
            queue.async([&, i] { order.push_back(2000 + i); });
    } // the destructor runs the queued tasks first
    // 100 numbered tasks, one nested entry and 10 drained ones make 111.
    ASSERT_EQ(order.size(), 111u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(order[size_t(i)], i);
    EXPECT_EQ(order[100], 1000);
    EXPECT_EQ(order.back(), 2009);
    EXPECT_TRUE(offCaller);
}

} // namespace
