#pragma once
// The search bar of the buddy search: a rounded background, a field for up to 11 digits with a magnifier icon
// and a centred placeholder while idle, and a clear mask over the screen while editing (a tap on it ends the
// editing). A search goes to the delegate with the typed text.
#include "uikit/UIKit.h"

class SearchBarView;

class SearchBaViewrDelegate {
public:
    virtual ~SearchBaViewrDelegate() = default;
    // SearchBarView:search: (the first keyword is the class's name, so the second joins it).
    virtual void SearchBarViewSearch(SearchBarView* bar, const QString& text) = 0;
};

// The bar's background: a white rounded rectangle (radius 6) under the picture "main_search_bg".
class SearchBackgoundView : public UIView {
    Q_OBJECT
public:
    explicit SearchBackgoundView(const CGRect& frame = CGRectZero);
    void drawRect(const CGRect& rect) override;
};

// The field: its placeholder is a label of its own, centred with the icon to its left while idle; editing moves
// the icon out of the field to its left (the bar starts the field right of it) and the placeholder to the left edge.
class SearchTextField : public UITextField {
    Q_OBJECT
public:
    explicit SearchTextField(const CGRect& frame = CGRectZero);
    void awakeFromNib() { initialize(); }
    void setText(const QString& text);
    void setPlaceholder(const QString& placeholder);
    void layoutSubviews() override;
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    UIImageView* imgSearch() const { return m_imgSearch; }
    UILabel* lblPlaceholder() const { return m_lblPlaceholder; }

private:
    void initialize();
    // The icon's frame outside the field's left edge, where it stands while there is text.
    CGRect iconLeftOfText() const;
    UIImageView* m_imgSearch = nullptr;
    UILabel* m_lblPlaceholder = nullptr;
    bool m_firstTime = false;
};

class SearchBarView : public UIView, public UITextFieldDelegate {
    Q_OBJECT
public:
    // initWithCoder: — the bar as a storyboard makes it, then initialize.
    explicit SearchBarView(const CGRect& frame);
    void initialize();
    void btnSearchClicked(UIButton* sender);
    void doSearch();
    void showMaskView();
    void maskViewTaped(UIGestureRecognizer* recognizer);
    void viewReset();

    bool textFieldShouldBeginEditing(UITextField* field) override;
    bool textFieldShouldReturn(UITextField* field) override;
    bool textFieldShouldChangeCharactersInRange(UITextField* field, const NSRange& range, const QString& replacement) override;

    SearchBaViewrDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(SearchBaViewrDelegate* d) { m_delegate.set(d); }
    SearchTextField* textField() const { return m_textField; }
    UIButton* btnSearch() const { return m_btnSearch; }
    // The storyboard's outlet and action: the button searches on touch-up inside.
    void setBtnSearch(UIButton* button);
    UIView* maskView() const { return m_maskView; }

private:
    UIView* m_maskView = nullptr;
    UIView* m_navigationMaskView = nullptr;
    UITapGestureRecognizer* m_recogniazer = nullptr;
    SearchBackgoundView* m_bgView = nullptr;
    UIWeak<SearchBaViewrDelegate> m_delegate;
    SearchTextField* m_textField = nullptr;
    QPointer<UIButton> m_btnSearch;
};
