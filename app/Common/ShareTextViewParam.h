#pragma once
// What a screen that lets the user write a post and the share composer ("ShareTextView" of "Share") exchange: the
// settings the opener fills (ShareTextViewParam), the composer's picture list entries (ShareImageObject), what the
// user composed (ShareTextDataObject) and the receiver's interface (ShareTextViewDelegate). The composer never
// posts: the receiver posts the result with its own manager.
#include "uikit/UIImage.h"

#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QStringList>

#include <functional>
#include <memory>

struct ShareTextDataObject;

// The receiver of a composed post. publish is called once per accepted send, on the main thread, just before the
// composer closes, with the kind (0 no media mode, 1 text, 2 pictures, 3 video, 4 a forward) and the data.
// Receivers ignore a kind they do not act on.
class ShareTextViewDelegate {
public:
    virtual ~ShareTextViewDelegate() = default;
    virtual void publish(int kind, const ShareTextDataObject* data) = 0;
};

// The settings an opener gives the composer. The composer keeps the record and writes its media mode back.
struct ShareTextViewParam {
    int mediaType = -1;           // 1 text, 2 pictures, 3 video; anything else: text
    int selectImageMaxCount = 9;  // the contest screens pass 1
    QString placeHolder = {};     // grey hint of the empty text area; empty: none
    bool bShowTopic = false;      // carried, not acted on
    bool bShowShareToFamily = false;
    bool bShowShareToAnonym = false; // also refuses a post of text only
    bool bShowAddImage = false;   // carried, not acted on
    bool bShowAddVideo = true;
    bool bShowAlias = false;
    // The receiver: a screen that implements ShareTextViewDelegate (a screen is owned by its parent, so the record
    // does not keep it alive).
    QPointer<QObject> delegate = {};

    ShareTextViewDelegate* receiver() const { return dynamic_cast<ShareTextViewDelegate*>(delegate.data()); }
};
using ShareTextViewParamPtr = std::shared_ptr<ShareTextViewParam>;
Q_DECLARE_METATYPE(ShareTextViewParamPtr)

// One entry of the composer's picture list: a stored JPEG, a recorded clip or a web address, and the picture the
// composer shows for it (none for a clip).
struct ShareImageObject {
    QString fileUrl;
    UIImage image;
};

// What the user composed, handed to the receiver (or in forward mode to the forward block).
struct ShareTextDataObject {
    int shareType = -1;            // 1 text, 2 pictures, 3 video; in forward mode the forwarded share's type
    QString msgContent = {};       // the typed text without its topic part
    QStringList pictures = {};     // stored picture files, in the composer's order
    QSizeF pictureSize = {};       // the first picture's size; 150 x 150 when it has none
    QString videoFile = {};        // the clip; in forward mode the forwarded share's video address
    QString videoFirstFrameFile = {};
    QSizeF videoPixelSize = {};
    int videoFileSize = 0;         // bytes; forward mode only
    int videoLength = 0;           // whole seconds
    QString topic = {};
    bool publishBothShare = false; // the post goes to the other feed as well
    bool useAlias = false;         // published under the user's alias
};
using ShareTextForwardBlock = std::function<void(const ShareTextDataObject&)>;
Q_DECLARE_METATYPE(ShareTextForwardBlock)

// The topic of a typed TEXT: the characters between a leading "#" and the next "#" when that one stands at index
// 2 or later; otherwise empty.
QString ShareTextTopicOf(const QString& text);
// The message of a typed TEXT: the whole text unless it begins with "#" and has a second "#"; then what follows
// that second "#" (empty when nothing does). A lone leading "#" keeps the whole text, so nothing typed is lost.
QString ShareTextMessageOf(const QString& text);
// The size a picture post carries for its first picture of SIZE: 150 x 150 when a side is not positive.
QSizeF ShareTextPictureSize(const QSizeF& size);
// Whether a post goes under the user's alias: offered by the record, checked, and the user has one.
bool ShareTextUsesAlias(const ShareTextViewParam* param, bool aliasChecked, const QString& alias);
