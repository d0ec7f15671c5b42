#pragma once
// The content tree of a timeline post. A post (WeiboData) is an ordered list of nodes (ContentData), top to bottom;
// each node has a kind ("userinfo", "text", "video", "image", "link", "comment"), named items (ObjData) and named
// settings. The content views find what they show by the node's kind and by item names, and report a user's action
// to the page (WeiboDelegate) as an action name and a list of items.
//
// Node shapes (what a builder writes and the views read):
// - "userinfo": items "username", "protrait" (mime "url"), "time", "from";
// - "text": item "text"; setting "text-height" (the prepared label's height, a decimal integer);
// - "video": item "preview" (mime "url");
// - "image": items "image" (data a picture address, mime as given);
// - "link": no items;
// - "comment" (the comment list): `children` holds one single comment node per comment, in order; settings
//   "show-all-comments" ("yes"/"no") and "like-count" (decimal); no children and no settings for a post without
//   comments;
// - a single comment node: kind "comment", items "id", "userid", "username", "useralias", "touserid",
//   "tousername", "touseralias", "content".
// Names are compared exactly: "YES" is not "yes". A null QString is an absent value; an empty list an absent list.
// The data is plain (no record of the core): a post built from a share keeps its share in a subclass.
#include <QList>
#include <QString>

#include <memory>

class UITableViewCell;
class WeiboContentView;

// One named item of a node.
class ObjData {
public:
    ObjData() = default;
    ObjData(const QString& type, const QString& data, const QString& mime = QString()) : type(type), mime(mime), data(data) {}

    QString type; // the item's name ("username", "text", "objectid"...)
    QString mime; // how data reads: "url" for a picture's web address, null for plain text
    QString data; // the value
};
using ObjDataPtr = std::shared_ptr<ObjData>;
using ObjDataList = QList<ObjDataPtr>;

class WeiboData;
class ContentData;
using ContentDataPtr = std::shared_ptr<ContentData>;

// One node of a post.
class ContentData {
public:
    QString contentId;              // the post's object id in nodes of a post; null in builder and single comment nodes
    QString type;                   // the node's kind
    ObjDataList datas;              // the node's items
    QList<ContentDataPtr> children; // the comment list's single comment nodes (kind "comment" only)
    ObjDataList params;             // the node's settings
    std::weak_ptr<WeiboData> parent; // the post holding the node; empty in builder and single comment nodes

    // The first item named NAME, or null when none is.
    static ObjDataPtr getObjData(const ObjDataList& list, const QString& name);
    // Its value, or a null text.
    static QString getObjDataValue(const ObjDataList& list, const QString& name);
    // Sets the value of the first item named NAME; nothing when there is none.
    static void setObjDataValue(const ObjDataList& list, const QString& name, const QString& value);
    static ObjDataPtr item(const QString& type, const QString& data, const QString& mime = QString())
    {
        return std::make_shared<ObjData>(type, data, mime);
    }
};

// One post: its id and its nodes in display order.
class WeiboData : public std::enable_shared_from_this<WeiboData> {
public:
    virtual ~WeiboData() = default;

    QString weiboId;
    QList<ContentDataPtr> contents;

    // Appends NODE and makes this post its parent (the post must be held by a shared_ptr).
    void appendContent(const ContentDataPtr& node);
};
using WeiboDataPtr = std::shared_ptr<WeiboData>;

// The page that shows posts. Both operations are optional.
class WeiboDelegate {
public:
    virtual ~WeiboDelegate() = default;
    // The post cell calls it for each content view it makes, after making it and before giving it its node (the
    // page hands the text view the post's prepared label here).
    virtual void updateWeibo(UITableViewCell* cell, WeiboContentView* view) { (void)cell, (void)view; }
    // A content view reports the user's ACTION with its PARAMS: "video-play", "comment", "like" (each with
    // "objectid"), "reply" (with "weiboid"), "show-all-comments" (none).
    virtual void doWeibo(const QString& action, const ObjDataList& params) { (void)action, (void)params; }
};

// Names of actions, node kinds, items and settings.
namespace WeiboName {
inline const QString kUserInfo = QStringLiteral("userinfo");
inline const QString kText = QStringLiteral("text");
inline const QString kVideo = QStringLiteral("video");
inline const QString kImage = QStringLiteral("image");
inline const QString kLink = QStringLiteral("link");
inline const QString kComment = QStringLiteral("comment");
inline const QString kUrl = QStringLiteral("url");
inline const QString kShowAllComments = QStringLiteral("show-all-comments");
inline const QString kLikeCount = QStringLiteral("like-count");
inline const QString kTextHeight = QStringLiteral("text-height");
inline const QString kObjectId = QStringLiteral("objectid");
inline const QString kWeiboId = QStringLiteral("weiboid");
inline const QString kVideoPlay = QStringLiteral("video-play");
inline const QString kLike = QStringLiteral("like");
inline const QString kReply = QStringLiteral("reply");
inline const QString kYes = QStringLiteral("yes");
inline const QString kNo = QStringLiteral("no");
} // namespace WeiboName
