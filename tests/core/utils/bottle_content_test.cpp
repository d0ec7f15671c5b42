// What a bottle's row shows of a stranger's content: the text before the emoticon marker read as XML, and the
// whole content for anything the reader cannot or will not read (declarations, outside entities, long texts).
#include "Utils/OLBottleContent.h"

#include <QTcpServer>

#include <gtest/gtest.h>

#include "qstring_print.h"

namespace {

using OLBottleContent::Verdict;

struct Case {
    const char* name;
    QString content;
    Verdict verdict;
    QString shown; // null: the whole content
};

// The filler takes one byte per character in UTF-8, so with its tags the document is kMaxXmlBytes
// + 7 bytes long. It is well formed, which leaves its length as the ground for refusal.
QString longDocument()
{
    return QStringLiteral("<a>") + QString(OLBottleContent::kMaxXmlBytes, QLatin1Char('x')) + QStringLiteral("</a>");
}

TEST(BottleContent, RowTextFollowsTheMarkerAndTheReadersVerdict)
{
    // Text is cut at the first marker, so "first marker only" yields 一 and never reaches 二. NotXml
    // is for text that fails to parse, Refused for a document type declaration, even one without
    // entities, or too much length. The nested entities would grow tenfold per level, from 10
    // characters to 100 to 1000, and four uses of the last make 4000.
    const Case cases[] = {
        {"element before the marker", QStringLiteral("<t>今天天气很好</t><emoj></emoj>[微笑]"), Verdict::Read,
         QStringLiteral("今天天气很好")},
        {"nested elements in order", QStringLiteral("<msg><b>早</b>上好<i>！</i></msg>"), Verdict::Read,
         QStringLiteral("早上好！")},
        {"first marker only", QStringLiteral("<t>一</t><emoj></emoj><t>二</t><emoj></emoj>"), Verdict::Read,
         QStringLiteral("一")},
        {"XML's own escapes", QStringLiteral("<a>1 &lt; 2 &amp;&amp; &#x4F60;&#22909;</a>"), Verdict::Read,
         QStringLiteral("1 < 2 && 你好")},
        {"plain text, marker and all", QStringLiteral("海那边的人，你好<emoj></emoj>[大笑]"), Verdict::NotXml, {}},
        {"empty", QStringLiteral(""), Verdict::NotXml, {}},
        {"broken element", QStringLiteral("<a>没有结尾"), Verdict::NotXml, {}},
        {"undeclared entity", QStringLiteral("<a>&secret;</a>"), Verdict::NotXml, {}},
        {"internal entity", QStringLiteral("<!DOCTYPE a [<!ENTITY e \"秘密\">]><a>&e;</a>"), Verdict::Refused, {}},
        {"declaration alone", QStringLiteral("<!DOCTYPE a><a>你好</a>"), Verdict::Refused, {}},
        {"external entity",
         QStringLiteral("<!DOCTYPE a [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><a>&x;</a><emoj></emoj>"),
         Verdict::Refused, {}},
        {"entity expansion bomb",
         QStringLiteral("<!DOCTYPE a [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
                        "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]><a>&c;&c;&c;&c;</a>"),
         Verdict::Refused, {}},
        {"longer than the cap", longDocument(), Verdict::Refused, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OLBottleContent::Reading r = OLBottleContent::read(c.content);
        EXPECT_EQ(r.verdict, c.verdict);
        // The test is isNull and not isEmpty, so a case could still expect an empty text to be
        // shown.
        EXPECT_EQ(r.text, c.shown.isNull() ? c.content : c.shown);
        if (c.verdict != Verdict::Read) {
            EXPECT_FALSE(r.reason.isEmpty());
        }
    }
}

TEST(BottleContent, ADeclaredOutsideAddressIsNeverFetched)
{
    // With no port given, the system picks a free one, so serverPort is only known after listen
    // has succeeded.
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
    const QString url = QStringLiteral("http://127.0.0.1:%1/x.dtd").arg(listener.serverPort());
    const QString content = QStringLiteral("<!DOCTYPE a SYSTEM \"%1\"><a>&x;</a>").arg(url);
    EXPECT_EQ(OLBottleContent::read(content).verdict, Verdict::Refused);
    // A connection attempted during read would still be waiting in the listener's queue and end
    // this wait early. When none comes, the call returns false after 200 milliseconds.
    EXPECT_FALSE(listener.waitForNewConnection(200)) << "nothing may come asking for the declaration";
}

} // namespace
