/*
 * Runs a search bar for digits: a drawn background, a text field with its own placeholder and
 * icon, and a clear mask that catches taps beside the bar. Focus changes in the field only ask for
 * a layout; layoutSubviews() then decides from isEditing() and the text where icon and placeholder
 * stand. Editing puts the mask below the bar; a tap on it or a search leads to viewReset(), which
 * ends the editing and takes the mask away. Searches reach the weakly held delegate through
 * doSearch().
 */
#include "SearchBarView.h"

#include "Common/OLStyle.h"

#include <QFontMetricsF>
#include <QPainter>

namespace {
// While text is typed the magnifier stands left of the field: its inset from the bar's left edge and its gap to the
// text. The field starts right of it, so the icon never covers the first digit.
constexpr CGFloat kIconInset = 4;
// Used both for the field's start and for the icon's place, which must agree: with an icon 16 wide
// the field starts at 4 + 16 + 2 = 22 and the icon at -16 - 2 = -18 inside it, which is 4 in the
// bar.
constexpr CGFloat kIconGap = 2;
constexpr CGFloat kFieldRightMargin = 4;
constexpr CGFloat kBarHeight = 34;
constexpr CGFloat kFieldInset = 2; // above and below the field
} // namespace

// --- SearchBackgoundView

SearchBackgoundView::SearchBackgoundView(const CGRect& frame) : UIView(frame)
{
    // drawRect() leaves the corners outside the rounding unpainted, so the view must not count as
    // opaque.
    setOpaque(false);
    setBackgroundColor(OLPalette::clear());
}

void SearchBackgoundView::drawRect(const CGRect&)
{
    QPainter* p = UIGraphicsGetCurrentContext();
    const CGRect b = bounds();
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(Qt::NoPen);
    p->setBrush(OLPalette::background());
    p->drawRoundedRect(QRectF(0, 0, b.width(), b.height()), 6, 6);
    UIImage::imageNamed(QStringLiteral("main_search_bg")).drawInRect(p, CGRect(0, 0, b.width(), b.height()));
}

// --- SearchTextField

SearchTextField::SearchTextField(const CGRect& frame) : UITextField(frame) { initialize(); }

void SearchTextField::initialize()
{
    // The constructor and awakeFromNib() both come here; the icon pointer marks the first run, so
    // a second one adds no further subviews.
    if (m_imgSearch)
        return;
    // The icon stands at a negative x while there is text, so clipping would cut it off.
    setClipsToBounds(false);
    setKeyboardType(UIKeyboardTypeNumbersAndPunctuation);
    setReturnKeyType(UIReturnKeySearch);
    setTextColor(OLPalette::textPrimary());
    setClearButtonMode(UITextFieldViewModeWhileEditing);
    m_firstTime = true;
    m_imgSearch = new UIImageView(UIImage::imageNamed(QStringLiteral("main_search")));
    const CGSize s = bounds().size();
    m_lblPlaceholder = new UILabel(CGRect(0, s.height() / 2, s.width(), s.height()));
    m_lblPlaceholder->setTextColor(OLPalette::textPlaceholder());
    m_lblPlaceholder->setFont(font());
    addSubview(m_lblPlaceholder);
    addSubview(m_imgSearch);
    // A new field is laid out before it is first drawn, so that the icon stands beside the placeholder even when
    // the field's size never changes.
    setNeedsLayout();
}

void SearchTextField::setText(const QString& text)
{
    UITextField::setText(text);
    m_lblPlaceholder->setAlpha(0);
}

void SearchTextField::setPlaceholder(const QString& placeholder)
{
    m_lblPlaceholder->setText(placeholder);
    // The bounding rectangle of the text laid out from the line origin within the field's size.
    const CGSize s = bounds().size();
    const QRectF r = QFontMetricsF(font()).boundingRect(QRectF(0, 0, s.width(), s.height()), Qt::TextWordWrap, placeholder);
    m_lblPlaceholder->setFrame(CGRect(0, 0, r.width(), r.height()));
    setNeedsLayout();
}

bool SearchTextField::becomeFirstResponder()
{
    const bool ok = UITextField::becomeFirstResponder();
    // The editing state changes without a change of size, so the layout has to be asked for.
    setNeedsLayout();
    return ok;
}

bool SearchTextField::resignFirstResponder()
{
    const bool ok = UITextField::resignFirstResponder();
    setNeedsLayout();
    return ok;
}

void SearchTextField::layoutSubviews()
{
    UITextField::layoutSubviews();
    if (!m_imgSearch)
        return;
    const CGSize s = bounds().size();
    if (isEditing()) {
        UIView::animateWithDuration(0.35, [this] {
            m_imgSearch->setFrame(iconLeftOfText());
            CGRect label = m_lblPlaceholder->frame();
            label.moveLeft(0);
            m_lblPlaceholder->setFrame(label);
        });
        m_lblPlaceholder->setAlpha(text().isEmpty() ? 1 : 0);
        m_imgSearch->setImage(UIImage::imageNamed(QStringLiteral("main_search_inputing")));
        return;
    }
    m_lblPlaceholder->setCenter(CGPoint(s.width() / 2, s.height() / 2));
    const CGSize is = m_imgSearch->frame().size();
    // Needs the label centred first, as the icon hangs 5 left of it: in a field 200 wide a label
    // of 120 starts at 40 and an icon of 16 at 40 - 16 - 5 = 19. The vertical place set here also
    // holds with text, because iconLeftOfText() changes only x.
    m_imgSearch->setFrame(CGRect(m_lblPlaceholder->frame().left() - is.width() - 5, s.height() / 2 - is.height() / 2, is.width(), is.height()));
    if (!text().isEmpty()) {
        m_lblPlaceholder->setAlpha(0);
        m_imgSearch->setFrame(iconLeftOfText());
    } else {
        m_lblPlaceholder->setAlpha(1);
    }
    m_imgSearch->setImage(UIImage::imageNamed(QStringLiteral("main_search")));
}

CGRect SearchTextField::iconLeftOfText() const
{
    CGRect icon = m_imgSearch->frame();
    icon.moveLeft(-icon.width() - kIconGap);
    return icon;
}

// --- SearchBarView

SearchBarView::SearchBarView(const CGRect& frame) : UIView(frame) { initialize(); }

void SearchBarView::initialize()
{
    setBackgroundColor(OLPalette::clear());
    // The bar has its own height whatever frame it was made with; the background fills it, edges included.
    CGRect f = frame();
    // Set before bounds() is read, so that the subviews are laid out for the fixed height.
    f.setHeight(kBarHeight);
    setFrame(f);
    const CGSize s = bounds().size();
    m_bgView = new SearchBackgoundView(CGRect(0, 0, s.width(), s.height()));
    m_bgView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    addSubview(m_bgView);
    const CGFloat left = kIconInset + UIImage::imageNamed(QStringLiteral("main_search")).size().width() + kIconGap;
    m_textField = new SearchTextField(CGRect(left, kFieldInset, s.width() - left - kFieldRightMargin, kBarHeight - 2 * kFieldInset));
    m_textField->setBackgroundColor(OLPalette::clear());
    m_textField->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    m_textField->setDelegate(this);
    m_textField->setPlaceholder(QStringLiteral("输入手机号或托维玛ID查询"));
    addSubview(m_textField);
}

void SearchBarView::setBtnSearch(UIButton* button)
{
    // The former button must no longer search; passing null only detaches it.
    if (m_btnSearch)
        m_btnSearch->removeTarget(this, UIControlEventTouchUpInside);
    m_btnSearch = button;
    if (button)
        button->addTarget(this, &SearchBarView::btnSearchClicked, UIControlEventTouchUpInside);
}

bool SearchBarView::textFieldShouldBeginEditing(UITextField*)
{
    showMaskView();
    return true;
}

void SearchBarView::showMaskView()
{
    UIView* host = superview();
    if (!host)
        return;
    if (!m_recogniazer)
        m_recogniazer = new UITapGestureRecognizer(this, &SearchBarView::maskViewTaped);
    if (!m_maskView) {
        m_maskView = new UIView(CGRect(CGPointZero, host->bounds().size()));
        m_maskView->setBackgroundColor(OLPalette::clear());
        m_maskView->setUserInteractionEnabled(true);
        m_maskView->addGestureRecognizer(m_recogniazer);
    }
    // Directly below the bar among its siblings, so the bar stays usable while taps elsewhere in
    // the host reach the mask.
    host->insertSubviewBelowSubview(m_maskView, this);
}

void SearchBarView::maskViewTaped(UIGestureRecognizer*) { viewReset(); }

void SearchBarView::viewReset()
{
    m_textField->resignFirstResponder();
    if (m_maskView)
        m_maskView->removeFromSuperview();
}

bool SearchBarView::textFieldShouldChangeCharactersInRange(UITextField* field, const NSRange& range, const QString& replacement)
{
    if (field != m_textField)
        return true;
    // One wrong character refuses the whole replacement, pasted text included; a deletion has an
    // empty replacement and passes.
    for (const QChar c : replacement)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    // The length the text would have after the change: a twelfth digit gives 11 - 0 + 1 = 12 and
    // is refused, while 3 digits put over 3 selected ones give 11 and pass. Signed arithmetic
    // keeps the subtraction from wrapping.
    const qint64 length = qint64(field->text().size()) - qint64(range.length) + qint64(replacement.size());
    return length < 12;
}

bool SearchBarView::textFieldShouldReturn(UITextField* field)
{
    // Only the return key ignores an empty field; the button goes straight to doSearch(), so a
    // delegate can receive an empty text.
    if (!field->text().isEmpty())
        doSearch();
    return true;
}

void SearchBarView::btnSearchClicked(UIButton*) { doSearch(); }

void SearchBarView::doSearch()
{
    // Keyboard and mask go first, so the delegate starts from an idle bar.
    viewReset();
    if (m_delegate)
        m_delegate->SearchBarViewSearch(this, m_textField->text());
}
