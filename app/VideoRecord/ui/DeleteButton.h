#pragma once
// DeleteButton: the 50 x 50 button that deletes a clip's last segment, in three looks: 0 asks to confirm
// ("record_deletesure_normal"), 1 offers the deletion ("record_delete_normal"), 2 is disabled
// ("record_delete_disable"); other styles are only kept.
#include "uikit/UIKit.h"

class DeleteButton : public UIButton {
public:
    enum Style { StyleSure = 0, StyleNormal = 1, StyleDisable = 2 };
    // A new button at (0, 0, 50, 50).
    static DeleteButton* getInstance();
    explicit DeleteButton(const CGRect& frame);

    void setButtonStyle(int style);
    int style() const { return m_style; }

private:
    int m_style = StyleNormal;
};
