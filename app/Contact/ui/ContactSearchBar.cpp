/*
 * Joins a text field and a cancel button into one bar and passes their events on as delegate
 * calls. Starting to edit reveals the button, and resignFirstResponder hides it again. Both go
 * through showCancel, so the button's visibility and the field's width change together. A tap on
 * cancel only tells the delegate; the button stays until someone calls resignFirstResponder on the
 * bar.
 */
#include "ContactSearchBar.h"

#include "Contact/ContactStyle.h"

using namespace ContactStyle;

ContactSearchBar::ContactSearchBar(const CGRect& frame) : UIView(frame)
{
    setBackgroundColor(searchBarBackground());
    m_field = new UITextField;
    m_field->setObjectName(QStringLiteral("contactSearchField"));
    m_field->setPlaceholder(QStringLiteral("搜索"));
    m_field->setFont(searchFont());
    m_field->setBackgroundColor(searchFieldBackground());
    m_field->layer()->setCornerRadius(OLSpacing::kCorner);
    m_field->setClearButtonMode(UITextFieldViewModeWhileEditing);
    auto* magnifier = new UIImageView(UIImage::imageNamed(QStringLiteral("main_search")));
    magnifier->setFrame(CGRect(0, 0, 30, 24));
    magnifier->setContentMode(UIViewContentModeCenter);
    m_field->setLeftView(magnifier);
    m_field->setLeftViewMode(UITextFieldViewModeAlways);
    m_field->setReturnKeyType(UIReturnKeySearch);
    m_field->setDelegate(this);
    m_field->addTarget(this, &ContactSearchBar::textChanged, UIControlEventEditingChanged);
    addSubview(m_field);
    m_cancel = new UIButton;
    m_cancel->setTitle(QStringLiteral("取消"), UIControlStateNormal);
    m_cancel->setTitleColor(cancelColor(), UIControlStateNormal);
    m_cancel->titleLabel()->setFont(searchFont());
    m_cancel->addTarget(this, &ContactSearchBar::cancelClicked, UIControlEventTouchUpInside);
    m_cancel->setHidden(true);
    addSubview(m_cancel);
    // Comes last because placeViews reads both views and the button's hidden state.
    placeViews();
}

void ContactSearchBar::layoutSubviews()
{
    UIView::layoutSubviews();
    placeViews();
}

void ContactSearchBar::placeViews()
{
    const CGFloat w = bounds().width();
    const CGFloat h = bounds().height();
    // The room kept at the right is the button's width while it shows, else a small margin. The
    // field also leaves 7 points above and below, so a bar 44 high holds a field 30 high.
    const CGFloat right = m_cancel->isHidden() ? OLSpacing::kSmall : kCancelWidth;
    m_field->setFrame(CGRect(OLSpacing::kSmall, 7, w - OLSpacing::kSmall - right, h - 14));
    m_cancel->setFrame(CGRect(w - kCancelWidth, 0, kCancelWidth, h));
}

void ContactSearchBar::showCancel(bool shown)
{
    m_cancel->setHidden(!shown);
    placeViews();
}

void ContactSearchBar::textFieldDidBeginEditing(UITextField*) { showCancel(true); }

bool ContactSearchBar::textFieldShouldReturn(UITextField*)
{
    if (ContactSearchBarDelegate* d = delegate())
        d->searchBarSearchButtonClicked(this);
    return true;
}

bool ContactSearchBar::resignFirstResponder()
{
    // The end of editing has no handler of its own here, so ending it on the field directly would
    // leave the button showing.
    showCancel(false);
    m_field->resignFirstResponder();
    return true;
}

void ContactSearchBar::textChanged()
{
    if (ContactSearchBarDelegate* d = delegate())
        d->searchBarTextDidChange(this, m_field->text());
}

void ContactSearchBar::cancelClicked()
{
    if (ContactSearchBarDelegate* d = delegate())
        d->searchBarCancelButtonClicked(this);
}
