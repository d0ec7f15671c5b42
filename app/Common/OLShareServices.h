#pragma once
// What the share sheets use of the feed records and managers: the fields of a share, the own groups, and the
// forwards into the family and the anonymous feed. Without an installed hook (tests install doubles) a share's
// fields come from the record, the family forward goes to the registry's feed manager and the anonymous forward
// to its anonymous feed manager (a forward fails before sending anything when that slot is empty); the own groups
// come from the hook alone, so without one no group is open. What the share composer exchanges with its openers
// is in Common/ShareTextViewParam.h.
#include "Base/OLAsyncCallback.h"
#include "Common/ShareTextViewParam.h"
#include "OLModelRefs.h"

#include <QList>
#include <QObject>
#include <QVariantMap>
#include <QSizeF>
#include <QStringList>

class OLError;

// The code of the error a forward fails with when no manager is installed for it: a local failure, not one of the
// service's or the network's codes.
inline constexpr qint64 OLShareErrorCodeNoManager = 0;

// The fields the sheets and the composer read of an OLShare, and its two public web addresses.
struct OLShareFacts {
    int role = 0; // 0 family feed, 4 baby show, 7 anonymous feed, 20 hot-mom contest
    QString userId;
    QString content;
    QStringList pictures;
    QString babyShowUrl; // createbabyShowUrl
    QString webShareUrl; // createWebShareUrl
    // What a forward carries of it (the composer's forward mode).
    int type = 0; // 1 text, 2 pictures, 3 video
    QString videoUrl = {};
    int length = 0;
    int fileSize = 0;
    int horizontalPixel = 0;
    int verticalPixel = 0;
};

// The fields the sheets read of an own group: the group's state and the user's member state (1 and 1: open).
struct OLGroupFacts {
    int state = 0;
    int myState = 0;
};

class OLShareServices {
public:
    struct Hooks {
        // The logged-in user's id; unset: the account manager's account.
        std::function<QString()> ownUserId;
        std::function<OLShareFacts(const OLSharePtr&)> shareFacts;
        std::function<QList<OLGroupFacts>()> myGroupsList;
        // asyncAddBabyShareForward:callback:error: of the family feed manager.
        std::function<bool(const OLSharePtr&, const OLAsyncCallback&, OLError*)> addBabyShareForward;
        // asyncAddShareForward:text:alias:callback:error: of the anonymous feed manager.
        std::function<bool(const OLSharePtr&, const QString&, bool, const OLAsyncCallback&, OLError*)> addAnonyShareForward;
    };
    static Hooks& hooks();

    static QString ownUserId();
    static OLShareFacts factsOf(const OLSharePtr& share);
    static QList<OLGroupFacts> myGroupsList();
    // Whether one of the own groups is open to the user (state 1, own state 1).
    static bool hasOpenGroup();
    static bool addBabyShareForward(const OLSharePtr& share, const OLAsyncCallback& callback, OLError* error);
    static bool addAnonyShareForward(const OLSharePtr& share, const QString& text, bool alias, const OLAsyncCallback& callback,
                                     OLError* error);
};
