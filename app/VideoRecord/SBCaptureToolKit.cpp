#include "SBCaptureToolKit.h"

#include "capture/OLCaptureSession.h"

#include <QPainter>

void SBCaptureToolKit::setViewToOriginX(UIView* view, CGFloat x)
{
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
    QSizeF fill = QSizeF(m_picture.size()).scaled(area, Qt::KeepAspectRatioByExpanding);
    const QRectF target((area.width() - fill.width()) / 2, (area.height() - fill.height()) / 2, fill.width(),
                        fill.height());
    painter.setClipRect(QRectF(QPointF(0, 0), area));
    painter.drawImage(target, m_picture);
}
