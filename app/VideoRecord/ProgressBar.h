#pragma once
// ProgressBar: the thin bar of a video recorded in several clips over 12 seconds: one segment per clip laid end
// to end with a 1-point gap, a white mark at 2 seconds (a sixth of the width) and a blinking tip at the end of
// the last segment.
#include "uikit/UIKit.h"

#include <QList>

class ProgressBar : public UIView {
    Q_OBJECT
public:
    enum Style { StyleNormal = 0, StyleDelete = 1 };

    // A new bar as wide as the application frame, 7 high.
    static ProgressBar* getInstance();
    explicit ProgressBar(const CGRect& frame);
    ~ProgressBar() override;

    // Starts a new segment after the last one (which gives up its last point as the gap).
    void addProgressView();
    // The last segment's width; the tip follows. Nothing without a segment.
    void setLastProgressToWidth(CGFloat width);
    // 0: normal colour and the tip shown; 1: the delete colour and the tip hidden; others change nothing.
    void setLastProgressToStyle(int style);
    void deleteLastProgress();
    void refreshIndicatorPosition();
    void startShining();
    void stopShining();

    QList<UIView*> progressViewArray() const { return m_progressViewArray; }
    UIView* barView() const { return m_barView; }
    UIImageView* progressIndicator() const { return m_progressIndicator; }
    bool isShining() const { return m_shiningTimer != nullptr; }

private:
    void initalize();
    UIView* getProgressView();
    void onTimer();

    QList<UIView*> m_progressViewArray;
    UIView* m_barView = nullptr;
    UIImageView* m_progressIndicator = nullptr;
    NSTimer* m_shiningTimer = nullptr;
};
