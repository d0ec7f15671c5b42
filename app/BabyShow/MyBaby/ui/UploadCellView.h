#pragma once
// The upload tile, the first item of the user's own contest entries: a picture over its caption; a tap on the tile's
// button asks the delegate to publish a new entry.
#include "uikit/UIKit.h"

class BabyPublishDelegate {
public:
    virtual ~BabyPublishDelegate() = default;
    virtual void publishPhoto() = 0;
};

class UploadCellView : public UICollectionViewCell {
    Q_OBJECT
public:
    static inline const QString kIdentifier = QStringLiteral("UploadCellView");
    UploadCellView();

    BabyPublishDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(BabyPublishDelegate* d) { m_delegate.set(d); }
    UIImageView* imgViewUpload() const { return m_image; }
    UILabel* lblUpload() const { return m_label; }
    UIButton* btnUpload() const { return m_button; }
    void btnUploadPressed();
    void layoutSubviews() override;

private:
    UIWeak<BabyPublishDelegate> m_delegate;
    UIImageView* m_image;
    UILabel* m_label;
    UIButton* m_button;
};
