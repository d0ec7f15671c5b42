/*
 * Builds a one-field form holding the person's current alias and sends the edited text to the
 * buddy manager. A save can fail in two ways, refused at the call itself or answered later with an
 * error, and both end in handleModifyBuddyAliasError. Only a successful answer pops the page, so
 * after a failure the typed text is still there to be sent again.
 */
#include "ContactMemoNameViewController.h"

#include "Base/OLAsyncResult.h"
#include "Contact/ContactInvite.h"
#include "Contact/ContactStyle.h"
#include "Manager/OLBuddyManager.h"

using namespace ContactStyle;

void ContactMemoNameViewController::viewDidLoad()
{
    BaseUIViewController::viewDidLoad();
    setTitle(QStringLiteral("备注名"));
    view()->setBackgroundColor(relScreenBackground());
    // A view without a width yet is laid out for 320 points; the flexible width lets the field
    // follow once the view gets its real size.
    const CGFloat w = view()->bounds().width() > 0 ? view()->bounds().width() : 320;
    m_textField = new UITextField(CGRect(kMargin, OLSpacing::kLarge, w - 2 * kMargin, kMemoFieldHeight));
    m_textField->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    OLStyleBoxedTextField(m_textField);
    m_textField->setPlaceholder(QStringLiteral("请输入备注名"));
    if (const OLBuddyPtr b = buddy(this))
        m_textField->setText(b->alias());
    m_textField->setDelegate(this);
    view()->addSubview(m_textField);
    m_textField->becomeFirstResponder();
    navigationItem()->setRightBarButtonItem(
        new UIBarButtonItem(QStringLiteral("保存"), UIBarButtonItemStylePlain, this, [this](UIBarButtonItem*) { rightBarButtonAction(); }));
}

bool ContactMemoNameViewController::textFieldShouldChangeCharactersInRange(UITextField* field, const NSRange& range,
                                                                           const QString& replacement)
{
    // The new length, old size minus the replaced range plus the replacement, is compared with the
    // limit. With a limit of ten and nine characters in the field, replacing two by three gives 1
    // <= 1 and is taken; replacing two by four gives 2 <= 1 and is refused. QString sizes count
    // UTF-16 units, so many emoji take two or more.
    return replacement.size() - range.length <= kMemoMaxLength - field->text().size();
}

void ContactMemoNameViewController::rightBarButtonAction()
{
    const OLBuddyPtr b = buddy(this);
    OLError error;
    OLBuddyManager* m = ContactInvite::buddies();
    if (!m || !m->asyncModifyBuddyAlias(b ? b->friendId() : QString(), m_textField->text(),
                                        OLAsyncCallback(this, &ContactMemoNameViewController::asyncModifyBuddyAliasCallback), &error))
        handleModifyBuddyAliasError(error);
}

void ContactMemoNameViewController::asyncModifyBuddyAliasCallback(const OLAsyncResult& result)
{
    if (!result.successed()) {
        handleModifyBuddyAliasError(result.error());
        return;
    }
    // The answer comes later, when the page may have left its navigation stack.
    if (navigationController())
        navigationController()->popViewControllerAnimated(true);
}

void ContactMemoNameViewController::handleModifyBuddyAliasError(const OLError& error)
{
    // A null error carries nothing to tell the user, so no alert appears.
    if (!error.isNull())
        (new UIAlertView(QString(), error.getDescription(), nullptr, QStringLiteral("确定")))->show();
}
