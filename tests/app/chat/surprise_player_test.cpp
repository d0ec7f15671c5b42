// The surprise player: the stage fitted into its parent layer, bones cut from the sheet and scaled, segments
// applied (pivot path, size, rotation about a pivot, opacity, hidden spans, spans without length, bones without
// area), the refresh ticks on a stepped clock up to the stage's end, the sound, the one-at-a-time manager, the
// logo lookup, and the layer tree actually drawn over a view.
#include "Chat/SurpriseAudioPlayer.h"
#include "Chat/SurpriseManager.h"
#include "Chat/SurpriseXMLParser.h"
#include "clone_paths.h"
#include "uikit/UIClock.h"
#include "uikit/UIView.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

#include "qstring_print.h"

namespace {

// Single-precision progress: positions and sizes agree to a thousandth of a point.
#define EXPECT_POINT(actual, expected)                                                                                 \
    do {                                                                                                               \
        const QPointF a_ = (actual), e_ = (expected);                                                                  \
        EXPECT_NEAR(a_.x(), e_.x(), 1e-3) << #actual;                                                                  \
        EXPECT_NEAR(a_.y(), e_.y(), 1e-3) << #actual;                                                                  \
    } while (0)
// Compares two opposite corners, so a wrong size fails as well as a wrong place. The locals are
// named differently from those of EXPECT_POINT, which expands inside this block: an inner a_
// initialised from an outer a_ would read itself.
#define EXPECT_RECT(actual, expected)                                                                                  \
    do {                                                                                                               \
        const QRectF r_ = (actual), x_ = (expected);                                                                   \
        EXPECT_POINT(r_.topLeft(), x_.topLeft());                                                                      \
        EXPECT_POINT(r_.bottomRight(), x_.bottomRight());                                                              \
    } while (0)

// A surprise folder: config.xml from the given text, a 80 x 40 sheet (left half red, right half blue), a sound.
class SurpriseFolder {
public:
    explicit SurpriseFolder(const QByteArray& config)
    {
        write("config.xml", config);
        QImage sheet(80, 40, QImage::Format_ARGB32);
        sheet.fill(Qt::red);
        // The painter is a temporary that is gone at the end of this statement, so painting has
        // finished before the sheet is saved.
        QPainter(&sheet).fillRect(40, 0, 40, 40, Qt::blue);
        sheet.save(m_dir.filePath("sheet.png"));
        write("sound.wav", "RIFF");
    }
    void write(const QString& name, const QByteArray& bytes)
    {
        QFile f(m_dir.filePath(name));
        // A file that cannot be opened is skipped without a word; the test then fails later, where
        // the folder is loaded or its sheet is used.
        if (f.open(QIODevice::WriteOnly))
            f.write(bytes);
    }
    QString path() const { return m_dir.path(); }

private:
    // Deletes the folder when this object goes, so the object has to outlive whatever still reads
    // its files.
    QTemporaryDir m_dir;
};

// Wraps the bones in a single actor. The extra elements land beside the actor, at stage level,
// which is where the tests put position, scale_type and src_scale.
QByteArray stageXml(const QByteArray& bones, const QByteArray& extra = "")
{
    return "<stage><pic>sheet.png</pic><media>sound.wav</media><duration>1600</duration>"
           "<width_height>320,480</width_height>"
           + extra + "<actor>" + bones + "</actor></stage>";
}

// Gives each test a stepped clock, a sound player that only logs, and the layer of a 320 x 568
// view as parent. Tests either drive a prepared stage by hand through run() or let the manager
// play one on clock ticks.
class SurprisePlayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UIClock::setFake(true);
        SurpriseRecordingAudio::install();
        parent = SurpriseLayer::layerOfView(&view);
    }
    // The manager is one object shared by the tests, so its surprise is stopped and its mode reset
    // here, while the parent layer, the logging sound player and the stepped clock are still in
    // place.
    void TearDown() override
    {
        SurpriseManager::getInstance()->stopSurprise();
        SurpriseManager::getInstance()->enterNormalMode();
        SurpriseAudioPlayer::setMaker({});
        UIClock::setFake(false);
    }
    // Loads a stage from a new folder and starts it with false, after which the tests choose the
    // progress themselves through run(). The result is null when loading fails, so callers assert
    // on it before use.
    std::unique_ptr<SurpriseStage> prepared(const QByteArray& xml)
    {
        // Kept in the fixture, so the sheet and the sound stay on disk until the test is over.
        folders.push_back(std::make_unique<SurpriseFolder>(xml));
        auto stage = SurpriseXMLParser::loadSurprise(folders.back()->path() + "/config.xml");
        if (stage) {
            // Has to come before start(), which fits the stage into this parent.
            stage->stageParam->parentLayer = parent;
            stage->start(false);
        }
        return stage;
    }
    // Looks only in the first actor. The pointer is borrowed from the bone and is good only as
    // long as the stage lives.
    static SurpriseLayer* boneLayer(SurpriseStage& s, int bone = 0)
    {
        return s.actorAry.at(0)->boneAry.at(size_t(bone))->boneParam->layer.get();
    }

    UIView view{CGRectMake(0, 0, 320, 568)};
    SurpriseLayerPtr parent;
    std::vector<std::unique_ptr<SurpriseFolder>> folders;
};

// A 320 x 480 stage leaves 88 points free in a 568 high parent: position 0 centres it at 284, 1
// puts it at the top (centre 240), 2 and 7 at the bottom (568 - 240 = 328). In a 480 x 320 parent
// the fit is the smaller of 1.5 and 2/3, and scale type 0.5 halves it: 320 x 2/3 x 0.5 = 320/3
// wide, 160 high. Its centre stays at 160, that of the full-height fit, not at 80.
TEST_F(SurprisePlayerTest, StageFitsItsParentByProportionAndPosition)
{
    const struct {
        QSizeF parentSize;
        int position;
        float scaleType;
        QSizeF size;
        QPointF centre;
    } cases[] = {
        {{320, 568}, 0, 1, {320, 480}, {160, 284}}, {{320, 568}, 1, 1, {320, 480}, {160, 240}},
        {{320, 568}, 2, 1, {320, 480}, {160, 328}}, {{320, 568}, 7, 1, {320, 480}, {160, 328}},
        {{480, 320}, 1, 0.5f, {320.0 / 3, 160}, {240, 160}}, {{0, 0}, 0, 1, {0, 0}, {0, 0}},
    };
    for (const auto& c : cases) {
        view.setFrame(CGRect(QPointF(0, 0), c.parentSize));
        auto s = prepared(stageXml("<bone><rect_src>0,0,40,40</rect_src><ba><start_end>0,1</start_end>"
                                   "<rect_ft>10,10</rect_ft></ba></bone>",
                                   "<position>" + QByteArray::number(c.position) + "</position><scale_type>"
                                       + QByteArray::number(c.scaleType) + "</scale_type>"));
        ASSERT_TRUE(s);
        const SurpriseLayer& layer = *s->stageParam->layer;
        EXPECT_NEAR(layer.bounds().width(), c.size.width(), 0.01) << c.parentSize.width() << " " << c.position;
        EXPECT_NEAR(layer.bounds().height(), c.size.height(), 0.01);
        EXPECT_EQ(layer.position(), c.centre) << c.parentSize.width() << " " << c.position;
        EXPECT_EQ(layer.superlayer(), parent.get());
        SurpriseLayer* bone = boneLayer(*s);
        // The 0 x 0 parent makes every scale zero; a division by such a size would leave a NaN or
        // an infinity in the layer.
        EXPECT_TRUE(std::isfinite(bone->position().x()) && std::isfinite(bone->anchorPoint().x()));
        EXPECT_EQ(bone->isHidden(), c.parentSize.isEmpty()) << "a parent without area shows nothing";
        s->stop();
    }
}

// On a 640 x 1136 canvas one unit is half a point. The second bone asks for 40 x 40 pixels at
// 60,20 on an 80 x 40 sheet, so only 20 x 20 of them exist; the third starts at x = 100, past the
// right edge.
TEST_F(SurprisePlayerTest, BonesAreCutScaledAndClippedToTheSheet)
{
    auto s = prepared(stageXml("<bone><rect_src>0,0,40,40</rect_src></bone>"
                               "<bone><rect_ltwhxy>60,20,40,40</rect_ltwhxy></bone>"
                               "<bone><rect_ltwhxy>100,0,10,10</rect_ltwhxy></bone>",
                               "<src_scale>2,2</src_scale>")
                          .replace("320,480", "640,1136"));
    ASSERT_TRUE(s);
    EXPECT_FLOAT_EQ(s->stageParam->canvasRatioX, 0.5f);
    EXPECT_EQ(boneLayer(*s, 0)->bounds(), QRectF(0, 0, 40, 40)) << "40 pixels x 2 units x 0.5 points";
    EXPECT_EQ(boneLayer(*s, 0)->contents().size(), QSize(40, 40));
    EXPECT_EQ(boneLayer(*s, 0)->contents().toImage().pixelColor(5, 5), QColor(Qt::red));
    EXPECT_EQ(s->actorAry[0]->boneAry[1]->boneParam->rcBound, QRectF(60, 20, 20, 20)) << "clipped to the sheet";
    // Pixel 5,5 of this cut is 65,25 on the sheet, in the blue half; a cut that ignored its offset
    // would show red.
    EXPECT_EQ(boneLayer(*s, 1)->contents().toImage().pixelColor(5, 5), QColor(Qt::blue));
    EXPECT_FALSE(s->actorAry[0]->boneAry[2]->isDrawable()) << "entirely outside the sheet: nothing to show";
    EXPECT_TRUE(boneLayer(*s, 0)->isHidden()) << "no segment: hidden";
    // The bone with nothing to draw still has its layer in the tree.
    EXPECT_EQ(s->stageParam->layer->sublayers().size(), 3u);
}

TEST_F(SurprisePlayerTest, SegmentsMoveSizeTurnAndFadeTheBone)
{
    // Stage 320 x 480 on a 320 x 568 parent: one canvas unit is one point. Bone 40 x 40, pivot in its middle.
    auto s = prepared(stageXml(
        "<bone><rect_src>0,0,40,40</rect_src>"
        "<ba><start_end>0.2,0.6</start_end><rect_ft>0,0,100,200</rect_ft><alpha>0,255</alpha></ba>"
        "<ba><start_end>0.6,0.8</start_end><rect_from>0,0,80,40</rect_from><rect_to>0,0,40,80</rect_to></ba>"
        "<ba><start_end>0.8,0.9</start_end><rect_ft>50,50</rect_ft></ba>"
        "<ba><start_end>0.9,1</start_end><rect_ft>50,50</rect_ft><rotate>0,90,0,0</rotate></ba></bone>"
        "<bone><rect_src>0,0,40,40</rect_src><ba><start_end_invisible>0,0.5</start_end_invisible></ba>"
        "<ba><start_end>0.5,1</start_end><rect_ft>7,7</rect_ft></ba></bone>"
        "<bone><rect_src>0,0,40,40</rect_src><ba><start_end>0.5,0.5</start_end><rect_ft>1,1</rect_ft></ba></bone>"
        "<bone><rect_src>0,0,0,40</rect_src><ba><start_end>0,1</start_end><rect_ft>1,1</rect_ft></ba></bone>"));
    ASSERT_TRUE(s);
    SurpriseLayer* a = boneLayer(*s, 0);
    SurpriseLayer* hiding = boneLayer(*s, 1);
    EXPECT_TRUE(a->isHidden()) << "no segment covers 0";

    // (0.5 - 0.2) / 0.4 = 0.75, so the pivot is three quarters of the way from 0,0 to 100,200, and
    // alpha is 0.75 of the way from 0 to 255.
    s->run(0.5f); // t = 0.75 on the first segment
    EXPECT_FALSE(a->isHidden());
    EXPECT_POINT(a->position(), QPointF(75, 150));
    EXPECT_POINT(a->anchorPoint(), QPointF(0.5, 0.5));
    EXPECT_NEAR(a->opacity(), 0.75, 1e-6);
    EXPECT_RECT(a->bounds(), QRectF(0, 0, 40, 40)); // scale 1: the size stays
    // Progress 0.5 ends the hidden span and also begins the next segment; the earlier one in the
    // list wins.
    EXPECT_TRUE(hiding->isHidden()) << "a hidden span hides";
    // Its span 0.5 to 0.5 does contain this progress, but the fraction within it would be 0
    // divided by 0.
    EXPECT_TRUE(boneLayer(*s, 2)->isHidden()) << "a span without length is never applied";
    EXPECT_TRUE(boneLayer(*s, 3)->isHidden()) << "a bone without area stays hidden";

    // Had the second segment won, the pivot would be at 40,20, the middle of its 80 x 40 start
    // rectangle.
    s->run(0.6f); // the shared boundary: the first segment at t = 1
    EXPECT_POINT(a->position(), QPointF(100, 200));
    EXPECT_NEAR(a->opacity(), 1, 1e-6);
    EXPECT_FALSE(hiding->isHidden()) << "the next covering segment shows the bone again";
    EXPECT_POINT(hiding->position(), QPointF(7, 7));

    s->run(0.7f); // half way from 80 x 40 to 40 x 80
    EXPECT_RECT(a->bounds(), QRectF(0, 0, 60, 60));
    EXPECT_POINT(a->position(), QPointF(30, 30));

    // The size is state kept on the layer, so this result depends on run(0.7f) having gone before;
    // reordering or dropping runs changes what is expected here.
    s->run(0.85f);
    EXPECT_RECT(a->bounds(), QRectF(0, 0, 60, 60)); // a segment of scale 1 keeps the size an earlier one left

    s->run(0.95f); // half a turn of 90 degrees about the bone's top-left corner
    EXPECT_NEAR(a->rotation(), M_PI / 4, 1e-6);
    EXPECT_POINT(a->anchorPoint(), QPointF(0, 0));
    // The pivot path gives the middle of the bone, 50,50. With the anchor moved to the top-left
    // corner, the position has to move by half of 60 as well, or the bone would jump when the turn
    // begins.
    EXPECT_POINT(a->position(), QPointF(50 - 30, 50 - 30)); // the unturned bone stays where its pivot path put it
    EXPECT_RECT(a->frame(), QRectF(20, 20, 60, 60));

    for (int i = 0; i < 4; ++i) {
        SurpriseLayer* l = boneLayer(*s, i);
        for (double v : {l->position().x(), l->position().y(), l->anchorPoint().x(), l->anchorPoint().y(),
                         l->bounds().width(), l->rotation(), l->opacity()})
            EXPECT_TRUE(std::isfinite(v)) << "bone " << i;
    }
}

// The duration is 1600 ms and the path runs from 0,0 to 160,320, so 800 ms after the first tick
// the bone is at 80,160.
TEST_F(SurprisePlayerTest, TicksRunTheElapsedFractionAndTheStageEndsItself)
{
    SurpriseFolder folder(stageXml("<bone><rect_src>0,0,40,40</rect_src><ba><start_end>0,1</start_end>"
                                   "<rect_ft>0,0,160,320</rect_ft></ba></bone>"));
    SurpriseManager* m = SurpriseManager::getInstance();
    EXPECT_TRUE(m->startSurprise(folder.path(), parent));
    ASSERT_TRUE(m->surprise());
    EXPECT_TRUE(m->isRunning());
    EXPECT_EQ(SurpriseRecordingAudio::log(), QStringList{"play " + folder.path() + "/sound.wav"});
    SurpriseLayer* bone = boneLayer(*m->surprise());
    EXPECT_POINT(bone->position(), QPointF(0, 0)); // prepared at progress 0

    UIClock::advance(SurpriseStage::kFrameMs); // the first tick: the time starts here
    UIClock::advance(800);
    EXPECT_POINT(bone->position(), QPointF(80, 160)); // half the time: half the path
    UIClock::advance(800);
    EXPECT_POINT(bone->position(), QPointF(160, 320)); // a tick at the duration runs the end
    // The tick that reaches the duration still draws the last state; the stage is taken down only
    // on the tick after it.
    EXPECT_TRUE(m->isRunning());
    EXPECT_EQ(parent->sublayers().size(), 1u);

    UIClock::advance(SurpriseStage::kFrameMs);
    EXPECT_FALSE(m->isRunning());
    EXPECT_TRUE(parent->sublayers().empty()) << "the stage removed its layer";
    EXPECT_EQ(SurpriseRecordingAudio::log().last(), "stop " + folder.path() + "/sound.wav");
    EXPECT_EQ(UIClock::pendingCount(), 0) << "no tick is left";
}

TEST_F(SurprisePlayerTest, ManagerPlaysOneAtATimeInEitherMode)
{
    SurpriseFolder first(stageXml("<bone><rect_src>0,0,40,40</rect_src></bone>"));
    // No other.wav is written to the folder: the logging player records the path it is given, so
    // the name alone tells the two stages apart.
    SurpriseFolder second(stageXml("<bone><rect_src>0,0,40,40</rect_src></bone>").replace("sound.wav", "other.wav"));
    SurpriseManager* m = SurpriseManager::getInstance();
    m->enterStopMode();
    EXPECT_TRUE(m->isStopMode());
    m->startSurprise(first.path(), parent);
    EXPECT_TRUE(m->isRunning()) << "stop mode is the callers' to honour";
    m->startSurprise(second.path(), parent);
    EXPECT_EQ(parent->sublayers().size(), 1u) << "the first stage's layer went at once";
    EXPECT_EQ(SurpriseRecordingAudio::log(),
              (QStringList{"play " + first.path() + "/sound.wav", "stop " + first.path() + "/sound.wav",
                           "play " + second.path() + "/other.wav"}));

    // The running surprise is stopped even though the new one cannot be loaded.
    m->startSurprise(second.path() + "/missing", parent);
    EXPECT_FALSE(m->isRunning()) << "a folder that cannot be read plays nothing";
    EXPECT_TRUE(parent->sublayers().empty());
    // True although nothing is playing, so the result does not tell whether a surprise was
    // stopped.
    EXPECT_TRUE(m->stopSurprise());
    EXPECT_FALSE(m->isRunning());
}

TEST_F(SurprisePlayerTest, FindsTheLogoByName)
{
    const struct {
        QStringList files;
        QString logo; // empty: none
    } cases[] = {
        {{"config.xml", "rose_logo.png"}, "rose_logo.png"},
        {{"config.xml", "dialog_chat_item_rose.png"}, "dialog_chat_item_rose.png"},
        {{"config.xml", "sheet.png"}, ""},
        {{}, ""},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        for (const QString& f : c.files) {
            QFile file(dir.filePath(f));
            // Opening for writing creates an empty file, which is enough because the logo is found
            // by name.
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        const QString found = SurpriseManager::findLogoFile(dir.path());
        EXPECT_EQ(found, c.logo.isEmpty() ? QString() : dir.path() + "/" + c.logo) << c.files.join(",").toStdString();
    }
    // A null QString compares equal to an empty one, so the table above cannot tell them apart;
    // this line asks for null.
    EXPECT_TRUE(SurpriseManager::findLogoFile("/nonexistent/folder").isNull());
}

TEST_F(SurprisePlayerTest, TheTreeIsDrawnOverTheView)
{
    // The view is made as large as the stage, so one canvas unit is one pixel and the stage has no
    // offset; at 568 high it would sit 44 points lower.
    view.setFrame(CGRectMake(0, 0, 320, 480));
    auto s = prepared(stageXml("<bone><rect_src>0,0,40,40</rect_src><ba><start_end>0,1</start_end>"
                               "<rect_ft>100,100</rect_ft><alpha>255,255</alpha></ba></bone>"
                               "<bone><rect_src>40,0,80,40</rect_src><ba><start_end>0,1</start_end>"
                               "<rect_ft>200,300</rect_ft><rotate>45,45</rotate></ba></bone>"));
    ASSERT_TRUE(s);
    s->run(0.5f);
    QImage image(320, 480, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    parent->renderTree(&painter);
    painter.end();
    EXPECT_EQ(image.pixelColor(100, 100), QColor(Qt::red)) << "the red bone centred on its pivot";
    // The red bone covers 80 to 120, so 82 is inside and 77 outside.
    EXPECT_EQ(image.pixelColor(82, 100), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(77, 100), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(200, 300), QColor(Qt::blue));
    // Half the diagonal of a 40 x 40 square is about 28.3, so the turned bone reaches down to
    // about 328, the unturned one only to 320. The corner point 18,18 from the pivot lies inside
    // the unturned square but outside the turned one, as 18 + 18 is more than 28.3.
    EXPECT_EQ(image.pixelColor(200, 326), QColor(Qt::blue)) << "turned 45 degrees: its corner reaches further down";
    EXPECT_EQ(image.pixelColor(218, 318), QColor(Qt::white)) << "and its side corner goes";
}

TEST_F(SurprisePlayerTest, OurOwnSurprisesPlayToTheirEnd)
{
    QStringList folders;
    for (const QString& group : QDir(QString::fromStdString(oltest::sourcePath("resources/surprise"))).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        for (const QString& code : QDir(QString::fromStdString(oltest::sourcePath("resources/surprise/")) + group).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            folders.append(QString::fromStdString(oltest::sourcePath("resources/surprise/")) + group + "/" + code);
    // Without this a wrong resource path would give an empty list, and the loop below would pass
    // without testing a thing.
    ASSERT_GE(folders.size(), 5);
    SurpriseManager* m = SurpriseManager::getInstance();
    for (const QString& folder : folders) {
        SCOPED_TRACE(folder.toStdString());
        EXPECT_FALSE(SurpriseManager::findLogoFile(folder).isNull());
        m->startSurprise(folder, parent);
        ASSERT_TRUE(m->isRunning());
        SurpriseStage* stage = m->surprise();
        EXPECT_FALSE(stage->stageParam->wholeImage.isNull());
        EXPECT_EQ(SurpriseRecordingAudio::log().last(), "play " + folder + "/sound.wav");
        int shown = 0;
        // The first tick only starts the time, so the elapsed time never passes the duration
        // inside this loop and the borrowed stage pointer stays good.
        for (qint64 t = 0; t <= qint64(stage->stageParam->duration); t += SurpriseStage::kFrameMs) {
            UIClock::advance(SurpriseStage::kFrameMs);
            for (const SurpriseLayerPtr& bone : stage->stageParam->layer->sublayers()) {
                // Counts over all bones and frames, since a bone may rightly be hidden for part of
                // the time.
                shown += bone->isHidden() ? 0 : 1;
                for (double v : {bone->position().x(), bone->position().y(), bone->bounds().width(), bone->rotation(), bone->opacity()})
                    ASSERT_TRUE(std::isfinite(v));
            }
        }
        EXPECT_GT(shown, 0) << "something is seen";
        // Two frames are needed when the duration is not a multiple of the frame: one tick to pass
        // the duration and draw the end, another to take the stage down.
        UIClock::advance(2 * SurpriseStage::kFrameMs);
        EXPECT_FALSE(m->isRunning());
        EXPECT_TRUE(parent->sublayers().empty());
    }
}

} // namespace
