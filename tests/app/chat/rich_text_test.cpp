// Rich text of chat texts on both routes: emoticon codes to pictures, links and phone numbers to anchors, the
// escapes, the markup parser, and a person's own "<...>" shown as typed.
#include "Chat/ChatFace.h"
#include "Common/CustomMethod.h"
#include "Common/MarkupParser.h"
#include "Common/NSAttributedString+UI.h"
#include "Common/NSString+UI.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include "qstring_print.h"

namespace {

// The two routes write the same tag with different sides, 18 on the HTML route and 22 on the
// markup route, so the expected strings also show which route made them.
QString img18(const char* name) { return QStringLiteral("<img src='%1' width='18' height='18'>").arg(name); }
QString img22(const char* name) { return QStringLiteral("<img src='%1' width='22' height='22'>").arg(name); }

// The visible text of an attributed string, each attachment as "[name]".
QString shown(const NSAttributedString& a)
{
    QString out;
    for (qsizetype i = 0; i < a.length(); ++i) {
        const QVariantMap at = a.attributesAtIndex(i);
        // A picture is a single character in string(), so its name is written out here; comparing
        // the result checks the text and which picture stands where.
        out += at.contains(NSAttachmentAttributeName)
                   ? QStringLiteral("[%1]").arg(at.value(NSAttachmentAttributeName).value<NSTextAttachment>().name)
                   : QString(a.string().at(i));
    }
    return out;
}

} // namespace

TEST(RichText, EmoticonCodesBecomePicturesOnBothRoutes)
{
    // A code is looked for at the start of the name characters after ":/". In ":/哭哭哭哭" no longer
    // code fits; the one-character code then counts on the markup route, while the HTML route
    // leaves the text alone because the match is longer than the code.
    const struct {
        const char* text;
        QString html;   // HTML route
        QString markup; // markup route
    } cases[] = {
        {"你好:/微笑", QString("你好") + img18("emo_smile"), QString("你好") + img22("emo_smile")},
        // Three ideographs of which the first two are a code: the picture, then the third as text.
        {":/微笑啊", img18("emo_smile") + "啊", img22("emo_smile") + "啊"},
        // A known three-character code wins over its two-character start.
        {":/快哭了", img18("emo_almost"), img22("emo_almost")},
        // One name character: only when the match is exactly that code on the HTML route.
        {":/哭", img18("emo_cry"), img22("emo_cry")},
        {":/哭哭哭哭", ":/哭哭哭哭", img22("emo_cry") + "哭哭哭"},
        {":/心碎了吗", img18("emo_heartbreak") + "了吗", img22("emo_heartbreak") + "了吗"},
        {"a:/微笑b:/微笑", "a" + img18("emo_smile") + "b" + img18("emo_smile"), "a" + img22("emo_smile") + "b" + img22("emo_smile")},
        {":/未知码 :/", ":/未知码 :/", ":/未知码 :/"},
        {":/abc", ":/abc", ":/abc"},
        {"plain", "plain", "plain"},
    };
    const auto& table = ChatFace::sharedInstance().nameImageDictionary();
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(NSStringUI::replaceEmotionToHtml(text), c.html) << c.text;
        // The markup route is handed its table by the caller, while the HTML call above takes
        // none.
        EXPECT_EQ(CustomMethod::transformString(text, table), c.markup) << c.text;
    }
    // Letters are codes on the HTML route only, and only as the exact code.
    const QHash<QString, QString> letters = {{":/ok", "emo_ok"}};
    static const QRegularExpression htmlCodes(QStringLiteral("\\:\\/[\\x{4e00}-\\x{9fa5}_a-zA-Z]{1,4}"));
    // "!" is outside the pattern's character class, so the match is exactly ":/ok" and the rest is
    // copied.
    EXPECT_EQ(OLReplaceEmoticonCodes(":/ok!", letters, htmlCodes, 5, "<%1>"), "<emo_ok>!");
    // Here the match is ":/oky"; its two-letter start is a known code, so the picture is put in
    // and "y" stays as text.
    EXPECT_EQ(OLReplaceEmoticonCodes(":/oky", letters, htmlCodes, 5, "<%1>"), "<emo_ok>y");
    const QHash<QString, QString> oneLetter = {{":/k", "emo_k"}};
    EXPECT_EQ(OLReplaceEmoticonCodes(":/k", oneLetter, htmlCodes, 5, "<%1>"), "<emo_k>");
    // The match ":/ky" is longer than the one-letter code, so nothing is replaced, as with
    // ":/哭哭哭哭" above.
    EXPECT_EQ(OLReplaceEmoticonCodes(":/ky", oneLetter, htmlCodes, 5, "<%1>"), ":/ky");
    // Even with ":/ok" in the table this route leaves letters alone.
    EXPECT_EQ(CustomMethod::transformString(":/ok", letters), ":/ok");
}

TEST(RichText, LinksAndPhoneNumbersBecomeEscapedAnchors)
{
    const quint64 both = NSStringUI::kDefaultCheckTypes;
    // The number before the colon is the kind of target, 2 for a phone number and 3 for a link, as
    // tryParseDTLink reads it back. The repeated number must give two separate anchors; replacing
    // by text alone could wrap one anchor inside another. The href stands in single quotes, so an
    // unescaped apostrophe in the address would end it early.
    const struct {
        const char* text;
        const char* html;
    } cases[] = {
        {"call 13812345678 or see http://a.cn/x", "call <a href='2:13812345678'>13812345678</a> or see "
                                                  "<a href='3:http://a.cn/x'>http://a.cn/x</a>"},
        {"ftp://files.cn/a stays", "ftp://files.cn/a stays"},
        {"13812345678 13812345678", "<a href='2:13812345678'>13812345678</a> <a href='2:13812345678'>13812345678</a>"},
        {"http://a.cn/?q='x'&r=1", "<a href='3:http://a.cn/?q=&#x27;x&#x27;&amp;r=1'>http://a.cn/?q=&#x27;x&#x27;&amp;r=1</a>"},
        {"no links", "no links"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NSStringUI::replaceLinkToHtml(QString::fromUtf8(c.text), both), QString::fromUtf8(c.html)) << c.text;
    EXPECT_EQ(NSStringUI::replaceLinkToHtml("13812345678", 0), "13812345678") << "no detector";
    // With only the link bit set the phone number stays plain text.
    EXPECT_EQ(NSStringUI::replaceLinkToHtml("13812345678 http://a.cn", NSTextCheckingTypeLink),
              "13812345678 <a href='3:http://a.cn'>http://a.cn</a>");
}

TEST(RichText, LinkTargetsEscapesAndBackslashEscapes)
{
    // The text is split at the first colon, so "3a:b:c" gives kind 3 and value "b:c", and the kind
    // is read from its leading digits. For "9:v" the value is filled in although the call returns
    // false, so callers have to go by the return value.
    const struct {
        const char* link;
        bool ok;
        int type;
        const char* value;
    } links[] = {
        {"3:http://a.cn/x", true, 3, "http://a.cn/x"}, {"2:10086", true, 2, "10086"}, {" +1:42", true, 1, "42"},
        {"9:v", false, -1, "v"},                       {"x:v", false, -1, "v"},       {"no colon", false, -1, "(unset)"},
        {"3a:b:c", true, 3, "b:c"},
    };
    for (const auto& l : links) {
        // The starting values show what a refused link leaves untouched: without a colon neither
        // is changed.
        int type = -1;
        QString value = "(unset)";
        EXPECT_EQ(NSStringUI::tryParseDTLink(l.link, &type, &value), l.ok) << l.link;
        EXPECT_EQ(type, l.type) << l.link;
        EXPECT_EQ(value, l.value) << l.link;
    }

    // An "&" is escaped even where it already starts an entity, so escaping twice changes the
    // text; it must be done once.
    EXPECT_EQ(NSStringUI::xmlSimpleEscape("a&b\"c'd>e<f&amp;"), "a&amp;b&quot;c&#x27;d&gt;e&lt;f&amp;amp;");
    // Four different numeric entities all come back as a plain apostrophe, hence the four in the
    // expected text.
    EXPECT_EQ(NSStringUI::xmlSimpleUnescape("&amp;&quot;&#x27;&#x39;&#x92;&#x96;&gt;&lt;"), "&\"''''><");
    // "&amp;lt;" is escaped to "&amp;amp;lt;" and must lose just one level on the way back, not
    // collapse to "<".
    for (const char* s : {"plain", "<b>&\"'", "&amp;lt;"})
        EXPECT_EQ(NSStringUI::xmlSimpleUnescape(NSStringUI::xmlSimpleEscape(s)), s);

    // Covers hexadecimal, quote, newline and octal escapes; octal 101 is 64 + 1 = 65, the letter
    // A.
    EXPECT_EQ(NSStringUI::replaceUnicode("\\u4f60\\u597d \\\"q\\\" \\n\\101"), QString::fromUtf8("你好 \"q\" \nA"));
    // A doubly escaped carriage return and line feed become a single newline.
    EXPECT_EQ(NSStringUI::replaceUnicode("a\\\\r\\\\nb"), "a\nb");
    // A broken escape gives a null string, which a caller can tell from an empty text.
    EXPECT_TRUE(NSStringUI::replaceUnicode("broken\\").isNull());
    EXPECT_TRUE(NSStringUI::replaceUnicode("\\uzz").isNull());

    // These entities have no closing semicolon, unlike those of xmlSimpleEscape.
    // MarkupParser::escapedString is the way back: despite its name it turns them into brackets
    // again.
    EXPECT_EQ(CustomMethod::escapedString("<b>x</b>"), "&ltb&gtx&lt/b&gt");
    EXPECT_EQ(MarkupParser::escapedString(CustomMethod::escapedString("<b>x</b>")), "<b>x</b>");
}

TEST(RichText, FindersOfTheMarkupRoute)
{
    // An address runs to the next space, so the comma after "b.cn" stays part of it, and repeats
    // are kept in order of appearance. This finder also takes ftp and file addresses, which the
    // HTML route leaves as text.
    EXPECT_EQ(CustomMethod::addHttpArr("see http://a.cn/x and https://b.cn, ftp://c file://d/e http://a.cn/x"),
              (QStringList{"http://a.cn/x", "https://b.cn,", "ftp://c", "file://d/e", "http://a.cn/x"}));
    // An area code with a dash and a seven-digit number are accepted; three digits are too few.
    EXPECT_EQ(CustomMethod::addPhoneNumArr("010-62345678 13812345678 1234567 123"),
              (QStringList{"010-62345678", "13812345678", "1234567"}));
    EXPECT_EQ(CustomMethod::addEmailArr("mail a.b@c.cn or x+y@z.org"), (QStringList{"a.b@c.cn", "x+y@z.org"}));
}

TEST(RichText, HtmlRouteEscapesAPersonsTextAndShowsEmoticonsAndLinks)
{
    const NSAttributedString a = NSStringUI::DTEmtionsAttributeString(
        QString::fromUtf8("<img src='x' width='9999'> <b>粗</b> :/微笑 http://a.cn/?q=1&r=<2>"));
    // The tags come out as typed, while the emoticon and the link are still found around them.
    EXPECT_EQ(shown(a), QString::fromUtf8("<img src='x' width='9999'> <b>粗</b> [emo_smile] http://a.cn/?q=1&r=<2>"));
    // The index is taken in string(), where the picture is one character; in the shown text
    // "[emo_smile]" is longer and every later index would be off.
    const qsizetype link = a.string().indexOf("http");
    // The target holds a plain "&" again after the trip through the anchor, and it stops before
    // "<2>".
    EXPECT_EQ(a.attributesAtIndex(link).value(NSLinkAttributeName).toString(), "3:http://a.cn/?q=1&r=");
    EXPECT_EQ(a.attributesAtIndex(link).value(NSForegroundColorAttributeName).value<QColor>(), QColor(112, 126, 161));
    EXPECT_FALSE(a.attributesAtIndex(0).value(NSFontAttributeName).value<QFont>().bold());
    EXPECT_EQ(a.attributesAtIndex(a.string().indexOf(QChar::ObjectReplacementCharacter))
                  .value(NSAttachmentAttributeName)
                  .value<NSTextAttachment>()
                  .size,
              CGSize(18, 18));

    // Our own HTML (unescaped): tags are obeyed.
    const NSAttributedString own =
        NSStringUI::DTEmtionsAttributeString("<b>第3题</b> :/微笑", false, 0, UIFont::systemFontOfSize(13), UIColor::redColor());
    EXPECT_EQ(shown(own), QString::fromUtf8("第3题 [emo_smile]"));
    EXPECT_TRUE(own.attributesAtIndex(0).value(NSFontAttributeName).value<QFont>().bold());
    EXPECT_EQ(own.attributesAtIndex(0).value(NSForegroundColorAttributeName).value<QColor>(), QColor(Qt::red));
}

TEST(RichText, SharedLabelMeasuresWithItsInsets)
{
    const NSAttributedString one = NSStringUI::DTEmtionsAttributeString("one line");
    const CGSize size = NSAttributedStringUI::DTLabelSizeWithWidth(one, 300);
    EXPECT_GT(size.width(), 20);
    // The measured size leaves the insets out; the default ones add 3 to the height, the given
    // ones 10 + 5 = 15.
    EXPECT_EQ(NSAttributedStringUI::DTLabelHeightWithWidth(one, 300), size.height() + 3);
    EXPECT_EQ(NSAttributedStringUI::DTLabelHeightWithWidth(one, 300, UIEdgeInsetsMake(10, 0, 5, 0)), size.height() + 15);
    // Both calls must return the same label, so nothing set on it is private to one caller.
    EXPECT_EQ(NSAttributedStringUI::GlobalDTLabel(), NSAttributedStringUI::GlobalDTLabel());
    // A big picture of our own HTML takes a line of its own, its height.
    const NSAttributedString big = NSStringUI::DTEmtionsAttributeString("x<img src='emo_sun' width='60' height='60'>y", false);
    EXPECT_EQ(shown(big), "x\n[emo_sun]\ny");
    // At least the picture's 60 plus a text line above and below it, less 1 for rounding.
    EXPECT_GE(NSAttributedStringUI::DTLabelSizeWithWidth(big, 300).height(), 60 + 2 * size.height() - 1);
}

TEST(RichText, MarkupParserStylesTextAndReservesPictureBoxes)
{
    {
        MarkupParser p;
        const NSAttributedString s = p.attrStringFromMarkup("black<font color='red'>red");
        // Nine characters: black at 0 to 4, red at 5 to 7 and the closing space at 8. The font tag
        // is never closed and holds to the end.
        ASSERT_EQ(s.string(), "blackred ");
        EXPECT_EQ(s.attributesAtIndex(0).value(NSForegroundColorAttributeName).value<QColor>(), QColor(Qt::black));
        EXPECT_EQ(s.attributesAtIndex(5).value(NSForegroundColorAttributeName).value<QColor>(), QColor(Qt::red));
        EXPECT_EQ(s.attributesAtIndex(0).value(NSFontAttributeName).value<QFont>().pixelSize(), 48);
        EXPECT_TRUE(s.attributesAtIndex(8).isEmpty()) << "the closing space has no attributes";
    }
    {
        MarkupParser p;
        const NSAttributedString s = p.attrStringFromMarkup("<img src='emo_smile' width='22' height='22'>");
        EXPECT_EQ(s.string(), QString(MarkupParser::kPlaceholder) + " ");
        ASSERT_EQ(p.images().size(), 1);
        EXPECT_EQ(p.images()[0], (MarkupImage{22, 22, "emo_smile", 0}));
        const QVariantMap box = s.attributesAtIndex(0);
        // The attachment is the placeholder's only attribute; it carries no font or colour of its
        // own.
        EXPECT_EQ(box.size(), 1);
        EXPECT_EQ(box.value(NSAttachmentAttributeName).value<NSTextAttachment>(), (NSTextAttachment{"emo_smile", CGSize(22, 22), false}));
    }
    {
        MarkupParser p;
        const NSAttributedString s = p.attrStringFromMarkup(
            "a<font strokeColor='none'>b<font strokeColor='blue' face='Serif'>c<font color='nocolor'></font>d");
        EXPECT_EQ(s.attributesAtIndex(1).value(NSStrokeWidthAttributeName).toDouble(), 0);
        // A negative stroke width means outline and fill together, where a positive one would draw
        // the outline alone.
        EXPECT_EQ(s.attributesAtIndex(2).value(NSStrokeWidthAttributeName).toDouble(), -2);
        EXPECT_EQ(s.attributesAtIndex(2).value(NSStrokeColorAttributeName).value<QColor>(), QColor(Qt::blue));
        EXPECT_EQ(s.attributesAtIndex(2).value(NSFontAttributeName).value<QFont>().family(), "Serif");
        EXPECT_EQ(s.attributesAtIndex(3).value(NSForegroundColorAttributeName).value<QColor>(), QColor(Qt::black))
            << "an unknown colour keeps the current one";
    }
    // In "x < y" everything from the bracket on is dropped as an unknown tag, which leaves "x "
    // and the closing space. Likewise "<IMG" is dropped without making a picture box, and an empty
    // text still yields the closing space.
    const struct {
        const char* markup;
        const char* text;
        int images;
    } cases[] = {
        {"x < y", "x  ", 0},                        // what follows a lone "<" is taken as a tag
        {"x &lt y &gt", "x < y > ", 0},             // escaped brackets come out as typed
        {"<img>", "\xEF\xBC\x8D ", 1},              // no size: a box of 0 by 0
        {"<IMG src='a'>t</font><b>", "t ", 0},      // tags are matched as written
        {"", " ", 0},
    };
    for (const auto& c : cases) {
        MarkupParser p;
        EXPECT_EQ(p.attrStringFromMarkup(c.markup).string(), QString::fromUtf8(c.text)) << c.markup;
        EXPECT_EQ(p.images().size(), c.images) << c.markup;
    }
    MarkupParser big;
    big.attrStringFromMarkup("<img src='x' width='9999' height='-3'>");
    EXPECT_EQ(big.images()[0].width, MarkupParser::kMaxImageSide) << "picture sizes are clipped";
    // A negative side becomes 0, so no box can have a negative size.
    EXPECT_EQ(big.images()[0].height, 0);
}
