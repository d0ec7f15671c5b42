// The attributed label: chat texts with emoticon pictures, sizes, links under a touch and their look.
#include "Common/CustomMethod.h"
#include "Common/QHAttributedLabel.h"
#include "uikit/UIImageView.h"
#include "clone_paths.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include "qstring_print.h"

namespace {

// Exercises a label two ways. labelWithContent turns chat text into attributed text with picture
// views and sizes the label itself, while labelWithText fills a fixed frame in 15-point type so
// that xOf can turn a character index into a touch point. Touches are then called directly as
// began, ended or cancelled, and a delegate kept in the test notes which links were asked about
// and supplies their look. The picture tests register the resource folder before they build a
// label, because they go on to look at the loaded images.
class RecordingDelegate : public QHAttributedLabelDelegate {
public:
    // Grows with each question in order, so a test clears it between taps to count from zero.
    QList<QUrl> asked;
    std::optional<UIColor> color;
    // -1 leaves the style passed in untouched, while 0 or more overwrites it. That lets 0 mean "no
    // underline" rather than "not set".
    int underline = -1;
    std::optional<bool> attributedLabelShouldFollowLink(QHAttributedLabel*, const NSTextCheckingResult& link) override
    {
        asked.append(link.URL);
        return false; // never hand the address to the desktop in a test
    }
    std::optional<UIColor> colorForLink(const NSTextCheckingResult&, int* style) override
    {
        if (underline >= 0)
            *style = underline;
        return color;
    }
};

// The font must stay the one xOf measures with, or the touch points of the link tests drift off
// their characters.
std::unique_ptr<QHAttributedLabel> labelWithText(const QString& text, CGFloat width = 300)
{
    auto label = std::make_unique<QHAttributedLabel>(CGRect(0, 0, width, 60));
    label->setFont(UIFont::systemFontOfSize(15));
    label->setText(text);
    return label;
}

// The x of the middle of character INDEX of a one-line 15-point text.
CGFloat xOf(const QString& text, qsizetype index)
{
    // Adds the advance of everything left of the character to half of its own, counting from x 0.
    // For "go", index 1 gives the width of "g" plus half the width of "o".
    const QFontMetricsF m(UIFont::systemFontOfSize(15));
    return m.horizontalAdvance(text.left(index)) + m.horizontalAdvance(text.at(index)) / 2;
}

// The application's pictures, as the application finds them.
void usePictures() { UIImage::addResourceFolder(QString::fromStdString(oltest::sourcePath("resources/images"))); }

// Looks at direct subviews only and keeps their order, which lets a test pair entry 0 here with
// entry 0 of imageInfoArr().
QList<UIImageView*> pictures(UIView* v)
{
    QList<UIImageView*> out;
    for (UIView* s : v->subviews())
        if (auto* i = qobject_cast<UIImageView*>(s))
            out.append(i);
    return out;
}

} // namespace

// The text holds two codes, ":/微笑" and ":/太阳", with plain characters before each, so the first
// picture cannot start at the left edge.
TEST(AttributedLabel, ChatTextWithTwoEmoticonsGetsTwoPicturesOnTheirBoxes)
{
    usePictures();
    std::unique_ptr<QHAttributedLabel> label(
        QHAttributedLabel::labelWithContent(QString::fromUtf8("早:/微笑上好:/太阳"), CGSize(200, 1000)));
    // Asserted rather than expected, because the next lines index into the list.
    ASSERT_EQ(label->imageInfoArr().size(), 2);
    EXPECT_EQ(label->imageInfoArr()[0].fileName, "emo_smile");
    EXPECT_EQ(label->imageInfoArr()[1].fileName, "emo_sun");
    const QList<UIImageView*> views = pictures(label.get());
    ASSERT_EQ(views.size(), 2);
    // The record keeps its rectangle as a string, so it is parsed back before it is compared with
    // the frame of the view.
    const CGRect first = CGRectFromString(label->imageInfoArr()[0].labelRect);
    EXPECT_EQ(views[0]->frame(), first);
    EXPECT_EQ(first.size(), CGSize(22, 22));
    EXPECT_GT(first.x(), 5) << "after the first character";
    EXPECT_FALSE(views[0]->image().isNull());
    EXPECT_LE(CGRectGetMaxY(first), label->frame().height() + 0.5);

    // Laid out again (a touch redraws): still exactly two records and two pictures.
    label->touchesBegan(CGPoint(1, 1));
    label->touchesCancelled();
    label->layoutTextNow();
    CustomMethod::drawImage(label.get());
    // Runs pending deleteLater calls now. A picture view given up by an earlier layout could
    // otherwise still be counted beside its replacement.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(label->imageInfoArr().size(), 2);
    EXPECT_EQ(pictures(label.get()).size(), 2);
}

TEST(AttributedLabel, APeersMarkupIsShownAsTypedAndDrawsNoPicture)
{
    // The last entry is an entity without its semicolon. Its exact text is left open, but the
    // checks for pictures, colour and height apply to it as well.
    for (const char* text : {"<img src='x' width='9999'>", "<b>bold?</b>", "<font color='red'>x", "a&ltb"}) {
        std::unique_ptr<QHAttributedLabel> label(QHAttributedLabel::labelWithContent(QString::fromUtf8(text), CGSize(300, 300)));
        QString shown = label->attributedText().string();
        shown.chop(1); // the markup's closing space
        if (QByteArray(text) != "a&ltb") {
            EXPECT_EQ(shown, QString::fromUtf8(text));
        }
        EXPECT_TRUE(label->imageInfoArr().isEmpty()) << text;
        EXPECT_TRUE(pictures(label.get()).isEmpty()) << text;
        // Black at index 0 shows that the typed font tag with color='red' did not colour the text
        // after being taken for real markup.
        EXPECT_EQ(label->attributedText().attributesAtIndex(0).value(NSForegroundColorAttributeName).value<QColor>(),
                  QColor(Qt::black));
        EXPECT_LT(label->frame().height(), 40) << "one line, no picture box";
    }
}

TEST(AttributedLabel, LongTextWrapsWithinTheWidthAndSizesFollowTheRule)
{
    std::unique_ptr<QHAttributedLabel> shortOne(QHAttributedLabel::labelWithContent("hello", CGSize(200, 1000)));
    std::unique_ptr<QHAttributedLabel> longOne(QHAttributedLabel::labelWithContent(
        QString::fromUtf8("这是一段很长的聊天内容，会在标签的宽度里折成好几行:/微笑然后继续写下去直到第三行或者第四行为止"),
        CGSize(200, 1000)));
    // One point above the 200 allowed leaves room for rounding up.
    EXPECT_LE(longOne->frame().width(), 201);
    // Being more than 2.5 times as high as the one-line label can only come from wrapping, here
    // with a picture code in the middle of the text.
    EXPECT_GT(longOne->frame().height(), 2.5 * shortOne->frame().height());
    const CGSize fit = shortOne->sizeThatFits(CGSize(200, 1000));
    EXPECT_EQ(fit.width(), std::floor(fit.width())) << "whole points";
    // Found by fuzzing: a text the layout cannot break at the width reported a wider line.
    const QString unbreakable = QString::fromUtf8(QByteArray::fromBase64(
        "5L2g5aU6+TEzODEyMzRZNjc4IDxiPng81tbW1vkxMzgxMjM0/ww3OCA8vTr5MTM4MTIzNNbW1vkxMzgxMjM0/ww3OCA8vTr5MTM4MTIzNHU2NzggPGI+eDwv"
        "ICc3OCA8Yj54PC/WYj4="));
    std::unique_ptr<QHAttributedLabel> wide(QHAttributedLabel::labelWithContent(unbreakable, CGSize(200, 400)));
    EXPECT_LE(wide->frame().width(), 201);
    QHAttributedLabel empty;
    // A label without text measures zero in both directions, not one empty line high.
    EXPECT_EQ(empty.sizeThatFits(CGSize(100, 100)), CGSize(0, 0));
}

// The leading space, line end and space go, as do the trailing ones, while the "\r\n" between the
// two lines becomes a single "\n". The plain and the attributed text must agree, since character
// indices are used on both.
TEST(AttributedLabel, SetTextTrimsAndUnifiesLineEnds)
{
    auto label = labelWithText(" \r\n line one\r\nline two \n ");
    EXPECT_EQ(label->text(), "line one\nline two");
    EXPECT_EQ(label->attributedText().string(), "line one\nline two");
}

TEST(AttributedLabel, ExtendBottomToFitGrowsTheDrawingRectangle)
{
    auto label = labelWithText("x");
    label->setFrame(CGRect(0, 0, 300, 5));
    label->setExtendBottomToFit(true);
    label->layoutTextNow();
    const CGFloat line = QFontMetricsF(UIFont::systemFontOfSize(15)).height();
    // The frame is lower than one line, so the missing height is rounded up and 10 is added. With
    // a line of 18.3 points that is 5 + 14 + 10 = 29. The tolerance of about a point allows for a
    // layout that rounds the line height differently.
    EXPECT_NEAR(label->drawingRect().height(), 5 + std::ceil(line - 5) + 10, 1.01);
    label->setFrame(CGRect(0, 0, 300, 200));
    label->setExtendBottomToFit(true);
    label->layoutTextNow();
    EXPECT_EQ(label->drawingRect(), CGRect(0, 0, 300, 210)) << "text that fits still grows by 10";
    // The extra height goes below the text, so the top edge stays where it was.
    EXPECT_EQ(label->drawingRect().y(), 0);
}

TEST(AttributedLabel, TouchesFollowTheLinkWhereTheyBegan)
{
    // The link covers indices 3 to 15. Index 8 is its first slash, 15 its final "x" and 0 the "g"
    // of the plain word before it.
    const QString text = "go http://a.cn/x now";
    auto label = labelWithText(text);
    RecordingDelegate d;
    label->setDelegate(&d);
    const CGFloat y = 8;
    const CGFloat onLink = xOf(text, 8);

    label->touchesBegan(CGPoint(onLink, y));
    // The link is picked when the touch begins and held until it ends; the checks after the touch
    // rely on this.
    ASSERT_TRUE(label->activeLink());
    label->touchesEnded(CGPoint(onLink + 2, y));
    EXPECT_EQ(d.asked, (QList<QUrl>{QUrl("http://a.cn/x")})) << "a tap on a link";
    EXPECT_FALSE(label->activeLink());

    d.asked.clear();
    // Starting on the last character means that a short move to the right leaves the link.
    const CGFloat lastOfLink = xOf(text, 15);
    label->touchesBegan(CGPoint(lastOfLink, y));
    label->touchesEnded(CGPoint(lastOfLink + 12, y));
    EXPECT_TRUE(d.asked.isEmpty()) << "ended 12 points away on plain text";

    label->touchesBegan(CGPoint(lastOfLink, y));
    // Makes sure the next check is about the distance moved. If the end point still lay on the
    // link, a tap there would prove nothing about the allowance.
    ASSERT_FALSE(label->linkAtPoint(CGPoint(lastOfLink + 9, y))) << "the end point lies off the link";
    label->touchesEnded(CGPoint(lastOfLink + 9, y));
    EXPECT_EQ(d.asked.size(), 1) << "moved 9 points and off the link: still a tap on the link where it began";

    d.asked.clear();
    label->touchesBegan(CGPoint(xOf(text, 0), y));
    label->touchesEnded(CGPoint(xOf(text, 0), y));
    EXPECT_TRUE(d.asked.isEmpty()) << "no link there";

    // The touch area of a line grows by 5 points above and below.
    EXPECT_TRUE(label->linkAtPoint(CGPoint(onLink, -4)));
    // With the line starting at y 0, -4 is inside the 5 added points and -6 is outside.
    EXPECT_FALSE(label->linkAtPoint(CGPoint(onLink, -6)));
}

TEST(AttributedLabel, TouchesOffTheLinksReachTheViewBehind)
{
    UIView parent(CGRect(0, 0, 300, 100));
    auto* label = new QHAttributedLabel(CGRect(0, 0, 300, 60));
    parent.addSubview(label);
    label->setText("plain text http://a.cn");
    EXPECT_FALSE(label->linkAtPoint(CGPoint(5, 8)));
    EXPECT_TRUE(label->onlyCatchTouchesOnLinks());
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 8), QPointF(5, 8), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // Set explicitly, so that the false read afterwards can only come from the handling of the
    // press.
    press.setAccepted(true);
    QCoreApplication::sendEvent(label, &press);
    EXPECT_FALSE(press.isAccepted()) << "passed on to the parent";
}

TEST(AttributedLabel, LinksTakeTheLinkColourOrTheDelegatesLook)
{
    const QString text = "http://a.cn and https://b.cn or 13812345678";
    auto label = labelWithText(text);
    // Detection is limited to web addresses, which leaves the phone number to be linked by hand in
    // the next step.
    label->setAutomaticallyAddLinksForType(NSTextCheckingTypeLink);
    label->addCustomLink(QUrl("tel:13812345678"), NSMakeRange(text.indexOf("138"), 11));
    label->setLinkColor(UIColor::redColor());
    NSAttributedString s = label->attributedTextWithLinks();
    // These are the first characters of the three links, at 0, 16 and 32. The explicit qsizetype
    // gives the list a single element type.
    for (qsizetype at : {qsizetype(0), text.indexOf("https"), text.indexOf("138")}) {
        EXPECT_EQ(s.attributesAtIndex(at).value(NSForegroundColorAttributeName).value<QColor>(), QColor(Qt::red)) << at;
        EXPECT_EQ(s.attributesAtIndex(at).value(NSUnderlineStyleAttributeName).toInt(), 1) << at;
    }
    // The word between two links must stay plain, which shows that link attributes end with their
    // range.
    EXPECT_FALSE(s.attributesAtIndex(text.indexOf("and")).contains(NSUnderlineStyleAttributeName));
    // Three characters into the number, so the lookup has to work by range and not just by the
    // start of the link.
    const auto custom = label->linkAtCharacterIndex(text.indexOf("138") + 3);
    ASSERT_TRUE(custom);
    EXPECT_EQ(custom->URL, QUrl("tel:13812345678"));

    RecordingDelegate d;
    d.color = UIColor::greenColor();
    d.underline = 0;
    label->setDelegate(&d);
    // Asks again, because the earlier result was built before the delegate was set.
    s = label->attributedTextWithLinks();
    EXPECT_EQ(s.attributesAtIndex(0).value(NSForegroundColorAttributeName).value<QColor>(), QColor(Qt::green));
    // Style 0 removes the attribute altogether instead of storing a zero.
    EXPECT_FALSE(s.attributesAtIndex(0).contains(NSUnderlineStyleAttributeName));
}

TEST(AttributedLabel, DrawsOffscreenWithThePicturesOnTop)
{
    usePictures();
    std::unique_ptr<QHAttributedLabel> label(QHAttributedLabel::labelWithContent(QString::fromUtf8("看:/玫瑰"), CGSize(200, 100)));
    // A white ground cannot pass the red test below, so a hit has to come from something drawn on
    // it.
    label->setBackgroundColor(UIColor::whiteColor());
    const QImage shot = label->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    const CGRect box = CGRectFromString(label->imageInfoArr().value(0).labelRect);
    bool red = false;
    // The box is in label points and the image in pixels, so each point is scaled by image size
    // over label size. On a screen with two pixels to the point, x 10 reads pixel 20. One pixel
    // with red above 200 and green below 100 is enough; white fails on green and black text on
    // red.
    for (int x = int(box.left()); x < int(box.right()); ++x)
        for (int y = int(box.top()); y < int(box.bottom()); ++y)
            red = red || (qRed(shot.pixel(x * shot.width() / int(label->frame().width()), y * shot.height() / int(label->frame().height()))) > 200 &&
                          qGreen(shot.pixel(x * shot.width() / int(label->frame().width()), y * shot.height() / int(label->frame().height()))) < 100);
    EXPECT_TRUE(red) << "the rose is drawn in its box";
}
