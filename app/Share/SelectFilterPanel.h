#pragma once
// What the two filter panels of the anonymous feed share: laid over the whole window, a dimmed backdrop under a
// panel (viewBackground) of choice rows with "取消" and "确定" below them. Cancel and confirm remove the panel's
// view first, then answer through the screen's block; the caller keeps the screen alive while its view shows.
#include "Share/ui/SelectFilterRow.h"
#include "uikit/UIKit.h"

class SelectFilterPanel : public UIViewController {
    Q_OBJECT
public:
    void loadView() override;

    void btnCancelPressed();
    void btnConfirmPressed();
    // Corner radius 3 with clipping.
    static void setCornerForView(UIView* view);

    UIView* viewBackground() const { return m_viewBackground; }
    UIButton* btnCancel() const { return m_btnCancel; }
    UIButton* btnConfirm() const { return m_btnConfirm; }

protected:
    // The rows, top to bottom: a caption and the choices' titles.
    virtual QList<std::pair<QString, QStringList>> rows() const = 0;
    virtual void answerCancel() = 0;
    virtual void answerConfirm() = 0;
    SelectFilterRow* row(int index) const { return m_rows.value(index); }

private:
    UIView* m_viewBackground = nullptr;
    UIButton* m_btnCancel = nullptr;
    UIButton* m_btnConfirm = nullptr;
    QList<SelectFilterRow*> m_rows;
};
