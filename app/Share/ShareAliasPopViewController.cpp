/*
 * Builds the alias form in code, limits what is typed and sends it to the account manager.
 * setShowParent loads and sizes the view and has to come before Show, which adds the view to that
 * parent. Typing runs limitLength, while an event filter on the field's editor tracks whether an
 * input method is composing. OK reads the text, hides the form and starts the save, whose result
 * goes to one of the two blocks.
 */
#include "Share/ShareAliasPopViewController.h"

#include "Base/OLAsyncCallback.h"
#include "Base/OLError.h"
#include "Base/OLFactory.h"
#include "Manager/OLAccountManager.h"
#include "Share/ShareStyle.h"
#include "uikit/UILayoutView.h"

#include <QInputMethodEvent>
#include <QLineEdit>

// Hide unregisters too, but the popup may be destroyed without having been hidden.
ShareAliasPopViewController::~ShareAliasPopViewController() { NSNotificationCenter::defaultCenter()->removeObserver(this); }

void ShareAliasPopViewController::loadView()
{
    // The root view calls back into this controller on layout, which is where all the frames are
    // set; the views below are created without any.
    setView(new UILayoutView([this] { viewWillLayoutSubviews(); }));
    view()->setBackgroundColor(OLPalette::clear());
    viewBG = new UIView;
    view()->addSubview(viewBG);
    auto* backdrop = new UIView;
    // The backdrop and the title have no member of their own, so layout finds them by tags 1 and
    // 2. Change a tag in both places.
    backdrop->setTag(1);
    backdrop->setBackgroundColor(ShareStyle::aliasPopBackdrop());
    viewBG->addSubview(backdrop);
    viewForm = new UIView;
    viewForm->setBackgroundColor(ShareStyle::aliasPopForm());
    view()->addSubview(viewForm);
    auto* title = new UILabel;
    title->setTag(2);
    title->setText(QStringLiteral("设置代号"));
    title->setFont(ShareStyle::aliasPopTitleFont());
    title->setTextColor(ShareStyle::aliasPopTitle());
    title->setTextAlignment(NSTextAlignmentCenter);
    viewForm->addSubview(title);
    textFieldAlias = new UITextField;
    textFieldAlias->setFont(ShareStyle::aliasPopFieldFont());
    textFieldAlias->setPlaceholder(QStringLiteral("最多5个字"));
    viewForm->addSubview(textFieldAlias);
    btnCancel = new UIButton;
    btnCancel->setTitle(QStringLiteral("取消"), UIControlStateNormal);
    btnOK = new UIButton;
    btnOK->setTitle(QStringLiteral("确定"), UIControlStateNormal);
    for (UIButton* b : {btnCancel, btnOK}) {
        b->titleLabel()->setFont(ShareStyle::aliasPopButtonFont());
        b->setTitleColor(ShareStyle::aliasPopButton(), UIControlStateNormal);
        viewForm->addSubview(b);
    }
    btnOK->addTarget(this, &ShareAliasPopViewController::btnOKClicked, UIControlEventTouchUpInside);
    btnCancel->addTarget(this, &ShareAliasPopViewController::btnCancelClicked, UIControlEventTouchUpInside);
}

void ShareAliasPopViewController::viewDidLoad()
{
    UIViewController::viewDidLoad();
    // Both get the same border, and the cast gives the list a single element type.
    for (UIView* v : {viewForm, static_cast<UIView*>(textFieldAlias)}) {
        v->layer()->setBorderWidth(ShareStyle::kAliasPopBorderWidth);
        v->layer()->setBorderColor(ShareStyle::aliasPopBorder());
        v->setClipsToBounds(true);
    }
    textFieldAlias->setDelegate(this);
    textFieldAlias->addTarget(this, &ShareAliasPopViewController::limitLength, UIControlEventEditingChanged);
    // The input method's composition, which the length rule waits for.
    textFieldAlias->editor()->installEventFilter(this);
    // Focus is taken as soon as the view loads, so the user can type without tapping the field.
    textFieldAlias->becomeFirstResponder();
}

void ShareAliasPopViewController::viewWillLayoutSubviews()
{
    // The layout callback is attached before the form is created, so a pass that comes too early
    // has nothing to place.
    if (!viewForm)
        return;
    const CGRect b = view()->bounds();
    viewBG->setFrame(b);
    if (UIView* backdrop = viewBG->viewWithTag(1))
        backdrop->setFrame(CGRectMake(0, 0, b.width(), b.height()));
    const CGSize form = ShareStyle::aliasPopFormSize();
    viewForm->setFrame(CGRectMake((b.width() - form.width()) / 2, ShareStyle::kAliasPopFormTop, form.width(), form.height()));
    if (UIView* title = viewForm->viewWithTag(2))
        title->setFrame(CGRectMake(0, 12, form.width(), 24));
    textFieldAlias->setFrame(CGRectMake(20, 50, form.width() - 40, 36));
    // Cancel takes the left half and OK the right; starting 48 above the form's bottom with a
    // height of 44, they leave 4 free below.
    btnCancel->setFrame(CGRectMake(0, form.height() - 48, form.width() / 2, 44));
    btnOK->setFrame(CGRectMake(form.width() / 2, form.height() - 48, form.width() / 2, 44));
}

bool ShareAliasPopViewController::eventFilter(QObject* watched, QEvent* event)
{
    // The filter only watches: the event still goes on to the editor through the base call.
    if (event->type() == QEvent::InputMethod && textFieldAlias && watched == textFieldAlias->editor()) {
        m_composing = !static_cast<QInputMethodEvent*>(event)->preeditString().isEmpty();
        // The filter runs before the editor handles the event, so the committed text is not in the
        // field yet. Queuing the check lets it measure the text after the commit; a direct call
        // would see the old one.
        if (!m_composing)
            QMetaObject::invokeMethod(this, [this] { limitLength(); }, Qt::QueuedConnection);
    }
    return UIViewController::eventFilter(watched, event);
}

void ShareAliasPopViewController::limitLength()
{
    // Replacing the text now would break off the composition; the filter calls again once it ends.
    if (m_composing)
        return;
    QString cleaned = textFieldAlias->text();
    cleaned.remove(QLatin1Char('?'));
    // "ab?cdefg" cleans to "abcdefg", 7 characters, and becomes "abcde". The size counts UTF-16
    // units, so a character outside the basic plane counts as two.
    if (cleaned.size() > kAliasLimit)
        textFieldAlias->setText(cleaned.left(kAliasLimit));
}

void ShareAliasPopViewController::btnOKClicked()
{
    const QString alias = textFieldAlias->text();
    Hide();
    OLAccountManager* accounts = OLFactory::GetInstance()->accountManager();
    // Without an account manager the form is already gone and neither block is called.
    if (!accounts)
        return;
    // The callback holds copies of the blocks and not this controller, so the popup may be
    // destroyed before the save is answered.
    const OLTextBlock finished = m_finished;
    const OLTextBlock failed = m_failed;
    accounts->asyncModifyAccountAlias(alias, OLAsyncCallback([finished, failed](const OLAsyncResult& r) {
                                          if (r.successed()) {
                                              if (finished)
                                                  finished(QString());
                                          } else if (failed) {
                                              failed(r.error().getDescription());
                                          }
                                      }),
                                      nullptr);
}

void ShareAliasPopViewController::btnCancelClicked() { Hide(); }

void ShareAliasPopViewController::setShowParent(UIViewController* parent)
{
    m_showParent = parent;
    const CGRect screen = UIScreen::mainScreen()->bounds();
    // Calling view() here loads the view if needed, which creates the field and gives it the
    // focus.
    view()->setFrame(CGRectMake(0, 0, screen.width(), screen.height()));
}

void ShareAliasPopViewController::Show()
{
    // Detaching first makes a repeated Show put the view back on top. If the parent was never set
    // or has been destroyed, the view stays detached.
    view()->removeFromSuperview();
    if (m_showParent)
        m_showParent->view()->addSubview(view());
}

void ShareAliasPopViewController::Hide()
{
    NSNotificationCenter::defaultCenter()->removeObserver(this);
    // The field exists only after loadView, so Hide needs a loaded view.
    textFieldAlias->resignFirstResponder();
    view()->removeFromSuperview();
}

// Testing isViewLoaded first keeps a mere query from loading the view, which would also take the
// focus.
bool ShareAliasPopViewController::IsShow() const { return isViewLoaded() && const_cast<ShareAliasPopViewController*>(this)->view()->superview(); }
