// Rich text in the layer: the HTML-subset builder (entities, anchors, pictures, block flush), the data
// detector, and the document layout that both rich-text labels use.
#include "uikit/DTAttributedLabel.h"
#include "uikit/NSDataDetector.h"
#include "uikit/NSHTMLAttributedString.h"
#include "uikit/NSTextDocument.h"
#include "uikit_fixture.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>

namespace {

// The size matches the 15 point system font that the measuring tests pass beside the text; a
// different size here would make their runs differ from the document's font.
NSHTMLOptions options15()
{
    NSHTMLOptions o;
    o.defaultFontSize = 15;
    return o;
}

NSAttributedString html(const char* s, const NSHTMLOptions& o = options15()) { return NSAttributedStringFromHTML(s, o); }

// The text of a result with each attachment shown as "[name WxH]".
QString shown(const NSAttributedString& a)
{
    QString out;
    // An attachment occupies a single character of the string, so one step per index prints each
    // picture once and in its place among the text.
    for (qsizetype i = 0; i < a.length(); ++i) {
        const QVariantMap at = a.attributesAtIndex(i);
        if (at.contains(NSAttachmentAttributeName)) {
            const auto t = at.value(NSAttachmentAttributeName).value<NSTextAttachment>();
            out += QStringLiteral("[%1 %2x%3]").arg(t.name).arg(t.size.width()).arg(t.size.height());
        } else {
            out += a.string().at(i);
        }
    }
    return out;
}

} // namespace

TEST_F(UIKitTest, HtmlBuilderReadsTheSubsetAndKeepsMalformedTextAsText)
{
    // A "<" that opens no tag stays as text, as do an unknown entity and a numeric one that names
    // a lone surrogate such as D800. Unknown tags vanish but keep their content, closing the outer
    // tag also ends the inner one left open, and a tag cut off by the end of the input yields
    // nothing.
    const struct {
        const char* html;
        // Expected in the form that shown() prints. Picture sizes are held between 0 and 4096, so
        // 99999 by -5 becomes 4096x0.
        const char* text;
    } cases[] = {
        {"a &amp; b &lt;c&gt; &quot;d&quot; &#x27;e&#39; &#20320;", "a & b <c> \"d\" 'e' 你"},
        {"  many   spaces\n\tcollapse ", "many spaces collapse"},
        {"one<br>two<br/>three", "one\ntwo\nthree"},
        {"<p>first</p><p>second</p>tail", "first\nsecond\ntail"},
        {"x <unknown attr='1'>kept</unknown> y", "x kept y"},
        {"a < b and 3<4", "a < b and 3<4"},
        {"<b>bold <i>both</b> rest", "bold both rest"},
        {"<!-- note -->seen", "seen"},
        {"&bogus; &#xD800; &", "&bogus; &#xD800; &"},
        {"hi<img src='emo_smile' width='18' height='18'>!", "hi[emo_smile 18x18]!"},
        {"<img src=x width=99999 height=-5>", "[x 4096x0]"},
        {"<a href='3:x", ""},
    };
    // The expected texts hold UTF-8 bytes, so they are decoded before the comparison.
    for (const auto& c : cases)
        EXPECT_EQ(shown(html(c.html)), QString::fromUtf8(c.text)) << c.html;
}

TEST_F(UIKitTest, HtmlBuilderStylesRunsWithTheOptions)
{
    NSHTMLOptions o = options15();
    o.defaultFontFamily = QStringLiteral("DejaVu Sans");
    // The multiplier applies to the default size: 15 times 2 gives the 30 pixels checked below.
    o.textSizeMultiplier = 2;
    o.defaultTextColor = UIColor::redColor();
    o.linkColor = QColor(112, 126, 161);
    o.linkDecoration = false;
    o.linkHighlightColor = QStringLiteral("red");
    const NSAttributedString a = html("plain <a href='3:http://a.cn/?q=1&amp;r=2'>link</a> <b>bold</b>", o);
    // The checks below index into this exact string, so a mismatch must stop the test: "link"
    // fills 6 to 9 and "bold" starts at 11.
    ASSERT_EQ(a.string(), "plain link bold");
    const QVariantMap plain = a.attributesAtIndex(0);
    EXPECT_EQ(plain.value(NSFontAttributeName).value<QFont>().pixelSize(), 30);
    EXPECT_EQ(plain.value(NSFontAttributeName).value<QFont>().family(), "DejaVu Sans");
    EXPECT_EQ(plain.value(NSForegroundColorAttributeName).value<QColor>(), QColor(Qt::red));
    const QVariantMap link = a.attributesAtIndex(6);
    EXPECT_EQ(link.value(NSLinkAttributeName).toString(), "3:http://a.cn/?q=1&r=2") << "the href is kept, entities decoded";
    EXPECT_EQ(link.value(NSForegroundColorAttributeName).value<QColor>(), QColor(112, 126, 161));
    EXPECT_FALSE(link.contains(NSUnderlineStyleAttributeName)) << "link decoration off";
    EXPECT_EQ(link.value(NSLinkHighlightColorAttributeName).toString(), "red");
    EXPECT_TRUE(a.attributesAtIndex(11).value(NSFontAttributeName).value<QFont>().bold());
    // Index 5 is the space just before the link, so this pins the start of the link's run.
    EXPECT_FALSE(a.attributesAtIndex(5).contains(NSLinkAttributeName));

    NSHTMLOptions plainOptions = options15();
    EXPECT_EQ(html("x", plainOptions).attributesAtIndex(0).value(NSForegroundColorAttributeName).value<QColor>(),
              QColor(Qt::black))
        << "no text colour given: black";
}

TEST_F(UIKitTest, BlockFlushSeesEveryBlocksChildrenBeforeTheirTextAndMayMakeAPictureABlock)
{
    NSHTMLOptions o = options15();
    QStringList seen;
    // The callback gets each block by reference before its text is built, so changes to the
    // children show in the resulting string.
    o.willFlushBlock = [&](NSHTMLNode& block) {
        seen.append(block.tag);
        for (NSHTMLNode& child : block.children) {
            // With 15 point text the limit is 30: the picture of 80 passes it and becomes a block,
            // the emoticon of 18 does not.
            if (child.attachmentSize.height() > 2 * child.fontPointSize) {
                child.displayBlock = true;
                // Equal minimum and maximum fix the line at exactly the picture's height, so the
                // font's own line spacing adds nothing.
                child.paragraphStyle.minimumLineHeight = child.paragraphStyle.maximumLineHeight = child.attachmentSize.height();
            }
        }
    };
    const NSAttributedString a =
        html("before<img src='big' width='120' height='80'>after <img src='emo_smile' width='18' height='18'><div>in</div>", o);
    EXPECT_EQ(seen, (QStringList{"body", "div"}));
    // Turned into a block, the big picture gets a line feed on both sides, while the emoticon
    // stays in the run of text.
    EXPECT_EQ(shown(a), "before\n[big 120x80]\nafter [emo_smile 18x18]\nin");

    // Laid out, the big picture's line is exactly its height; the emoticon stays in its text line.
    QTextDocument doc;
    NSTextDocumentFill(doc, a, UIFont::systemFontOfSize(15), UIColor::blackColor());
    // A width of 300 holds the picture of 120 as well as the short text after it, so each block
    // should need one line.
    doc.setTextWidth(300);
    // Characters and line feeds of the string match document positions one to one, so an index in
    // the string finds the block. The first placeholder is the big picture, the last one the
    // emoticon.
    const QTextBlock pictureBlock = doc.findBlock(int(a.string().indexOf(QChar::ObjectReplacementCharacter)));
    ASSERT_EQ(pictureBlock.layout()->lineCount(), 1);
    EXPECT_DOUBLE_EQ(pictureBlock.layout()->lineAt(0).height(), 80);
    const QTextBlock textBlock = doc.findBlock(int(a.string().lastIndexOf(QChar::ObjectReplacementCharacter)));
    EXPECT_EQ(textBlock.layout()->lineCount(), 1);
    EXPECT_TRUE(textBlock.text().startsWith("after"));
}

TEST_F(UIKitTest, DataDetectorFindsWebLinksAndPhoneNumbers)
{
    const auto detector = NSDataDetector::dataDetectorWithTypes(NSTextCheckingTypeLink | NSTextCheckingTypePhoneNumber);
    ASSERT_TRUE(detector);
    // Chinese characters and full-width punctuation touch the numbers and links directly, so
    // matches must end without the help of a space.
    const QString text = QString::fromUtf8("打13812345678或 010-62345678，看http://a.cn/x?y=1。 www.b.com, ftp://c.org "
                                           "12345 https://d.cn/13912345678)");
    QStringList found;
    for (const auto& r : detector->matchesInString(text))
        found.append(QStringLiteral("%1 %2 %3")
                         .arg(r.resultType == NSTextCheckingTypeLink ? "link" : "phone", text.mid(r.range.location, r.range.length),
                              r.resultType == NSTextCheckingTypeLink ? r.URL.toString() : r.phoneNumber));
    EXPECT_EQ(found, (QStringList{"phone 13812345678 13812345678", "phone 010-62345678 010-62345678",
                                  "link http://a.cn/x?y=1 http://a.cn/x?y=1", "link www.b.com http://www.b.com",
                                  "link ftp://c.org ftp://c.org", "link https://d.cn/13912345678 https://d.cn/13912345678"}))
        << "short digit runs are no number; a link's digits are no number; closing punctuation is no part of a link";

    // A mask that names neither links nor phone numbers gives a null detector, so callers must
    // test the result before using it.
    EXPECT_FALSE(NSDataDetector::dataDetectorWithTypes(0));
    EXPECT_FALSE(NSDataDetector::dataDetectorWithTypes(1));
    const auto phones = NSDataDetector::dataDetectorWithTypes(NSTextCheckingTypePhoneNumber);
    // Still two, although links were not asked for: the digits inside the last address must not
    // turn up as a phone number.
    EXPECT_EQ(phones->matchesInString(text).size(), 2);
    // The first 14 characters hold the first number at 1 to 11 and stop just before the "0" of the
    // second.
    EXPECT_EQ(phones->matchesInString(text, NSMakeRange(0, 14)).size(), 1) << "the search window is kept";
}

TEST_F(UIKitTest, AttributedLabelSuggestsTheWholeStringsSizeAndFindsLinks)
{
    DTAttributedLabel label(CGRect(0, 0, 100, 10));
    // Without a string the size is zero, whatever width is offered.
    EXPECT_EQ(label.suggestedFrameSizeToFitEntireStringConstraintedToWidth(100), CGSize(0, 0));
    label.setAttributedString(html("word <a href='2:10086'>10086</a>"));
    const CGSize one = label.suggestedFrameSizeToFitEntireStringConstraintedToWidth(300);
    label.setEdgeInsets(UIEdgeInsetsMake(3, 4, 5, 6));
    const CGSize inset = label.suggestedFrameSizeToFitEntireStringConstraintedToWidth(300);
    // The insets are top 3, left 4, bottom 5 and right 6, so the width grows by 4 + 6 and the
    // height by 3 + 5.
    EXPECT_EQ(inset, CGSize(one.width() + 10, one.height() + 8));
    EXPECT_LE(inset.width(), 300);

    label.setAttributedString(html("word word word word word word word word word word word word"));
    // The insets are still set, so of the 80 only 70 are left for the text.
    const CGSize narrow = label.suggestedFrameSizeToFitEntireStringConstraintedToWidth(80);
    EXPECT_LE(narrow.width(), 80);
    // A lower bound, since the exact number of lines depends on the font in use.
    EXPECT_GT(narrow.height(), 3 * one.height() - 8) << "wrapped over several lines";

    // With no insets the text starts at the label's left edge, which the x positions below rely
    // on.
    label.setEdgeInsets(UIEdgeInsetsZero);
    label.setFrame(CGRect(0, 0, 300, 40));
    label.setAttributedString(html("call <a href='2:10086'>10086</a> now"));
    QString tapped;
    label.setLinkHandler([&](const QString& href) { tapped = href; });
    // Measuring "call 100" puts the point inside the number for whichever font the system
    // supplies; a fixed x could miss the link.
    const qreal x = QFontMetricsF(UIFont::systemFontOfSize(15)).horizontalAdvance("call 100");
    EXPECT_EQ(label.linkAtPoint(CGPoint(x, 8)), "2:10086");
    // This point is on "call", outside the link, and the answer there is an empty string.
    EXPECT_EQ(label.linkAtPoint(CGPoint(2, 8)), "");
}

// A text in one font without pictures is measured without a document: the height must be the one the document
// lays out, line for line, at every width (narrow widths break words and long addresses anywhere).
TEST_F(UIKitTest, PlainHeightIsTheDocumentsHeightAtEveryWidth)
{
    NSHTMLOptions o = options15();
    o.linkColor = QColor(112, 126, 161);
    o.linkDecoration = false; // as the feed's texts: links in colour only
    o.defaultTextColor = UIColor::darkGrayColor();
    // The texts mix scripts, breaks, links and overlong words, all in one font. The last has a
    // bare placeholder character with no attachment, which does not bar plain measuring; its
    // literal is split because the "b" would otherwise be read as part of the hex escape.
    const char* texts[] = {
        "好",
        "今天带宝宝去公园玩了一下午，一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十",
        "Hello family, see you soon!  Trailing spaces   ",
        "https://127.0.0.1/a/b/c/d/e/f/g/h/i/j/k/l/m/n/o/p/q/r/s/t/u/v/w/x/y/z/0123456789",
        "<br>starts with a line feed and ends with one<br>", // the line feeds' runs take the runs' font
        "two<br><br>empty<br>lines between",
        "call <a href='2:13812345678'>13812345678</a> or see <a href='3:http://a.cn/x'>http://a.cn/x</a>, ok",
        "<a href='1:5'>小明:</a> 你好 &amp; &lt;b&gt; 不是<font color='red'>粗体</font>",
        "mixed 中文 and latin, 中文English中文English中文English中文English中文English",
        "a\xef\xbf\xbc" "b object replacement",
    };
    // It must equal the font of the runs made with options15(), or the plain measurement would
    // decline every text.
    const UIFont font = UIFont::systemFontOfSize(15);
    int measured = 0;
    for (const char* t : texts) {
        const NSAttributedString text = html(t, o);
        // Filled once per text; only the width changes in the inner loop, and the document lays
        // itself out anew for it.
        QTextDocument doc;
        NSTextDocumentFill(doc, text, font, UIColor::blackColor());
        for (qreal width : {1.0, 9.0, 40.0, 77.0, 100.0, 141.5, 187.0, 231.0, 286.0, 290.0, 345.0, 500.0}) {
            doc.setTextWidth(width);
            // An empty optional means that the text cannot be measured this way and the document
            // has to do it.
            const std::optional<qreal> plain = NSTextDocumentPlainHeight(text, font, UIColor::blackColor(), width);
            // Narrower than a character: left to the document.
            EXPECT_EQ(plain.has_value(), width >= 40) << t << " at " << width;
            if (plain) {
                // Compared exactly, without a tolerance, because the shortcut stands in for the
                // document's own height.
                EXPECT_EQ(*plain, doc.documentLayout()->documentSize().height()) << t << " at " << width;
                ++measured;
            }
        }
    }
    // Of the twelve widths, 1 and 9 are declined and ten measured, so ten texts make 100
    // comparisons. The count keeps the loop from passing without having compared heights.
    EXPECT_EQ(measured, int(std::size(texts)) * 10);
    // Plain strings without any run take the given font throughout; a document font of its own is no matter then.
    const UIFont big = UIFont::systemFontOfSize(17);
    QTextDocument doc;
    // No run means no font attribute to compare, so the font passed in decides; the text also
    // brings in a "\r\n" break.
    const NSAttributedString bare(QStringLiteral("没有属性的文字 without attributes\r\nsecond"));
    NSTextDocumentFill(doc, bare, big, UIColor::blackColor());
    doc.setTextWidth(60);
    // An empty optional never equals a number, so this also demands that a height was returned.
    EXPECT_EQ(NSTextDocumentPlainHeight(bare, big, UIColor::blackColor(), 60), doc.documentLayout()->documentSize().height());
    // A run in another font than the document's, even over a line feed alone, is the document's to measure.
    EXPECT_FALSE(NSTextDocumentPlainHeight(html("<br>first line"), big, UIColor::blackColor(), 200));
}

TEST_F(UIKitTest, PlainHeightLeavesPicturesFontsAndLineHeightsToTheDocument)
{
    // Each text has one thing the shortcut declines: a picture, a bold run, an underlined link, a
    // larger font. The link is underlined because the options here leave link decoration at its
    // default; the coloured links above, with decoration off, are measured.
    const char* texts[] = {
        "hi<img src='emo_smile' width='18' height='18'>!",
        "plain <b>bold</b>",
        "an <a href='3:http://a.cn'>underlined</a> link",
        "<font size='7'>big</font> small",
    };
    for (const char* t : texts)
        EXPECT_FALSE(NSTextDocumentPlainHeight(html(t), UIFont::systemFontOfSize(15), UIColor::blackColor(), 200)) << t;
    NSAttributedString fixed(QStringLiteral("line"));
    NSParagraphStyle p;
    // The font is the expected one throughout, so the fixed line height of 40 alone must make the
    // shortcut decline.
    p.minimumLineHeight = p.maximumLineHeight = 40;
    // The range covers all four characters of "line".
    fixed.addAttribute(NSParagraphStyleAttributeName, QVariant::fromValue(p), NSMakeRange(0, 4));
    EXPECT_FALSE(NSTextDocumentPlainHeight(fixed, UIFont::systemFontOfSize(15), UIColor::blackColor(), 200));
}
