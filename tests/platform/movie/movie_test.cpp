// The movie reader and the export over test movies written here: the upright size of turned movies, broken
// files giving an empty record, and exports of 2, 7 and 12 seconds under the byte budget without losing time.
#include "movie/OLMovieExport.h"
#include "movie/OLMovieFile.h"
#include "movie/OLTestMovie.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class MovieTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir.filePath(name); }
    QString writeMovie(const QString& name, const OLTestMovieSpec& spec)
    {
        QString error;
        const QString p = path(name);
        EXPECT_TRUE(OLWriteTestMovie(p, spec, &error)) << error.toStdString();
        return p;
    }
    QTemporaryDir dir;
};

TEST_F(MovieTest, ReadsTheUprightSizeAndDurationOfTurnedMovies)
{
    struct Case {
        const char* name;
        int width, height, rotation;
        double seconds;
        int uprightWidth, uprightHeight;
    };
    const Case cases[] = {
        {"landscape", 320, 240, 0, 1.0, 320, 240},
        {"quarter-turn", 320, 240, 90, 1.0, 240, 320},
        {"half-turn", 320, 240, 180, 1.5, 320, 240},
        {"three-quarter", 176, 144, 270, 2.9, 144, 176},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OLTestMovieSpec spec;
        spec.width = c.width;
        spec.height = c.height;
        spec.rotation = c.rotation;
        spec.seconds = c.seconds;
        const OLMovieInfo info = OLReadMovieInfo(writeMovie(QString::fromLatin1(c.name) + ".mov", spec));
        ASSERT_TRUE(info.valid()) << info.error.toStdString();
        EXPECT_EQ(info.rotation, c.rotation);
        EXPECT_EQ(info.width, c.uprightWidth);
        EXPECT_EQ(info.height, c.uprightHeight);
        EXPECT_EQ(info.firstFrame.size(), QSize(c.uprightWidth, c.uprightHeight));
        EXPECT_NEAR(double(info.durationUs) / 1e6, c.seconds, 0.1);
        EXPECT_EQ(info.durationSeconds(), int(c.seconds)); // truncated: 2.9 s is 2
        EXPECT_TRUE(info.hasAudio);
    }
}

TEST_F(MovieTest, BrokenFilesGiveAnEmptyRecord)
{
    OLTestMovieSpec spec;
    spec.width = 160;
    spec.height = 120;
    spec.seconds = 1;
    QFile good(writeMovie("good.mov", spec));
    ASSERT_TRUE(good.open(QIODevice::ReadOnly));
    const QByteArray movie = good.readAll();

    // A playlist naming a readable local file: the reader must not follow it.
    const QByteArray playlist = "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\n" + good.fileName().toUtf8()
                                + "\n#EXT-X-ENDLIST\n";
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"empty", {}},
        {"text", "not a movie at all"},
        {"first-half", movie.left(movie.size() / 2)},
        {"header-only", movie.left(64)},
        {"zeroed-middle", movie.left(movie.size() / 3) + QByteArray(movie.size() / 3, '\0')
                              + movie.mid(2 * movie.size() / 3)},
        {"playlist", playlist},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString p = path(QString::fromLatin1(c.name) + ".mov");
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        f.close();
        const OLMovieInfo info = OLReadMovieInfo(p);
        if (QByteArray(c.name) == "zeroed-middle" && info.valid())
            continue; // the index and the first picture may survive: then it is a readable movie
        EXPECT_FALSE(info.valid());
        EXPECT_EQ(info.width, 0);
        EXPECT_EQ(info.height, 0);
        EXPECT_EQ(info.durationUs, 0);
        EXPECT_FALSE(info.error.isEmpty());
    }
    EXPECT_FALSE(OLReadMovieInfo(path("missing.mov")).valid());
}

// Where a box starts in an MP4 file (-1 when absent).
qsizetype boxOffset(const QByteArray& file, const char* type)
{
    return file.indexOf(QByteArray(type));
}

TEST_F(MovieTest, ExportsRecordingsUnderTheBudgetWithTheirWholeDuration)
{
    for (double seconds : {2.0, 7.0, 12.0}) {
        SCOPED_TRACE(seconds);
        OLTestMovieSpec spec;
        spec.seconds = seconds;
        spec.rotation = 90;
        const QString source = writeMovie(QStringLiteral("rec%1.mov").arg(seconds), spec);
        const QString target = path(QStringLiteral("out%1.mp4").arg(seconds));
        const OLMovieExportResult result = OLExportMovieMp4(source, target);
        ASSERT_TRUE(result.ok) << result.error.toStdString();
        QFile out(target);
        ASSERT_TRUE(out.open(QIODevice::ReadOnly));
        const QByteArray bytes = out.readAll();
        EXPECT_EQ(result.bytes, bytes.size());
        EXPECT_LE(bytes.size(), kOLMovieExportMaxBytes);
        // The index comes before the media (fast start).
        ASSERT_GE(boxOffset(bytes, "moov"), 0);
        EXPECT_LT(boxOffset(bytes, "moov"), boxOffset(bytes, "mdat"));
        const OLMovieInfo info = OLReadMovieInfo(target);
        ASSERT_TRUE(info.valid()) << info.error.toStdString();
        EXPECT_NEAR(double(info.durationUs) / 1e6, seconds, 0.2);
        EXPECT_TRUE(info.hasAudio);
        // 640 x 480 scaled to 480 x 360, shown upright after the quarter turn.
        EXPECT_EQ(info.rotation, 90);
        EXPECT_EQ(QSize(info.width, info.height), QSize(360, 480));
    }
}

TEST_F(MovieTest, ABudgetTooSmallFailsWithoutCuttingOrLeavingAFile)
{
    OLTestMovieSpec spec;
    spec.seconds = 4;
    const QString source = writeMovie("rec.mov", spec);
    const QString target = path("out.mp4");
    OLMovieExportOptions options;
    options.maxBytes = 4000; // less than the sound alone
    const OLMovieExportResult tight = OLExportMovieMp4(source, target, options);
    EXPECT_FALSE(tight.ok);
    EXPECT_GE(tight.passes, 1);
    EXPECT_FALSE(QFile::exists(target));

    // A small budget: the export meets it by the rate alone and keeps every second.
    options.maxBytes = 60000;
    options.maxPasses = 6;
    const OLMovieExportResult lowered = OLExportMovieMp4(source, target, options);
    ASSERT_TRUE(lowered.ok) << lowered.error.toStdString();
    EXPECT_LE(lowered.bytes, options.maxBytes);
    EXPECT_NEAR(double(OLReadMovieInfo(target).durationUs) / 1e6, 4.0, 0.2);

    EXPECT_FALSE(OLExportMovieMp4(path("missing.mov"), target).ok);
    EXPECT_FALSE(QFile::exists(target));
}

} // namespace
