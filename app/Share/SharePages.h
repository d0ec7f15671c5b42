#pragma once
// The pages of the share container, made in one place: ShareViewController asks these for each page on its
// first showing. The family feed is the "familyshare" scene of the "Share" board, the groups the "GroupTab" scene
// of "GroupView", the baby show "BabyShowVC" of "ChildrenPresentation", the message box "MessageBoxList" of
// "MessageBox", the found page "ShareFound" of "Share"; the anonymous feed with its filters is a plain page
// naming the feed until its screen is built.
#include "uikit/UIKit.h"

UIViewController* makeAnonymSharePage();
UIViewController* makeFamilySharePage();
UIViewController* makeGroupPage();
UIViewController* makeMessageBoxPage();
UIViewController* makeShareFoundPage();
UIViewController* makeBabyShowPage();

// A page of the share world whose screen is still to come: its feed's name, centred.
class SharePendingPage : public UIViewController {
    Q_OBJECT
public:
    explicit SharePendingPage(const QString& name) : m_name(name) {}
    QString name() const { return m_name; }
    void viewDidLoad() override;

private:
    QString m_name;
};
