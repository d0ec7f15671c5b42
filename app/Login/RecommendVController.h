#pragma once
// The address-book recommendation step ("Recommend" of the login storyboard): inside the WeChat login flow after
// the number is bound (isModeled NO), or over the home screen for a user who left it unfinished (isModeled YES).
// A per-user flag "recommend_unfinish_<user id>" stays YES until the step ends by an upload or by finding nothing.
// This platform offers no address book to read: the search reports that access is not granted, as the phone does
// when the user refused it. Leaving inside the login flow lets the login continue.
#include <QObject>

#include "uikit/UIKit.h"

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
    void checkAddressBook();
    void goOnLogin();

    UIButton* btnScan() const { return m_btnScan; }
    UIButton* leaveButton() const { return m_btnLeave; }

private:
    bool m_isModeled = false;
    UIImageView* m_imgSearch = nullptr;
    UIButton* m_btnScan = nullptr;
    UIButton* m_btnLeave = nullptr;
};
