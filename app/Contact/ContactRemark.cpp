/*
 * Opens the shared remark editor and saves what comes back from it. The editor gets its input as
 * dynamic properties, so this code needs no knowledge of its class. The save outlives the function
 * that starts it, so its callbacks hold copies of what they use.
 */
#include "ContactRemark.h"

#include "Base/OLAsyncResult.h"
#include "Base/OLFactory.h"
#include "Manager/OLBuddyManager.h"
#include "Utils/OLAnalytics.h"

#include <QPointer>

void OLOpenRemarkEditor(UIViewController* host, QObject* delegate, const QString& remark)
{
    UIStoryboardPtr board = UIStoryboard::storyboardWithName(QStringLiteral("Setting"));
    UIViewController* edit = board ? board->instantiateViewControllerWithIdentifier(QStringLiteral("SetEditText")) : nullptr;
    if (!edit || !host || !host->navigationController())
        return;
    // Set before the push, so the editor already has its key, value and receiver when its view
    // loads.
    edit->setProperty("cType", QStringLiteral("CRemark"));
    edit->setProperty("cValue", remark);
    edit->setProperty("delegate", QVariant::fromValue<QObject*>(delegate));
    host->navigationController()->pushViewController(edit, true);
}

void OLSaveRemark(QObject* guard, const QString& userId, const QString& remark, std::function<void()> refused)
{
    // The guard may be destroyed while the request is under way. The QPointer then turns null and
    // `refused`, which may reach into the guard, is not run; the alert is shown either way.
    QPointer<QObject> alive(guard);
    const auto failed = [alive, refused](const OLError& error) {
        (new UIAlertView(QString(), error.getDescription(), nullptr, QStringLiteral("确定")))->show();
        if (alive && refused)
            refused();
    };
    OLError error;
    OLBuddyManager* m = OLFactory::GetInstance() ? OLFactory::GetInstance()->buddyManager() : nullptr;
    const OLAsyncCallback done([failed](const OLAsyncResult& r) {
        if (!r.successed())
            failed(r.error());
    });
    if (!m || !m->asyncModifyBuddyAlias(userId, remark, done, &error))
        failed(error);
}
