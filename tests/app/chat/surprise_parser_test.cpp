// The surprise description reader: the value rules (numbers, lists, which element wins), the file names rebased
// on the description's folder, every refusal, and the defences against outside documents (type declarations,
// entities, size, undefined numbers).
#include "Chat/SurpriseFactory.h"
#include "Chat/SurpriseXMLParser.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

#include "qstring_print.h"

namespace {

// A description with the given stage values, and one actor with one bone (BONE: its value elements) holding
// one segment (BA: its value elements).
QByteArray doc(const QByteArray& stageValues, const QByteArray& bone = "<rect_ltwhxy>0,0,40,40</rect_ltwhxy>",
               const QByteArray& ba = "<start_end>0,1</start_end>")
{
    // Duration and canvas are already valid here, so a test adds only the values it is about; one
    // that needs another canvas or duration replaces the text or writes a whole document.
    return "<stage><duration>1000</duration><width_height>320,480</width_height>" + stageValues + "<actor><bone>" + bone
           + "<ba>" + ba + "</ba></bone></actor></stage>";
}

std::unique_ptr<SurpriseStage> parse(const QByteArray& xml, const QString& folder = QStringLiteral("/f/"))
{
    // A refused description comes back as a null pointer. The default folder ends in a slash, and
    // the expected file names are that folder plus a last path component.
    return SurpriseXMLParser::parseDocument(xml, folder);
}

// Both helpers return references into the stage, so the caller has to keep the parsed stage in a
// variable while using them.
const SurpriseBone& firstBone(const SurpriseStage& s) { return *s.actorAry.at(0)->boneAry.at(0); }
const SurpriseBA& firstBA(const SurpriseStage& s) { return *firstBone(s).baAry.at(0); }

TEST(SurpriseParser, NumbersReadTheirLeadingDecimalAndNothingUndefined)
{
    // Leading white space is skipped and reading stops at the first character that no longer fits:
    // "9,1" gives 9, and "1e" gives 1 because the exponent has no digits. Too large a number is
    // clipped to the limit with its sign kept.
    const struct {
        const char* text;
        double value;
    } cases[] = {
        {"12", 12},       {"  7.5xyz", 7.5}, {"-3e2", -300}, {"+4", 4},    {"abc", 0},     {"", 0},
        {" ", 0},         {".5", 0.5},       {"1e", 1},      {"inf", 0},   {"nan", 0},     {"--2", 0},
        {"1e400", SurpriseXMLParser::kMaxValue}, {"-1e30", -SurpriseXMLParser::kMaxValue}, {"\n\t9,1", 9},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SurpriseXMLParser::number(QString::fromUtf8(c.text)), c.value) << c.text;
    // This matters for the counts: an empty element is a list of one, so it is refused wherever
    // two values are needed.
    EXPECT_EQ(SurpriseXMLParser::list(""), QList<double>{0}) << "an empty element is one item";
    EXPECT_EQ(SurpriseXMLParser::list("1,,3"), (QList<double>{1, 0, 3}));
    EXPECT_EQ(SurpriseXMLParser::list(" 1, 2"), (QList<double>{1, 2}));
}

TEST(SurpriseParser, StageValuesDefaultsAndRebasedFileNames)
{
    // Position, duration and canvas lose their fraction, 1500.9 becoming 1500 and 320.8 becoming
    // 320, while the two scale elements keep theirs.
    auto s = parse("<stage><id>7</id><name>rose</name><pic>sub/dir/sheet.png</pic><pic_name>x/y/sprite.png</pic_name>"
                   "<media>a.wav</media><position>2.9</position><duration>1500.9</duration>"
                   "<width_height>320.8,480</width_height><src_scale>2,0.5</src_scale><scale_type>0.5</scale_type></stage>");
    ASSERT_TRUE(s);
    const StageParam& p = *s->stageParam;
    EXPECT_EQ(p.ID, "7");
    EXPECT_EQ(p.name, "rose");
    EXPECT_EQ(p.picFile, "/f/sprite.png") << "pic_name wins and only its last component counts";
    EXPECT_EQ(p.audioFile, "/f/a.wav");
    EXPECT_EQ(p.position, 2);
    EXPECT_EQ(p.duration, 1500.0f);
    EXPECT_EQ(p.canvasWidth, 320.0f);
    EXPECT_EQ(p.canvasHeight, 480.0f);
    EXPECT_EQ(p.srcScaleX, 2.0f);
    EXPECT_EQ(p.srcScaleY, 0.5f);
    EXPECT_EQ(p.scaleType, 0.5f);
    EXPECT_TRUE(s->actorAry.empty());

    // The last component of "../.." is "..", which would lead out of the folder, so it leaves the
    // picture name null and the stage still loads.
    auto d = parse("<stage><duration>10</duration><width_height>1,1</width_height><pic>../..</pic></stage>");
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->stageParam->picFile.isNull()) << "a name that is no file name is no picture";
    EXPECT_TRUE(d->stageParam->audioFile.isNull()) << "no media: silence";
    EXPECT_EQ(d->stageParam->ID, "");
    EXPECT_EQ(d->stageParam->scaleType, 1.0f);
    EXPECT_EQ(d->stageParam->srcScaleX, 1.0f);
    EXPECT_EQ(d->stageParam->position, 0);
}

TEST(SurpriseParser, BoneRectanglesAndPivots)
{
    // With four values the pivot is half the size, 30/2 and 40/2, measured within the bone without
    // adding left and top. rect_src gives edges instead: 50 - 10 = 40 wide and 100 - 20 = 80 high,
    // with the pivot at (20,40). It wins when both elements are present.
    const struct {
        const char* bone;
        QRectF rect;
        QPointF anchor;
    } cases[] = {
        {"<rect_ltwhxy>10,20,30,40</rect_ltwhxy>", {10, 20, 30, 40}, {15, 20}},
        {"<rect_ltwhxy>10,20,30,40,5,6</rect_ltwhxy>", {10, 20, 30, 40}, {5, 6}},
        {"<rect_src>10,20,50,100</rect_src>", {10, 20, 40, 80}, {20, 40}},
        {"<rect_src>10,20,50,100</rect_src><rect_ltwhxy>1,2,3,4,5,6</rect_ltwhxy>", {10, 20, 40, 80}, {20, 40}},
        {"<other>1</other>", {0, 0, 0, 0}, {0, 0}},
    };
    for (const auto& c : cases) {
        auto s = parse(doc("", c.bone));
        ASSERT_TRUE(s) << c.bone;
        EXPECT_EQ(firstBone(*s).boneParam->rcBound, c.rect) << c.bone;
        EXPECT_EQ(firstBone(*s).boneParam->ptAnchor, c.anchor) << c.bone;
    }
}

TEST(SurpriseParser, SegmentValues)
{
    const QByteArray bone40 = "<rect_ltwhxy>0,0,40,40</rect_ltwhxy>";
    {
        // The start factors are the rectangle's size over the bone's: 80/40 = 2 and 40/40 = 1. The
        // anchor is the rectangle's middle, (40,20), and the end takes it over as no end rectangle
        // is given.
        auto s = parse(doc("", bone40, "<start_end>0.2,0.6</start_end><rect_from>0,0,80,40</rect_from>"));
        ASSERT_TRUE(s);
        const SurpriseBA& ba = firstBA(*s);
        EXPECT_EQ(ba.runFrom, 0.2f);
        EXPECT_EQ(ba.runTo, 0.6f);
        EXPECT_EQ(ba.anchorFrom, QPointF(40, 20));
        EXPECT_EQ(ba.anchorTo, QPointF(40, 20));
        EXPECT_EQ(ba.xScaleFrom, 2.0f);
        EXPECT_EQ(ba.yScaleFrom, 1.0f);
        EXPECT_EQ(ba.xScaleTo, 1.0f) << "rect_from sets only the start factors";
        EXPECT_EQ(ba.boneBound, QRectF(0, 0, 40, 40));
    }
    {
        // rect_to alone would give end factors of 20/40 = 0.5 and 80/40 = 2. The first four items
        // of rect_smft replace both pairs of factors, the next two are the start point, and a
        // seventh alone makes no end point.
        auto s = parse(doc("", bone40, "<rect_to>0,0,20,80</rect_to><rect_smft>1,2,3,4,5,6,7</rect_smft>"));
        ASSERT_TRUE(s);
        const SurpriseBA& ba = firstBA(*s);
        EXPECT_EQ(ba.xScaleFrom, 1.0f);
        EXPECT_EQ(ba.yScaleFrom, 2.0f);
        EXPECT_EQ(ba.xScaleTo, 3.0f) << "rect_smft overrides rect_to";
        EXPECT_EQ(ba.yScaleTo, 4.0f);
        EXPECT_EQ(ba.anchorFrom, QPointF(5, 6));
        EXPECT_EQ(ba.anchorTo, QPointF(5, 6)) << "7 items: the end keeps the start";
        EXPECT_EQ(ba.runFrom, 0.0f) << "no span given: 0 to 0";
        EXPECT_EQ(ba.runTo, 0.0f);
    }
    {
        // Two items of rect_ft set the start and the end alike, so the end point (7,8) from
        // rect_smftft is lost too.
        auto s = parse(doc("", bone40, "<rect_smftft>1,1,1,1,5,6,7,8</rect_smftft><rect_ft>9,10</rect_ft>"));
        ASSERT_TRUE(s);
        EXPECT_EQ(firstBA(*s).anchorFrom, QPointF(9, 10)) << "rect_ft is read last";
        EXPECT_EQ(firstBA(*s).anchorTo, QPointF(9, 10));
        // Without rect_ft the last two of the eight items stay as the end point.
        auto e = parse(doc("", bone40, "<rect_smftft>1,1,1,1,5,6,7,8</rect_smftft>"));
        EXPECT_EQ(firstBA(*e).anchorTo, QPointF(7, 8));
        // Four items give the start and the end separately, here (1,2) and (3,4).
        auto g = parse(doc("", bone40, "<rect_ft>1,2,3,4</rect_ft>"));
        EXPECT_EQ(firstBA(*g).anchorTo, QPointF(3, 4));
    }
    {
        // Angles are written in degrees and kept in radians, so 90 becomes half of pi.
        auto s = parse(doc("", bone40, "<rotate>0,90</rotate>"));
        ASSERT_TRUE(s);
        EXPECT_FLOAT_EQ(firstBA(*s).rotateTo, float(M_PI / 2));
        EXPECT_EQ(firstBA(*s).rotateAnchor, QPointF(20, 20)) << "the bone's pivot";
        EXPECT_FALSE(firstBA(*s).isRectRotate);
        // A third item alone is no point, so the pivot stays the bone's own.
        auto three = parse(doc("", bone40, "<rotate>0,90,7</rotate>"));
        EXPECT_EQ(firstBA(*three).rotateAnchor, QPointF(20, 20));
        // Four items bring their own pivot, and this element also sets isRectRotate, which plain
        // rotate leaves false.
        auto r = parse(doc("", bone40, "<rect_rotate>-180,0,3,4</rect_rotate>"));
        EXPECT_FLOAT_EQ(firstBA(*r).rotateFrom, float(-M_PI));
        EXPECT_EQ(firstBA(*r).rotateAnchor, QPointF(3, 4));
        EXPECT_TRUE(firstBA(*r).isRectRotate);
    }
    {
        // "alpha" is read after "start_end_invisible", whatever the order in the file.
        auto s = parse(doc("", bone40, "<alpha>255,0</alpha><start_end_invisible>0.1,0.3</start_end_invisible>"));
        // start_end_invisible sets the span and makes the segment clear from start to end; alpha
        // then replaces only the alpha values, 255 becoming 1, and the span of 0.1 to 0.3 remains.
        ASSERT_TRUE(s);
        EXPECT_EQ(firstBA(*s).alphaFrom, 1.0f);
        EXPECT_EQ(firstBA(*s).alphaTo, 0.0f);
        EXPECT_EQ(firstBA(*s).runTo, 0.3f);
        // The same span without alpha shows what the element does alone: both ends stay at 0.
        auto hidden = parse(doc("", bone40, "<start_end_invisible>0.1,0.3</start_end_invisible>"));
        EXPECT_EQ(firstBA(*hidden).alphaFrom, 0.0f);
        EXPECT_EQ(firstBA(*hidden).alphaTo, 0.0f);
    }
    {
        // The first element of a name counts; a bone without an area gives neutral factors, never undefined ones.
        auto s = parse(doc("", "", "<start_end>0,0.5</start_end><start_end>0.5,1</start_end><rect_from>0,0,10,10</rect_from>"));
        // The bone's size is 0 by 0, so 10/0 would be infinite; the factor falls back to 1.
        ASSERT_TRUE(s);
        EXPECT_EQ(firstBA(*s).runTo, 0.5f);
        EXPECT_EQ(firstBA(*s).xScaleFrom, 1.0f);
        EXPECT_EQ(firstBA(*s).yScaleFrom, 1.0f);
    }
}

TEST(SurpriseParser, RefusesBadCountsAndDocuments)
{
    // Most cases are the accepted base document with a single fault, so each refusal points to one
    // rule. A duration of 0.9 loses its fraction and counts as 0. The entity in the type
    // declaration would expand to the valid 1000, so it is the declaration that gets the document
    // refused. The oversized one is well formed and merely padded with spaces past kMaxBytes.
    const struct {
        const char* why;
        QByteArray xml;
    } refused[] = {
        {"another root", "<surprise><duration>1</duration><width_height>1,1</width_height></surprise>"},
        {"malformed", "<stage><duration>1</duration>"},
        {"empty", ""},
        {"width_height of 3", doc("").replace("320,480", "320,480,1")},
        {"src_scale of 1", doc("<src_scale>2</src_scale>")},
        {"rect_ltwhxy of 5", doc("", "<rect_ltwhxy>1,2,3,4,5</rect_ltwhxy>")},
        {"rect_src of 3", doc("", "<rect_src>1,2,3</rect_src>")},
        {"start_end of 3", doc("", "", "<start_end>0,1,2</start_end>")},
        {"start_end_invisible of 1", doc("", "", "<start_end_invisible>0</start_end_invisible>")},
        {"alpha of 1", doc("", "", "<alpha>255</alpha>")},
        {"rect_from of 5", doc("", "", "<rect_from>1,2,3,4,5</rect_from>")},
        {"rect_to of 2", doc("", "", "<rect_to>1,2</rect_to>")},
        {"rect_smft of 5", doc("", "", "<rect_smft>1,2,3,4,5</rect_smft>")},
        {"rect_smftft of 1", doc("", "", "<rect_smftft>1</rect_smftft>")},
        {"rect_ft of 1", doc("", "", "<rect_ft>1</rect_ft>")},
        {"rotate of 1", doc("", "", "<rotate>90</rotate>")},
        {"rect_rotate of 1", doc("", "", "<rect_rotate></rect_rotate>")},
        {"no canvas", "<stage><duration>10</duration></stage>"},
        {"zero canvas height", "<stage><duration>10</duration><width_height>320,0</width_height></stage>"},
        {"no duration", "<stage><width_height>320,480</width_height></stage>"},
        {"duration below 1", "<stage><duration>0.9</duration><width_height>320,480</width_height></stage>"},
        {"negative canvas", "<stage><duration>10</duration><width_height>-320,-480</width_height></stage>"},
        {"a type declaration", "<!DOCTYPE stage [<!ENTITY a \"1000\">]>" + doc("").replace("1000", "&a;")},
        {"an outside entity", "<!DOCTYPE stage SYSTEM \"http://example.invalid/x.dtd\">" + doc("")},
        {"an undeclared entity", doc("").replace("1000", "&a;")},
        {"too large", doc(QByteArray(SurpriseXMLParser::kMaxBytes, ' '))},
    };
    for (const auto& c : refused)
        EXPECT_FALSE(parse(c.xml)) << c.why;
    // Without this check a parser that refused everything would pass the whole table.
    EXPECT_TRUE(parse(doc("<!-- a comment -->"))) << "the base document loads";
    // An unreadable value is refused only through what its 0 breaks, as with a canvas side or the
    // duration.
    EXPECT_TRUE(parse(doc("<position>x</position>"))) << "numbers that do not parse read 0 and are not refused";
}

TEST(SurpriseParser, FactoryLoadsAFolderAndSetsTheParentLayer)
{
    QTemporaryDir dir;
    // The factory is given only the folder, and reads the description from config.xml inside it.
    QFile f(dir.filePath("config.xml"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Neither an absolute path nor ".." leads outside the folder: only the last component is kept.
    f.write(doc("<pic>/etc/sheet.png</pic><media_name>../../s.wav</media_name>"));
    // Closing writes the buffered bytes out, so the factory below reads a complete file.
    f.close();
    SurpriseLayerPtr parent = SurpriseLayer::layer();
    auto stage = SurpriseFactory::createSurprise(dir.path(), parent);
    ASSERT_TRUE(stage);
    // The stage holds its parent layer weakly, so the caller has to keep the layer alive.
    EXPECT_EQ(stage->stageParam->parentLayer.lock(), parent);
    // The path is passed without a closing slash, and the file names must still get one.
    EXPECT_EQ(stage->stageParam->picFile, dir.path() + "/sheet.png");
    EXPECT_EQ(stage->stageParam->audioFile, dir.path() + "/s.wav");
    EXPECT_FALSE(stage->isRunning()) << "the factory starts nothing";
    EXPECT_FALSE(SurpriseFactory::createSurprise(dir.path() + "/missing", parent));
}

} // namespace
