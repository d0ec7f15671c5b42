/*
 * Sends a chosen or typed relation for the person set on a screen, then announces it and returns
 * to the page that opened the relation screens. The opener travels as a property that handOn
 * copies from screen to screen, and popToOpener uses it to find the way back. In send, the waiting
 * overlay goes up before the request and is taken down by the reply or by an immediate refusal.
 */
#include "RelationRequest.h"

#include "Base/OLAsyncResult.h"
#include "Common/BaseViewController.h"
#include "Contact/ContactInvite.h"
#include "Manager/OLBuddyManager.h"
#include "OrvaleFaceAppDelegate.h"

bool RelationRequest::isMyFriend(const OLBuddy& buddy)
{
    OLBuddyManager* m = ContactInvite::buddies();
    return m && !buddy.friendId().isEmpty() && m->getBuddyInList(buddy.friendId()) != nullptr;
}

UIViewController* RelationRequest::opener(const UIViewController* screen)
{
    // The property holds a guarded pointer, so a destroyed opener reads as null, as does a screen
    // without the property.
    return screen ? qobject_cast<UIViewController*>(screen->property(kRelationOpenerProperty).value<QPointer<QObject>>().data())
                  : nullptr;
}

void RelationRequest::handOn(const UIViewController* from, UIViewController* next)
{
    if (!from || !next)
        return;
    setBuddy(next, buddy(from));
    // If the source has no opener, the invalid value leaves the next screen unmarked too, which
    // the search in popToOpener relies on.
    next->setProperty(kRelationOpenerProperty, from->property(kRelationOpenerProperty));
}

void RelationRequest::popToOpener(UIViewController* screen)
{
    UINavigationController* nav = screen ? screen->navigationController() : nullptr;
    if (!nav)
        return;
    const QList<UIViewController*> stack = nav->viewControllers();
    if (UIViewController* page = opener(screen); page && stack.contains(page)) {
        nav->popToViewController(page, true);
        return;
    }
    // Without a usable opener, goes to the page below the lowest marked screen: if only indexes 2
    // and 3 of four are marked, it pops to index 1. The search starts at 1 because the root has
    // nothing below it.
    for (qsizetype i = 1; i < stack.size(); ++i)
        if (stack[i]->property(kRelationOpenerProperty).isValid()) {
            nav->popToViewController(stack[i - 1], true);
            return;
        }
    nav->popViewControllerAnimated(true);
}

void RelationRequest::send(UIViewController* screen, const QString& code, const QString& custom)
{
    const OLBuddyPtr b = buddy(screen);
    OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared();
    const auto failed = [](UIViewController* shown, const OLError& error) {
        if (OrvaleFaceAppDelegate* a = OrvaleFaceAppDelegate::shared())
            a->hideWaiting(shown);
        (new UIAlertView(QStringLiteral("提示"), error.getDescription(), nullptr, QStringLiteral("确定")))->show();
    };
    if (!b) {
        failed(screen, OLMakeError(0, QString(), QStringLiteral("参数无效！")));
        return;
    }
    if (app)
        app->showWaiting(screen, QString());
    QPointer<UIViewController> self(screen);
    // A person without an account is named by their number.
    const QString friendId = b->isRegistered() ? b->friendId() : b->mobile();
    const OLAsyncCallback done([self, friendId, code, custom, failed](const OLAsyncResult& r) {
        if (!self)
            return;
        if (!r.successed()) {
            failed(self, r.error());
            return;
        }
        if (OrvaleFaceAppDelegate* a = OrvaleFaceAppDelegate::shared())
            a->hideWaiting(self);
        QVariantMap info{{kSelectRelectFriendId, friendId}};
        if (!code.isEmpty())
            info.insert(kSelectRelectCode, code);
        if (!custom.isEmpty())
            info.insert(kSelectRelectCustom, custom);
        // Observers run before the post returns and may close this screen, hence the second check
        // of the pointer.
        NSNotificationCenter::defaultCenter()->postNotificationName(kSelectRelectMode, QVariant::fromValue<QObject*>(self.data()), info);
        if (self)
            popToOpener(self);
        if (OLBuddyManager* m = ContactInvite::buddies())
            m->findOrCreateBuddyExt(friendId, true);
    });
    OLError error;
    OLBuddyManager* m = ContactInvite::buddies();
    bool sent = false;
    if (m) {
        // Tested first, so a relative who is also in the list gets a change request.
        if (b->relationType() == OLBuddy::RelationRelative)
            sent = m->asyncRelModifyQuest(friendId, code, custom, done, &error);
        else if (isMyFriend(*b))
            sent = m->asyncRequestAddressBookRelation(friendId, code, custom, done, &error);
        else
            sent = m->asyncRelationRequest(friendId, code, custom, done, &error);
    }
    // A refusal at once has no callback to end the overlay.
    if (!sent)
        failed(screen, error.isNull() ? OLMakeError(0, QString(), QStringLiteral("参数无效！")) : error);
}
