#pragma once
// The add-contact screen ("ContactAdd" of "Contact", opened by the contact list's "添加"): a row to add by number,
// one from the address book and one (row 2) that scans a friend's code (the scanner in its add-a-friend mode 1).
// A scanned text that is no friend code, the user's own code, or a contact's code closes the scanner and says why;
// any other code fetches that user and opens their page above the scanner. A fetch refused at once shows its
// error with the scanner still open; a user the service does not know closes it with "该用户不存在".
#include "Common/BaseViewController.h"
#include "QRCode/QRCodeViewControllers.h"

#include <QPointer>

class OLAsyncResult;
class OLError;

class ContactAddViewController : public BaseTableViewController {
    Q_OBJECT
public:
    enum Row { RowMobile = 0, RowAddressBook = 1, RowScan = 2 };
    ContactAddViewController();
    void viewDidLoad() override;

    QRCodeViewController* qrVC() const { return m_qrVC; }
    void handleScanQRCodeResult(const QString& text);
    static QString extractUserID(const QString& text);
    void queryBuddyCallback(const OLAsyncResult& result);
    void handleError(const OLError& error);

    CGFloat tableViewHeightForRowAtIndexPath(UITableView*, const NSIndexPath&) override;
    void tableViewDidSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;

private:
    void openScanner();
    void closeScanner();
    void open(const QString& scene);
    QPointer<QRCodeViewController> m_qrVC;
};
