/*
 * Leads from three fixed rows to the ways of adding a contact. Two rows just push another page;
 * the third pushes the scanner and gives it a block that hands the scanned text back here. That
 * text is checked locally first, and only a code that passes is looked up at the service, with a
 * waiting sign up until queryBuddyCallback runs. The scanner stays on the stack during the lookup,
 * so a person found can be shown above it.
 */
#include "ContactAddViewController.h"

#include "Base/OLFactory.h"
#include "Common/OLBuddy+Ext.h"
#include "ContactStyle.h"
#include "Manager/Model/OLAccount.h"
#include "Manager/Model/OLBuddy.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLBuddyManager.h"
#include "OrvaleFaceAppDelegate.h"
#include "QRCode/QRCodeViewControllers.h"
#include "Utils/OLLibUtils.h"

using namespace ContactStyle;

ContactAddViewController::ContactAddViewController() : BaseTableViewController(UITableViewStyleGrouped) {}

void ContactAddViewController::viewDidLoad()
{
    BaseTableViewController::viewDidLoad();
    setTitle(QStringLiteral("添加联系人"));
    initBackButton(this);
    const auto row = [](const QString& title) {
        auto* cell = new UITableViewCell(UITableViewCellStyleDefault, QString());
        cell->textLabel()->setText(title);
        cell->textLabel()->setFont(ContactAdd::rowFont());
        cell->setAccessoryType(UITableViewCellAccessoryDisclosureIndicator);
        return cell;
    };
    // The cells stand in the order of the Row enum, which the selection switch relies on.
    setStaticSections({{QString(), QString(),
                        {row(QStringLiteral("按手机号添加")), row(QStringLiteral("从手机通讯录添加")), row(QStringLiteral("扫一扫添加"))}}});
}

CGFloat ContactAddViewController::tableViewHeightForRowAtIndexPath(UITableView*, const NSIndexPath&) { return ContactAdd::kRowHeight; }

void ContactAddViewController::tableViewDidSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath)
{
    tableView->deselectRowAtIndexPath(indexPath, true);
    if (indexPath.section() != 0)
        return;
    switch (indexPath.row()) {
    case RowMobile: open(QStringLiteral("AddMobileContact")); break;
    case RowAddressBook: open(QStringLiteral("AddPhoneBookContact")); break;
    case RowScan: openScanner(); break;
    default: break;
    }
}

void ContactAddViewController::open(const QString& scene)
{
    const UIStoryboardPtr board = UIStoryboard::storyboardWithName(QStringLiteral("Contact"));
    // The page belongs to nobody until it is pushed, so open deletes it when there is no
    // navigation controller to take it.
    UIViewController* page = board ? board->instantiateViewControllerWithIdentifier(scene) : nullptr;
    if (page && navigationController())
        navigationController()->pushViewController(page, true);
    else
        delete page;
}

void ContactAddViewController::openScanner()
{
    const UIStoryboardPtr board = UIStoryboard::storyboardWithName(QStringLiteral("QRCode"));
    auto* scanner = board ? qobject_cast<QRCodeViewController*>(board->instantiateViewControllerWithIdentifier(QStringLiteral("QRCodeViewController")))
                          : nullptr;
    if (!scanner || !navigationController()) {
        delete scanner;
        return;
    }
    // The pointer is a QPointer and turns null when the scanner is deleted, so later steps can
    // test whether it is still there.
    m_qrVC = scanner;
    // The block is kept by the scanner and may run after this page is gone; the guarded pointer
    // then makes it do nothing.
    QPointer<ContactAddViewController> self(this);
    scanner->setQrBlock([self](const QString& text) {
        if (self)
            self->handleScanQRCodeResult(text);
    });
    scanner->setMode(1);
    navigationController()->pushViewController(scanner, true);
}

QString ContactAddViewController::extractUserID(const QString& text) { return OLLibUtils::friendCodeUserId(text); }

// Pops everything above this page, not just the scanner. Does nothing if the scanner has already
// been closed, so it can be called on any refusal.
void ContactAddViewController::closeScanner()
{
    if (m_qrVC && m_qrVC->navigationController())
        m_qrVC->navigationController()->popToViewController(this, true);
}

void ContactAddViewController::handleScanQRCodeResult(const QString& text)
{
    OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared();
    // A null id means the text is no friend code. This is tested first, as the checks after it
    // compare the id.
    const QString userId = extractUserID(text);
    OLAccountManagerDelegate* accounts = OLFactory::GetInstance()->accountManager();
    const OLAccountPtr own = accounts ? accounts->account() : nullptr;
    OLBuddyManager* buddies = OLFactory::GetInstance()->buddyManager();
    QString refusal;
    if (userId.isNull())
        refusal = QStringLiteral("该二维码不能被托维玛识别");
    else if (own && own->userId() == userId)
        refusal = QStringLiteral("不能添加自己为联系人");
    else if (const OLBuddyPtr contact = buddies ? buddies->getBuddyInList(userId) : nullptr)
        refusal = QStringLiteral("%1(%2)已经是您的联系人了!").arg(contact->mobile(), displayName(*contact));
    // The refusal stays empty only if no check objected. For a contact it reads like
    // "13600000001(安心怡)已经是您的联系人了!". The scanner is closed before the alert, which belongs to this
    // page.
    if (!refusal.isEmpty()) {
        closeScanner();
        if (app)
            app->showAlert(this, refusal);
        return;
    }
    OLError error;
    // A false return means no callback will follow, so the error is shown now and the waiting sign
    // is not put up.
    if (!accounts || !accounts->asyncGetUserDetail(userId, OLAsyncCallback(this, &ContactAddViewController::queryBuddyCallback), &error)) {
        handleError(error);
        return;
    }
    if (app)
        app->showWaiting(this, QString());
}

void ContactAddViewController::queryBuddyCallback(const OLAsyncResult& result)
{
    OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared();
    // The sign comes down before the outcome is looked at, so that success and failure both clear
    // it.
    if (app)
        app->hideWaiting(this);
    if (!result.successed()) {
        closeScanner();
        if (app)
            app->showAlert(this, QStringLiteral("该用户不存在"));
        return;
    }
    const OLBuddyPtr person = result.result().value<OLBuddyPtr>();
    // The person's page opens from the scanner while that is still on the stack, otherwise from
    // this page. The cast gives both branches of the choice one type.
    if (person && app)
        app->showBuddyInfo(m_qrVC && m_qrVC->navigationController() ? static_cast<UIViewController*>(m_qrVC.data()) : this, person->friendId());
}

void ContactAddViewController::handleError(const OLError& error)
{
    if (!error)
        return;
    if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared())
        app->showAlert(this, error.getDescription());
}
