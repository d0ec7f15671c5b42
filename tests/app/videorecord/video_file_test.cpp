// CVideoFile over test movies: the first picture's size after the track's turn, the truncated length, one
// first-picture file per video, and the empty record of a file that is not a movie.
#include "VideoRecord/CVideoFile.h"
#include "movie/OLTestMovie.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(CVideoFileTest, RecordsTheUprightFirstPictureAndTruncatedLength)
{
    QTemporaryDir dir;
    struct Case {
        const char* name;
        int rotation;
        double seconds;
        int width, height, length;
    };
    // A quarter turn swaps the stored 320 x 240, so 90 and 270 expect 240 x 320 while 180 keeps
    // the size; 2.9 s must give 2, where rounding would give 3.
    const Case cases[] = {
        {"upright", 0, 1.0, 320, 240, 1},
        {"turned", 90, 2.9, 240, 320, 2},
        {"upside-down", 180, 1.0, 320, 240, 1},
        {"turned-back", 270, 1.0, 240, 320, 1},
    };
    QStringList framePaths;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OLTestMovieSpec spec;
        spec.width = 320;
        spec.height = 240;
        spec.rotation = c.rotation;
        spec.seconds = c.seconds;
        const QString path = dir.filePath(QString::fromLatin1(c.name) + ".mov");
        ASSERT_TRUE(OLWriteTestMovie(path, spec));
        const CVideoFilePtr record = CVideoFile::getCVideoFromFile(path);
        EXPECT_EQ(record->fileName(), path);
        EXPECT_EQ(record->width(), c.width);
        EXPECT_EQ(record->height(), c.height);
        EXPECT_EQ(record->length(), c.length);
        // An unreadable or missing picture loads as a null image of size 0 x 0, so the size check
        // below also proves that the file was written.
        const QImage frame(record->firstFrameFile(), "JPEG");
        EXPECT_EQ(frame.size(), QSize(c.width, c.height));
        EXPECT_TRUE(QImage::fromData(record->getThumbData(), "JPEG").size() == frame.size());
        framePaths << record->firstFrameFile();
    }
    // One first-picture file per video: no record replaces another's picture.
    framePaths.removeDuplicates();
    // Two records sharing a path would leave at most 3 entries here.
    EXPECT_EQ(framePaths.size(), 4);
}

TEST(CVideoFileTest, AFileThatIsNoMovieGivesAnEmptyRecord)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("broken.mov");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The literal is split after \x18 because the f of ftyp is a hex digit and would join the
    // escape. The explicit 12 (4 size bytes and 8 characters) keeps the leading zero bytes, at
    // which a plain C string would end. The result starts like a QuickTime file, but only filler
    // follows.
    f.write(QByteArray("\0\0\0\x18" "ftypqt  ", 12) + QByteArray(500, 'x'));
    f.close();
    for (const QString& p : {path, dir.filePath("missing.mov")}) {
        const CVideoFilePtr record = CVideoFile::getCVideoFromFile(p);
        EXPECT_EQ(record->width(), 0);
        EXPECT_EQ(record->height(), 0);
        EXPECT_EQ(record->length(), 0);
        EXPECT_TRUE(record->getThumbData().isEmpty());
        // The record still names a picture path, so callers must check that the file exists.
        EXPECT_FALSE(record->firstFrameFile().isEmpty());
        EXPECT_FALSE(QFile::exists(record->firstFrameFile()));
    }
}

} // namespace
