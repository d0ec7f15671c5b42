/*
 * Prepares fixture posts and a short test movie, shows them in the two player screens and hands
 * each window to the save callback. OLFixtureFamilyShares and OLScreenshotMovie write the drawings
 * out as local files, OLShowPushedOver puts a screen into the window, and OLSettleScreenshot lets
 * it come to rest. The files live in a folder that goes when rendering ends. The helpers that load
 * posts and settle the window also serve the older list's screenshots.
 */
#include "Share/PlayersScreenshots.h"

#include "Manager/Model/OLShareList.h"
#include "Share/SharePlayViewController.h"
#include "Share/ShareScreenshots.h"
#include "Share/VideoPlayerViewController.h"
#include "VideoRecord/OLMoviePlayerView.h"
#include "movie/OLTestMovie.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

// Layout can post events and handling events can ask for layout again, so the two alternate for
// three rounds. The wait is bounded: work that needs longer is not waited for.
void OLSettleScreenshot(UIWindow& window)
{
    for (int i = 0; i < 3; ++i) {
        window.layoutTreeIfNeeded();
        QCoreApplication::processEvents();
    }
}

UINavigationController* OLShowPushedOver(UIWindow& window, const QString& hostTitle, UIViewController* screen)
{
    auto* host = new UIViewController;
    host->setTitle(hostTitle);
    auto* nav = new UINavigationController(host);
    window.setRootViewController(nav);
    window.makeKeyAndVisible();
    nav->pushViewController(screen, false);
    OLSettleScreenshot(window);
    return nav;
}

QList<OLSharePtr> OLFixtureFamilyShares(int type, const QString& folder)
{
    const QJsonArray list = OLFeedRowsFixture().value(QStringLiteral("family")).toObject().value(QStringLiteral("sharelist")).toArray();
    QList<OLSharePtr> out;
    for (const OLSharePtr& s : OLShareList::getInstance()->parseShareInArray(list)) {
        if (s->type() != type)
            continue;
        QStringList files;
        for (const QString& address : s->pictures()) {
            // Everything after the first colon: "gallery:kite" gives "kite", which is written as
            // kite.png in the folder.
            const QString name = address.section(QLatin1Char(':'), 1);
            const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
            // An address with another prefix, or a drawing that can't be saved, is left out, so a
            // post may end up with fewer pictures than it came with, or none.
            if (address.startsWith(QLatin1String("gallery:")) && UIImage::imageNamed(name).pixmap().toImage().save(path))
                files << path;
        }
        s->setPictures(files);
        out << s;
    }
    return out;
}

QString OLScreenshotMovie(const QString& folder, const QString& file, const QString& name)
{
    const QString movie = QDir(folder).filePath(file);
    OLTestMovieSpec spec;
    spec.seconds = 1;
    spec.width = 480;
    spec.height = 480;
    spec.scene = UIImage::imageNamed(name).pixmap().toImage();
    return OLWriteTestMovie(movie, spec) ? movie : QString();
}

int OLRenderPlayersScreenshots(UIWindow& window, const std::function<bool(UIView*, const QString& name)>& save)
{
    QTemporaryDir folder;
    int count = 0;
    // The setting is shared by all views, so the former value is kept here and put back at the
    // end.
    const bool animations = UIView::animationsCompleteImmediately();
    UIView::setAnimationsCompleteImmediately(true);

    // A picture share at its own shape, and a video share's cover with its play button.
    for (const int type : {2, 3}) {
        const QList<OLSharePtr> shares = OLFixtureFamilyShares(type, folder.path());
        if (shares.isEmpty())
            continue;
        const OLSharePtr s = shares.first();
        // A picture post without a recorded width takes its size from the file, so the screen has
        // a shape to work with; recorded sizes are left alone.
        if (type == 2 && s->horizontalPixel() < 1) {
            const QSize size = UIImage::imageWithContentsOfFile(s->pictures().value(0)).pixmap().size();
            s->setHorizontalPixel(size.width());
            s->setVerticalPixel(size.height());
        }
        auto* screen = SharePlayViewController::controllerFromStoryboard();
        screen->setShare(s);
        OLShowPushedOver(window, QStringLiteral("实名圈"), screen);
        count += save(&window, type == 2 ? QStringLiteral("Share_SharePlayView_picture") : QStringLiteral("Share_SharePlayView_video"));
    }

    // The movie player before its movie is started: the first picture under the play button.
    {
        const QString movie = OLScreenshotMovie(folder.path(), QStringLiteral("walk.mp4"), QStringLiteral("chat_photo_kite"));
        if (!movie.isEmpty()) {
            auto* player = new VideoPlayerViewController(QUrl::fromLocalFile(movie));
            OLShowPushedOver(window, QStringLiteral("实名圈"), player);
            // The picture is drawn from the same scene and at the same 480 by 480 as the movie, so
            // it stands in for the frame without starting playback.
            if (player->player())
                player->player()->setPicture(
                    OLTestMoviePicture(0, 480, 480, UIImage::imageNamed(QStringLiteral("chat_photo_kite")).pixmap().toImage()));
            OLSettleScreenshot(window);
            count += save(&window, QStringLiteral("Share_VideoPlayer"));
        }
    }

    // The screens leave the window while the picture files and the movie still exist; the folder
    // is removed on return.
    window.setRootViewController(nullptr);
    UIView::setAnimationsCompleteImmediately(animations);
    return count;
}
