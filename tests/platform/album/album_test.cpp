// The photo album of the desktop: how a picture is stored for a post (its longer side at most 1024, JPEG quality
// stepping down until the file is under 153,600 bytes or 0.1 is reached), the groups of the Pictures folder (the
// top folder first, subfolders after, folders without pictures left out), and the picker screen's limit, count,
// done and cancel through taps.
#include "album/OLAlbumPicker.h"
#include "album/OLPictureRule.h"

#include "ol_test_wait.h"
#include "ui_driving.h"

#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QImage flat(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(90, 160, 220));
    return image;
}

// Noise that JPEG cannot make small: every quality step is needed.
QImage noise(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x)
            line[x] = random.generate() | 0xff000000u;
    }
    return image;
}

TEST(PostPictureRule, LongerSideAtMost1024AndQualityStepsDown)
{
    const struct {
        QImage picture;
        QSize stored;
        double quality;
    } cases[] = {
        {flat(4000, 3000), QSize(1024, 768), 0.7},  // wider than high
        {flat(3000, 4000), QSize(768, 1024), 0.7},  // higher than wide
        {flat(800, 600), QSize(800, 600), 0.7},     // small enough already
        {flat(1024, 100), QSize(1024, 100), 0.7},
        {noise(600, 600), QSize(600, 600), 0.4},    // over the size at 0.7 and 0.55
        {noise(1024, 1024), QSize(1024, 1024), 0.1}, // over it down to 0.25: the lowest quality
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(c.picture.width()).arg(c.picture.height()).toStdString());
        const OLPostPicture stored = OLEncodePostPicture(c.picture);
        EXPECT_EQ(stored.format, "jpg");
        EXPECT_EQ(stored.size, c.stored);
        EXPECT_DOUBLE_EQ(stored.quality, c.quality);
        EXPECT_LT(stored.data.size(), OLPostPictureBytes);
        EXPECT_EQ(OLReadPicture(stored.data).size(), c.stored) << "the bytes are the picture";
    }
}

// Where JPEG gives nothing (no writer for it), the picture is stored as PNG at the same size, its transparency
// kept; a writer that gives nothing at all stores nothing.
TEST(PostPictureRule, PngWhenJpegGivesNothing)
{
    QStringList asked;
    const OLPictureEncoder noJpeg = [&](const QImage& image, const char* format, int quality) {
        asked << QStringLiteral("%1@%2").arg(QLatin1String(format)).arg(quality);
        return QByteArray(format) == "jpg" ? QByteArray() : OLEncodePicture(image, format, quality);
    };
    QImage seeThrough(3000, 1500, QImage::Format_ARGB32);
    seeThrough.fill(QColor(200, 40, 40, 90));
    const OLPostPicture stored = OLEncodePostPicture(seeThrough, noJpeg);
    EXPECT_EQ(stored.format, "png");
    EXPECT_EQ(stored.quality, 0);
    EXPECT_EQ(stored.size, QSize(1024, 512)) << "scaled by the rule before either format";
    EXPECT_EQ(asked, (QStringList{QStringLiteral("jpg@70"), QStringLiteral("png@-1")})) << "no lower JPEG tried after nothing";
    const QImage back = OLReadPicture(stored.data);
    EXPECT_EQ(back.size(), QSize(1024, 512));
    EXPECT_EQ(qAlpha(back.pixel(10, 10)), 90) << "PNG keeps what JPEG would have whitened";

    const OLPostPicture none = OLEncodePostPicture(flat(40, 30), [](const QImage&, const char*, int) { return QByteArray(); });
    EXPECT_TRUE(none.data.isEmpty());
    EXPECT_FALSE(none.size.isValid());
}

TEST(PostPictureRule, AFileWithoutAPictureStoresNothing)
{
    QTemporaryDir folder;
    EXPECT_TRUE(OLReadPicture(QByteArray("not a picture")).isNull());
    EXPECT_TRUE(OLEncodePostPicture(QImage()).data.isEmpty());
    EXPECT_TRUE(OLStorePostPicture(QImage(), folder.path()).isEmpty());
    EXPECT_TRUE(QDir(folder.path()).isEmpty());
    const QString path = OLStorePostPicture(flat(40, 30), folder.path());
    ASSERT_FALSE(path.isEmpty());
    EXPECT_EQ(QFileInfo(path).absolutePath(), QDir(folder.path()).absolutePath()) << "inside the folder, not beside it";
    EXPECT_TRUE(path.endsWith(QLatin1String(".jpg")));
}

class Album : public ::testing::Test {
protected:
    void SetUp() override
    {
        UIView::setAnimationsCompleteImmediately(true);
        OLAlbumSetRootForTesting(root.path());
        add(QString(), "b.png");
        add(QString(), "a.jpg");
        add(QStringLiteral("2024/春游"), "c.png");
        add(QStringLiteral("2024/春游"), "d.png");
        QDir(root.path()).mkpath(QStringLiteral("empty"));
        QFile(QDir(root.path()).filePath(QStringLiteral("notes.txt"))).open(QIODevice::WriteOnly);
    }
    void TearDown() override { OLAlbumSetRootForTesting(QString()); }
    void add(const QString& folder, const char* name)
    {
        QDir dir(root.path());
        dir.mkpath(folder);
        ASSERT_TRUE(flat(60, 40).save(QDir(dir.filePath(folder)).filePath(QLatin1String(name))));
    }
    QTemporaryDir root;
};

TEST_F(Album, GroupsAreThePicturesFolderThenItsSubfolders)
{
    const QList<OLAlbumGroup> groups = OLAlbumGroups();
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups.at(0).folder, QDir(root.path()).absolutePath());
    EXPECT_EQ(groups.at(0).photos, (QStringList{"a.jpg", "b.png"}));
    EXPECT_EQ(groups.at(1).name, QStringLiteral("春游"));
    EXPECT_EQ(groups.at(1).photos, (QStringList{"c.png", "d.png"}));
}

TEST_F(Album, PickerChoosesUpToItsLimitAndAnswersOnDone)
{
    UIWindow window(CGRect(0, 0, 320, 568));
    auto* host = new UIViewController;
    window.setRootViewController(host);
    window.makeKeyAndVisible();
    {
        std::optional<QStringList> answered;
        OLAlbumScreenPicker().pick(host, 1, [&](const QStringList& paths) { answered = paths; });
        auto* nav = qobject_cast<UINavigationController*>(host->presentedViewController());
        ASSERT_TRUE(nav);
        auto* picker = qobject_cast<OLAlbumPickerViewController*>(nav->topViewController());
        ASSERT_TRUE(picker);
        window.layoutTreeIfNeeded();
        ASSERT_EQ(picker->tiles.size(), 2) << "the top folder's pictures first";
        uitest::tap(picker->tiles.at(1));
        uitest::tap(picker->tiles.at(0)); // past the limit of one: not chosen
        EXPECT_EQ(picker->countLabel->text(), QStringLiteral("已选 1/1"));
        uitest::tap(picker->btnDone);
        ASSERT_TRUE(answered.has_value());
        EXPECT_EQ(*answered, QStringList{QDir(root.path()).filePath(QStringLiteral("b.png"))});
        EXPECT_FALSE(host->presentedViewController()) << "done closes the picker";
    }
    std::optional<QStringList> answered;
    OLAlbumScreenPicker().pick(host, 9, [&](const QStringList& paths) { answered = paths; });
    auto* nav = qobject_cast<UINavigationController*>(host->presentedViewController());
    ASSERT_TRUE(nav);
    auto* picker = qobject_cast<OLAlbumPickerViewController*>(nav->topViewController());
    window.layoutTreeIfNeeded();
    uitest::tap(picker->tiles.at(0));
    uitest::tap(picker->btnCancel);
    ASSERT_TRUE(answered.has_value());
    EXPECT_TRUE(answered->isEmpty()) << "a cancel answers none";
}

} // namespace
