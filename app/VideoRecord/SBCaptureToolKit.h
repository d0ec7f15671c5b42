#pragma once
// Frame edits that change one value of a view's frame and keep the rest, and the capture preview view (a view
// showing the newest picture of a capture session, aspect fill).
#include "uikit/UIKit.h"

#include <QImage>
#include <QPointer>

#include "capture/OLCaptureSession.h"


class SBCaptureToolKit {
public:
    static void setViewToOriginX(UIView* view, CGFloat x);
    static void setViewToOriginY(UIView* view, CGFloat y);
    static void setViewToSizeWidth(UIView* view, CGFloat width);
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
