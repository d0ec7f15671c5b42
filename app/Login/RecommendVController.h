#pragma once
// The address-book recommendation step ("Recommend" of the login storyboard): inside the WeChat login flow after
// the number is bound (isModeled NO), or over the home screen for a user who left it unfinished (isModeled YES).
// A per-user flag "recommend_unfinish_<user id>" stays YES until the step ends by an upload or by finding nothing.
// The search reads the address book (platform/addressbook; access answered on another thread, the reading goes
// on on the main thread), keeps the 11-digit numbers that are neither the user's own nor already among the
// relatives, and uploads them with their names. Leaving inside the login flow lets the login continue.
#include <QObject>
#include <QPair>
#include <QSet>

#include "addressbook/ABVCard.h"

#include "uikit/UIKit.h"

class OLAsyncResult;
class OLError;

class RecommendVController : public UIViewController {
    Q_OBJECT
    Q_PROPERTY(bool isModeled READ isModeled WRITE setIsModeled)
public:
    bool isModeled() const { return m_isModeled; }
    void setIsModeled(bool m) { m_isModeled = m; }
    static QString unfinishedKey(const QString& userId);

    void viewDidLoad() override;
    void viewWillAppear(bool) override;
    void viewWillDisappear(bool) override;
    void btnRecomend();
    void btnLeave();
    // The search picture circles (radius 8 points, one turn in 1.5 s, clockwise) until the screen goes.
    void startAnimation();
    static constexpr CGFloat kCircleRadius = 8;
    static constexpr int kCircleMs = 1500;
    void checkAddressBook();
    void goOnLogin();
    void asyncRememendCallback(const OLAsyncResult& result);

    // The upload an address book makes: number -> display name, in the order the numbers were first met (a later
    // person with the same number replaces the name). Numbers are reduced to their digits; KNOWN and OWN are left
    // out, and so is every number that is not exactly 11 digits long.
    static QList<QPair<QString, QString>> mobilesToUpload(const QList<ABPerson>& people, const QSet<QString>& known,
                                                          const QString& own);

    UIButton* btnScan() const { return m_btnScan; }
    UIButton* leaveButton() const { return m_btnLeave; }
    UIImageView* imgSearch() const { return m_imgSearch; }

private:
    void readAddressBook(const QSet<QString>& known);
    void handleError(const OLError& error);

    bool m_isModeled = false;
    UIImageView* m_imgSearch = nullptr;
    UIButton* m_btnScan = nullptr;
    UIButton* m_btnLeave = nullptr;
    bool m_circling = false;
};
