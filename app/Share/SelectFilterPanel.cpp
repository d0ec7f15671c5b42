/*
 * Builds the dimmed backdrop, the centred panel, its choice rows and the two buttons from what the
 * subclass returns in rows(). Loading the view fills m_rows, so row() gives null until then and
 * subclasses wire their rows after the base viewDidLoad. A button press takes the view down and
 * then calls the subclass's answer method.
 */
#include "Share/SelectFilterPanel.h"

#include "Share/ShareStyle.h"

void SelectFilterPanel::setCornerForView(UIView* view)
{
    if (!view)
        return;
    view->layer()->setCornerRadius(ShareStyle::kFilterCorner);
    view->setClipsToBounds(true);
}

void SelectFilterPanel::loadView()
{
    using namespace ShareStyle;
    const CGRect screen = UIScreen::mainScreen()->bounds();
    auto* root = new UIView(screen);
    root->setBackgroundColor(OLPalette::dimming());
    setView(root);

    // The margin is taken twice: once between screen and panel, once between the panel and its
    // content.
    const CGFloat w = screen.width() - 2 * kFilterPanelMargin, inner = w - 2 * kFilterPanelMargin;
    const auto list = rows();
    // This sum must match the steps of y below. Two rows take the top margin, two blocks of
    // caption, row and small gap, one more small gap, the buttons and the bottom margin; a step
    // added to only one side moves the buttons off that margin.
    const CGFloat h = kFilterPanelMargin + list.size() * (kFilterCaptionHeight + kFilterRowHeight + OLSpacing::kSmall) +
                      OLSpacing::kSmall + kFilterButtonHeight + kFilterPanelMargin;
    m_viewBackground = new UIView(CGRect(kFilterPanelMargin, (screen.height() - h) / 2, w, h));
    m_viewBackground->setBackgroundColor(filterPanelBackground());
    m_viewBackground->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin |
                                          UIViewAutoresizingFlexibleBottomMargin);
    root->addSubview(m_viewBackground);
    CGFloat y = kFilterPanelMargin;
    for (const auto& [caption, titles] : list) {
        auto* label = new UILabel(CGRect(kFilterPanelMargin, y, inner, kFilterCaptionHeight));
        label->setText(caption);
        label->setFont(filterCaptionFont());
        label->setTextColor(filterCaption());
        m_viewBackground->addSubview(label);
        y += kFilterCaptionHeight;
        auto* choices = new SelectFilterRow(CGRect(kFilterPanelMargin, y, inner, kFilterRowHeight), titles);
        m_viewBackground->addSubview(choices);
        m_rows << choices;
        y += kFilterRowHeight + OLSpacing::kSmall;
    }
    y += OLSpacing::kSmall;
    // Two halves and the small gap between them fill the inner width exactly.
    const CGFloat half = (inner - OLSpacing::kSmall) / 2;
    // The lambda captures y by reference and runs after the last step, so both buttons land on the
    // same line under the rows.
    auto makeButton = [&](CGFloat x, const QString& title, const UIColor& background, const UIColor& colour) {
        auto* b = new UIButton(CGRect(x, y, half, kFilterButtonHeight));
        b->setTitle(title, UIControlStateNormal);
        b->titleLabel()->setFont(filterButtonFont());
        b->setTitleColor(colour, UIControlStateNormal);
        b->setBackgroundColor(background);
        m_viewBackground->addSubview(b);
        return b;
    };
    m_btnCancel = makeButton(kFilterPanelMargin, QStringLiteral("取消"), filterCancelBackground(), filterCancelTitle());
    m_btnConfirm = makeButton(kFilterPanelMargin + half + OLSpacing::kSmall, QStringLiteral("确定"), filterConfirmBackground(),
                              filterConfirmTitle());
    m_btnCancel->addTarget(this, &SelectFilterPanel::btnCancelPressed, UIControlEventTouchUpInside);
    m_btnConfirm->addTarget(this, &SelectFilterPanel::btnConfirmPressed, UIControlEventTouchUpInside);
    setCornerForView(m_viewBackground);
    setCornerForView(m_btnCancel);
    setCornerForView(m_btnConfirm);
}

void SelectFilterPanel::btnCancelPressed()
{
    // Removal comes first, so the panel no longer covers the window when the block runs.
    view()->removeFromSuperview();
    answerCancel();
}

void SelectFilterPanel::btnConfirmPressed()
{
    view()->removeFromSuperview();
    answerConfirm();
}
