#pragma once
// The note under the address-book screens' lists when the book gives them nobody: why (access refused, or no
// number in the book), wrapped and centred in the footnote colour. Without text it takes no room.
#include "uikit/UIKit.h"

class AddressBookNoteView : public UIView {
    Q_OBJECT
public:
    explicit AddressBookNoteView(CGFloat width);
    // Shows TEXT and takes the height it needs (none when TEXT is empty).
    void setText(const QString& text);
    QString text() const { return m_label->text(); }
    UILabel* label() const { return m_label; }

private:
    UILabel* m_label = nullptr;
};
