#pragma once
// The relation screens' shared steps. A relation chosen on the role list or typed on the input screen goes to the
// buddy manager as the operation the person's state asks for (a change request for a relative, an address-book
// relation request for a listed person, a plain relation request for anyone else). On success the screens post
// "kSelectRelectMode" (the confirmation pop-up listens), return to the page that opened the relation screens
// (found by identity on the navigation stack, never by counting places) and have the person's record fetched
// again; a failure, at once or later, hides the waiting overlay and shows its text.
#include "Manager/Model/OLBuddy.h"

#include <QPointer>
#include <QString>

class UIViewController;

inline const QString kSelectRelectMode = QStringLiteral("kSelectRelectMode");
inline const QString kSelectRelectFriendId = QStringLiteral("friendId");
inline const QString kSelectRelectCode = QStringLiteral("relateionCode");
inline const QString kSelectRelectCustom = QStringLiteral("customRelation");
// The confirmation pop-up's answer for a person (user info "data": the person); a person's account page observes
// it and leaves itself as it is.
inline const QString kComfirmRelectMode = QStringLiteral("kComfirmRelectMode");
// The dynamic property of a relation screen that holds the page which opened the relation screens, as a
// QPointer<QObject> (a page that goes away reads as none).
inline constexpr const char* kRelationOpenerProperty = "relationOpener";

namespace RelationRequest {
// Whether the person is in the user's contact list.
bool isMyFriend(const OLBuddy& buddy);
// The page that opened the relation screens, as SCREEN holds it (null when it is gone).
UIViewController* opener(const UIViewController* screen);
// Hands FROM's buddy and opener on to NEXT.
void handOn(const UIViewController* from, UIViewController* next);
// Sends the relation (CODE, or CUSTOM typed) for SCREEN's buddy, as described above.
void send(UIViewController* screen, const QString& code, const QString& custom);
// Returns from SCREEN to its opener when that page is on SCREEN's stack; otherwise to the page under the first
// relation screen of the stack when there is one; otherwise pops SCREEN alone.
void popToOpener(UIViewController* screen);
} // namespace RelationRequest
