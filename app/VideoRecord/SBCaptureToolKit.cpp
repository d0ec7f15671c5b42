/*
 * Helpers for the segmented recorder and its screen: they change one part of a view's frame, name
 * files in the video folder and clear old ones from it, and play the focus rectangle's animation.
 * Asking for a file name also makes the folder, so callers need not prepare it. The animation's
 * pending steps live in a list the caller owns and passes in again at the next showing. The
 * preview view keeps the newest picture of its session and paints it when asked to redraw.
 */
#include "SBCaptureToolKit.h"

#include "Base/OLLog.h"

#include "Helper/OLPersistentHelper.h"
#include "VideoRecordStyle.h"
#include "capture/OLCaptureSession.h"

#include "uikit/UIClock.h"

#include <QAtomicInt>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QPainter>

using namespace VideoRecordStyle;

namespace {

// Segments and merged files share one counter, which starts at 1 and grows with each name, so
// "...-3.mp4" may be followed by "...-4merge.mp4". The path is returned even when the folder could
// not be made; that failure is only logged.
QString newFileName(const QString& suffix)
{
    static QAtomicInt counter;
    SBCaptureToolKit::createVideoFolderIfNotExist();
    const QString stamp = UIClock::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmsszzz"));
    return QDir(SBCaptureToolKit::getVideoSaveFolderPathString())
        .filePath(QStringLiteral("%1-%2%3").arg(stamp).arg(counter.fetchAndAddOrdered(1) + 1).arg(suffix));
}

} // namespace

void SBCaptureToolKit::setViewToOrigin(UIView* view, const CGPoint& origin)
{
    CGRect f = view->frame();
    f.moveTopLeft(origin);
    view->setFrame(f);
}

QString SBCaptureToolKit::getVideoSaveFolderPathString()
{
    // The user's folder; with nobody signed in, the data root's.
    const QString user = OLPersistentHelper::userPath();
    return QDir(user.isEmpty() ? OLPersistentHelper::dataRoot() : user).filePath(QStringLiteral("videos"));
}

bool SBCaptureToolKit::createVideoFolderIfNotExist()
{
    const QString folder = getVideoSaveFolderPathString();
    if (QFileInfo(folder).isDir())
        return true;
    if (QDir().mkpath(folder))
        return true;
    OLLog(OLLogLevelError, QStringLiteral("创建图片文件夹失败"));
    return false;
}

QString SBCaptureToolKit::getVideoSaveFilePathString() { return newFileName(QStringLiteral(".mp4")); }

QString SBCaptureToolKit::getVideoMergeFilePathString() { return newFileName(QStringLiteral("merge.mp4")); }

void SBCaptureToolKit::sweepVideoFolder(qint64 maxAgeSeconds)
{
    // File times come from the system, so the age is measured on the real clock and not on
    // UIClock. At noon the default removes what was last changed before noon yesterday; subfolders
    // are not entered.
    const QDateTime oldest = QDateTime::currentDateTime().addSecs(-maxAgeSeconds);
    QDirIterator it(getVideoSaveFolderPathString(), QDir::Files);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        if (info.lastModified() < oldest)
            QFile::remove(info.absoluteFilePath());
    }
}

void SBCaptureToolKit::showFocusRect(UIImageView* rect, QList<quint64>* steps, const CGPoint& point)
{
    // A fade left over from the last showing would hide the rectangle in the middle of the new
    // one.
    for (quint64 step : std::as_const(*steps))
        UIClock::cancel(step);
    steps->clear();
    const CGFloat grown = kFocusRect * kFocusRectGrowScale;
    rect->setAlpha(1);
    rect->setFrame(CGRect(point.x() - grown / 2, point.y() - grown / 2, grown, grown));
    UIView::animateWithDuration(kFocusRectShrinkSeconds, [rect, point] {
        rect->setFrame(CGRect(point.x() - kFocusRect / 2, point.y() - kFocusRect / 2, kFocusRect, kFocusRect));
    });
    // Then it blinks (0.5, 1.0, ... over 0.5 s) and, 0.7 s after the blink began, fades out over 0.3 s.
    const qint64 shrinkMs = qint64(kFocusRectShrinkSeconds * 1000);
    const CGFloat blink[] = {0.5, 1.0, 0.5, 1.0, 0.5, 1.0};
    const int n = int(std::size(blink));
    for (int i = 0; i < n; ++i) {
        const CGFloat alpha = blink[i];
        // Six values leave five gaps, so the division is by n - 1 and the last value falls at the
        // end of the blink: 200, 300, 400, 500, 600 and 700 ms. The fade then starts at 900 ms.
        const qint64 at = shrinkMs + qint64(kFocusRectBlinkSeconds * 1000) * i / (n - 1);
        *steps << UIClock::schedule(rect, at, [rect, alpha] { rect->setAlpha(alpha); });
    }
    *steps << UIClock::schedule(rect, shrinkMs + qint64(kFocusRectFadeAfter * 1000), [rect] {
        UIView::animateWithDuration(kFocusRectFadeSeconds, [rect] { rect->setAlpha(0); });
    });
}

void SBCaptureToolKit::setViewToOriginX(UIView* view, CGFloat x)
{
    // Moving the left edge takes the right one along; setting it alone would change the width.
    CGRect f = view->frame();
    f.moveLeft(x);
    view->setFrame(f);
}

void SBCaptureToolKit::setViewToOriginY(UIView* view, CGFloat y)
{
    CGRect f = view->frame();
    f.moveTop(y);
    view->setFrame(f);
}

void SBCaptureToolKit::setViewToSizeWidth(UIView* view, CGFloat width)
{
    CGRect f = view->frame();
    f.setWidth(width);
    view->setFrame(f);
}

AVCamPreviewView::AVCamPreviewView(const CGRect& frame) : UIView(frame)
{
    setBackgroundColor(UIColor::blackColor());
}

void AVCamPreviewView::setSession(OLCaptureSession* session)
{
    // Pictures of the former session must stop before the new one is shown. On the first call
    // there is no connection yet, and disconnecting does nothing.
    disconnect(m_connection);
    m_session = session;
    m_picture = QImage();
    if (session)
        m_connection = connect(session, &OLCaptureSession::previewFrame, this, [this](const QImage& p) {
            m_picture = p;
            update();
        });
    update();
}

void AVCamPreviewView::drawRect(const CGRect& rect)
{
    UIView::drawRect(rect);
    if (m_picture.isNull())
        return;
    QPainter painter(this);
    const QSizeF area = size();
    // Scaled until both sides cover the view, then centred: a 640 x 480 picture in a 320 x 320
    // view becomes about 427 x 320 and loses some 53 points on the left and on the right.
    QSizeF fill = QSizeF(m_picture.size()).scaled(area, Qt::KeepAspectRatioByExpanding);
    const QRectF target((area.width() - fill.width()) / 2, (area.height() - fill.height()) / 2, fill.width(),
                        fill.height());
    painter.setClipRect(QRectF(QPointF(0, 0), area));
    painter.drawImage(target, m_picture);
}
