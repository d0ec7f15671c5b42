#pragma once
// What the share sheets use of the feed records and managers: the fields of a share, the own groups, and the
// forwards into the family and the anonymous feed. Without an installed hook (tests install doubles) a share's
// fields come from the record and the family forward goes to the registry's feed manager; the group and
// anonymous feed managers are not in the registry yet, so until they land no group is open and an anonymous
// forward fails before sending anything.
#include "Base/OLAsyncCallback.h"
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

// The fields the sheets read of an OLShare, and its two public web addresses.
struct OLShareFacts {
    int role = 0; // 0 family feed, 4 baby show, 7 anonymous feed, 20 hot-mom contest
    QString userId;
    QString content;
    QStringList pictures;
    QString babyShowUrl; // createbabyShowUrl
    QString webShareUrl; // createWebShareUrl
};

// The fields the sheets read of an own group: the group's state and the user's member state (1 and 1: open).
struct OLGroupFacts {
    int state = 0;
    int myState = 0;
};

// What the share composer hands to its forward block and to its delegate's publish: the text, and for a post
// of pictures the chosen files and their size in pixels, for a video its file, length in seconds, size in pixels
// and the file of its first frame.
struct ShareTextDataObject {
    QString msgContent;
    bool useAlias = false;
    QStringList pictures = {};
    QSizeF pictureSize = {};
    QString videoFile = {};
    int videoLength = 0;
    QSizeF videoPixelSize = {};
    QString videoFirstFrameFile = {};
    // "Also anonymous": the post goes to the anonymous feed as well.
    bool publishBothShare = false;
};

// The composer's delegate: publish is called with the post's kind (1 text, 2 pictures, 3 video) and its data
// (null when the composer has none).
class ShareTextViewDelegate {
public:
    virtual ~ShareTextViewDelegate() = default;
    virtual void publish(int kind, const ShareTextDataObject* data) = 0;
};
using ShareTextForwardBlock = std::function<void(const ShareTextDataObject&)>;
Q_DECLARE_METATYPE(ShareTextForwardBlock)

class UIViewController;
// Pushes the share composer (the "ShareTextView" scene of "Share") on HOST's navigation with the hint "说点什么吧～",
// DELEGATE (a ShareTextViewDelegate) as "shareDelegate" and PROPERTIES; the composer, or null when none is shown.
UIViewController* OLPushShareComposer(UIViewController* host, QObject* delegate, const QVariantMap& properties);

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
