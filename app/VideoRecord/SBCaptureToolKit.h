#pragma once
// Frame edits that change one value of a view's frame and keep the rest, the folder of the segmented recorder's
// files ("videos" of the user's folder) and their names, the focus rectangle's animation, and the capture preview
// view (a view showing the newest picture of a capture session, aspect fill).
//
// Names carry the local time to the millisecond and a counter of the process, so two segments started in one
// second (or one millisecond) never share a file.
#include "uikit/UIKit.h"

#include <QImage>
#include <QPointer>

#include "capture/OLCaptureSession.h"


class SBCaptureToolKit {
public:
    static void setViewToOriginX(UIView* view, CGFloat x);
    static void setViewToOriginY(UIView* view, CGFloat y);
    static void setViewToSizeWidth(UIView* view, CGFloat width);
    static void setViewToOrigin(UIView* view, const CGPoint& origin);

    // True when "videos" exists as a folder or could be made (with its parents).
    static bool createVideoFolderIfNotExist();
    static QString getVideoSaveFolderPathString();
    // A new segment file in "videos" (made when missing): "yyyyMMddHHmmsszzz-N.mp4".
    static QString getVideoSaveFilePathString();
    // A new merged file: "yyyyMMddHHmmsszzz-Nmerge.mp4".
    static QString getVideoMergeFilePathString();
    // Deletes the files of "videos" older than MAXAGESECONDS (a day at start).
    static void sweepVideoFolder(qint64 maxAgeSeconds = 24 * 3600);

    // The focus rectangle RECT appears at POINT of its parent: alpha 1 at 1.5 times its size, shrinks over 0.2 s,
    // blinks over 0.5 s and fades out 0.7 s later over 0.3 s (UIClock). STEPS holds the pending steps of the last
    // showing, which a new one cancels.
    static void showFocusRect(UIImageView* rect, QList<quint64>* steps, const CGPoint& point);
};

class AVCamPreviewView : public UIView {
    Q_OBJECT
public:
    explicit AVCamPreviewView(const CGRect& frame = CGRectZero);
    OLCaptureSession* session() const { return m_session.data(); }
    // Shows SESSION's pictures from now on (null: none, the view turns black).
    void setSession(OLCaptureSession* session);
    QImage picture() const { return m_picture; }
    void drawRect(const CGRect& rect) override;

private:
    QPointer<OLCaptureSession> m_session;
    QMetaObject::Connection m_connection;
    QImage m_picture;
};
