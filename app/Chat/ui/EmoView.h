#pragma once
// One key of the emoticon keyboard: the emoticon's picture inside insets of 12 (top, left) and 9 (bottom, right),
// on white; a long press shows the preview bubble above it (the picture and the code's name), drawn on the
// outermost view so that nothing clips it.
#include "uikit/UIImageView.h"
#include "uikit/UILabel.h"

#include <QPointer>

class EmoView : public UIView {
    Q_OBJECT
public:
    static constexpr UIEdgeInsets kInsets = {12, 12, 9, 9};
    // The delete key.
    static inline const QString kDeleteId = QStringLiteral("100001");

    EmoView(const QString& emotionId, const QString& imagePath, const QString& description, int width, int height);
    QString emotionID() const { return m_id; }
    QString emoPath() const { return m_path; }
    QString getEmoDescription() const { return m_desc; }
    bool isDeleteKey() const { return m_id == kDeleteId; }
    void showEmoPreview();
    void hideEmoPreview();
    UIView* emoPreview() const { return m_preview; }

private:
    QString m_id, m_path, m_desc;
    int m_width, m_height;
    UIImageView* m_picture;
    QPointer<UIView> m_preview;
};
