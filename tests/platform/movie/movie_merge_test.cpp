// The merge of a clip's segments: the square of the smallest side, the whole recorded length at 30 pictures a
// second, turned segments upright, sound joined with silence for a silent segment (no track when none has sound),
// the index before the pictures, and a result that does not match the recorded length refused without a file.
#include "movie/OLMovieFile.h"
#include "movie/OLMovieMerge.h"
#include "movie/OLTestMovie.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

// Writes short test movies, merges them and checks the result from three sides: OLReadMovieInfo
// for size, length, turn and sound, FFmpeg for the picture rate, and a walk over the raw boxes for
// their order. The fixture owns the temporary directory in which path() and segment() place files,
// so each test starts with an empty one and its movies go away with it. Expected lengths are
// passed to the merge by hand and must agree with the seconds given to segment().
class MovieMergeTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir.filePath(name); }
    // A failed write is only recorded, since an ASSERT cannot be used in a function that returns a
    // value; the path comes back anyway and the test goes on.
    QString segment(const QString& name, double seconds, int rotation = 0, bool sound = true, int width = 640,
                    int height = 480)
    {
        OLTestMovieSpec spec;
        spec.seconds = seconds;
        spec.rotation = rotation;
        spec.withTone = sound;
        spec.width = width;
        spec.height = height;
        QString error;
        const QString p = path(name);
        EXPECT_TRUE(OLWriteTestMovie(p, spec, &error)) << error.toStdString();
        return p;
    }
    QTemporaryDir dir;
};

// The types of the file's top-level boxes, in order.
QStringList topLevelBoxes(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = f.readAll();
    QStringList types;
    qint64 at = 0;
    // A box starts with a 32-bit big-endian size, which counts the header too, and a four-letter
    // type, so fewer than 8 remaining bytes cannot hold another one.
    while (at + 8 <= bytes.size()) {
        qint64 size = qFromBigEndian<quint32>(bytes.constData() + at);
        const QString type = QString::fromLatin1(bytes.mid(at + 4, 4));
        // Size 1 means that the real size follows the type as 64 bits; size 0 means that the box
        // runs to the end of the file.
        if (size == 1 && at + 16 <= bytes.size())
            size = qint64(qFromBigEndian<quint64>(bytes.constData() + at + 8));
        else if (size == 0)
            size = bytes.size() - at;
        // A size smaller than the header would stall the walk or send it backwards, so it ends
        // here with the types found so far.
        if (size < 8)
            break;
        types << type;
        at += size;
    }
    return types;
}

// The average picture rate of the file's video track.
double pictureRate(const QString& file)
{
    AVFormatContext* in = nullptr;
    // A failed open frees the context itself, so nothing needs closing; the rate 0 then falls
    // outside the test's 29.5 to 30.5.
    if (avformat_open_input(&in, file.toUtf8().constData(), nullptr, nullptr) < 0)
        return 0;
    avformat_find_stream_info(in, nullptr);
    double rate = 0;
    const int video = av_find_best_stream(in, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (video >= 0)
        rate = av_q2d(in->streams[video]->avg_frame_rate);
    avformat_close_input(&in);
    return rate;
}

// Mean absolute difference of two pictures of one size, per channel (0..255).
double difference(const QImage& a, const QImage& b)
{
    // The largest possible difference, so a wrong size cannot pass as a close match.
    if (a.size() != b.size())
        return 255;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    // Three channels per pixel: pictures that differ by 12 in red alone give 4.
    return sum / (3.0 * a.width() * a.height());
}

TEST_F(MovieMergeTest, TwoSegmentsGiveTheSquareOfTheSmallerSideForTheirWholeLengthWithTheIndexFirst)
{
    const QStringList segments{segment("a.mov", 2.0), segment("b.mov", 1.5)};
    const QString target = path("merged.mp4");
    const OLMovieMergeResult result = OLMergeMovieSegments(segments, target, 3.5);
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_EQ(result.segments, 2);
    EXPECT_EQ(result.side, 480);

    const OLMovieInfo info = OLReadMovieInfo(target);
    ASSERT_TRUE(info.valid()) << info.error.toStdString();
    EXPECT_EQ(info.width, 480);
    EXPECT_EQ(info.height, 480);
    EXPECT_EQ(info.rotation, 0); // turned in the pictures, not by a matrix
    EXPECT_NEAR(double(info.durationUs) / 1e6, 3.5, 0.1);
    EXPECT_TRUE(info.hasAudio);
    EXPECT_NEAR(pictureRate(target), 30.0, 0.5);

    const QStringList boxes = topLevelBoxes(target);
    // Both must be present first: indexOf gives -1 for a missing box, and a missing moov would
    // then pass the order check below.
    ASSERT_TRUE(boxes.contains("moov") && boxes.contains("mdat")) << boxes.join(' ').toStdString();
    EXPECT_LT(boxes.indexOf("moov"), boxes.indexOf("mdat")) << boxes.join(' ').toStdString();
    EXPECT_EQ(boxes.value(0), "ftyp");
}

TEST_F(MovieMergeTest, TurnedSegmentsComeOutUpright)
{
    // The stored picture is 640 x 480 with a matrix saying how to stand it up; the merged square shows the
    // upright picture's centre, as the reader stands it up, and not the stored one's.
    for (const int rotation : {90, 180, 270}) {
        SCOPED_TRACE(rotation);
        const QString source = segment(QStringLiteral("turned%1.mov").arg(rotation), 1.0, rotation);
        const QString target = path(QStringLiteral("upright%1.mp4").arg(rotation));
        const OLMovieMergeResult result = OLMergeMovieSegments({source}, target, 1.0);
        ASSERT_TRUE(result.ok) << result.error.toStdString();

        const OLMovieInfo upright = OLReadMovieInfo(source);
        ASSERT_TRUE(upright.valid());
        const QImage& f = upright.firstFrame;
        const int side = std::min(f.width(), f.height());
        // The centre square of the upright picture: at 90 degrees it is 480 x 640 and the cut
        // starts at (0, 80), at 180 degrees it is 640 x 480 and starts at (80, 0).
        QImage expected = f.copy((f.width() - side) / 2, (f.height() - side) / 2, side, side)
                              .scaled(480, 480, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const QImage stored = OLTestMoviePicture(0, 640, 480);
        // What a merge that ignored the matrix would show: the middle 480 columns of the stored
        // picture, (640 - 480) / 2 = 80 from the left.
        const QImage unturned = stored.copy(80, 0, 480, 480);

        const OLMovieInfo merged = OLReadMovieInfo(target);
        ASSERT_TRUE(merged.valid());
        const QImage got = merged.firstFrame.convertToFormat(QImage::Format_RGB32);
        expected = expected.convertToFormat(QImage::Format_RGB32);
        // Encoding loses detail, so the match is a bound and not equality. The second check shows
        // that the test picture tells turned from unturned; without it a picture that looks alike
        // both ways would prove nothing.
        EXPECT_LT(difference(got, expected), 12.0);
        EXPECT_GT(difference(got, unturned.convertToFormat(QImage::Format_RGB32)), 25.0);
    }
}

TEST_F(MovieMergeTest, SilentSegmentsMergeWithSilenceOrWithoutASoundTrack)
{
    struct Case {
        const char* name;
        bool firstSound, secondSound;
        bool mergedSound;
    };
    // Both orders count: the sound track has to exist even when the first segment has none to
    // offer.
    const Case cases[] = {
        {"sound then silence", true, false, true},
        {"silence then sound", false, true, true},
        {"all silent", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name).replace(' ', '_');
        const QStringList segments{segment(name + "1.mov", 1.5, 0, c.firstSound),
                                   segment(name + "2.mov", 1.0, 0, c.secondSound)};
        const QString target = path(name + ".mp4");
        const OLMovieMergeResult result = OLMergeMovieSegments(segments, target, 2.5);
        ASSERT_TRUE(result.ok) << result.error.toStdString();
        // The merge's own report and the written file are checked apart, so neither can hide a
        // mistake in the other.
        EXPECT_EQ(result.hasAudio, c.mergedSound);
        const OLMovieInfo info = OLReadMovieInfo(target);
        ASSERT_TRUE(info.valid());
        EXPECT_EQ(info.hasAudio, c.mergedSound);
        EXPECT_NEAR(double(info.durationUs) / 1e6, 2.5, 0.1);
    }
}

TEST_F(MovieMergeTest, AResultThatDoesNotMatchTheRecordingFailsAndLeavesNoFile)
{
    const QString good = segment("good.mov", 1.0);
    QFile broken(path("broken.mov"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write(QByteArray(4096, 'x'));
    broken.close();
    const QString target = path("merged.mp4");

    // A broken segment is left out, and the others still make the recorded length.
    OLMovieMergeResult result = OLMergeMovieSegments({broken.fileName(), good}, target, 1.0);
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_EQ(result.segments, 1);

    struct Case {
        const char* name;
        QStringList segments;
        double expected;
    };
    // Each expected length is set against what can be read: 1.0 s for 2.0, 1.0 s for 0.7, and
    // nothing at all in the last two. With no segments even a matching length of 0 must fail.
    const Case cases[] = {
        {"a segment lost, so the length falls short", {broken.fileName(), good}, 2.0},
        {"longer than recorded", {good}, 0.7},
        {"nothing opens", {broken.fileName(), path("missing.mov")}, 1.0},
        {"no segments", {}, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        result = OLMergeMovieSegments(c.segments, target, c.expected);
        EXPECT_FALSE(result.ok);
        EXPECT_FALSE(result.error.isEmpty());
        // The successful merge above left a file at this same path, so the first case also shows
        // that a failure does not leave an earlier result behind.
        EXPECT_FALSE(QFile::exists(target));
    }
}

} // namespace
