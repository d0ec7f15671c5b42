#pragma once
// OLBoardMessageList: the loaded message boards in memory, per board owner, with their comments. The board
// manager stores each loaded page here, binds the comments that follow a page, applies deletions and the
// user's own additions, and finds messages again by id, object id or transaction id. Never written to disk;
// reset() empties it when the user logs out. One instance per process, main thread only.
#include "Manager/Model/OLShare.h"

#include <QHash>
#include <QList>
#include <QString>

class OLBoardMessageList {
public:
    static OLBoardMessageList* getInstance();

    // The owner's list; null (no value) when the owner has none.
    const QList<OLSharePtr>* getBoardMessageListUser(const QString& owner) const;
    // Replace: the owner's list becomes the merge of the cached list with the page; else the page is appended.
    void addBoardMessageListUser(const QString& owner, const QList<OLSharePtr>& page, bool isReplace);
    // The page's order; a cached message with the same id takes its place (with its comments); cached messages
    // the page does not name are dropped.
    static QList<OLSharePtr> mergeBoardMessageList(const QList<OLSharePtr>& cached, const QList<OLSharePtr>& page);
    void addBoardMessageUser(const QString& owner, const OLSharePtr& message);
    void deleteBoardMessageUserByBoardMessageId(const QString& shareId);
    OLSharePtr getBoardMessageUser(const QString& owner, const QString& objectId) const;
    OLSharePtr getBoardMessageUserByObjectId(const QString& objectId) const;
    OLSharePtr getBoardMessageUserByBoardMessageId(const QString& shareId) const;
    // The message with that transaction id; *outOwner (when given) gets its board's owner, only when found.
    OLSharePtr getBoardMessageUserByBoardMessageTid(const QString& tid, QString* outOwner = nullptr) const;
    // The paging anchor: the owner's oldest message (the earliest in list order among equal times); empty when
    // the owner has no message.
    QList<OLSharePtr> getLastCategoryBoardMessagesUser(const QString& owner) const;
    // The owner of the board that holds this message object (empty when none does).
    QString ownerOf(const OLSharePtr& message) const;
    void addBoardMessageCommentUserByObjectId(const QString& objectId, const OLCommentPtr& comment);
    // Binds each object id's comments to the owner's message of that object id; other owners are not looked at.
    void addBoardMessageCommentsUser(const QString& owner, const QHash<QString, QList<OLCommentPtr>>& comments);
    OLCommentPtr getBoardMessageCommentUserByobjectId(const QString& objectId, const QString& commentTid) const;
    void deleteBoardMessageCommentUserByCommentId(const QString& commentId);

    // Logged out: every board leaves memory.
    void reset();

private:
    OLBoardMessageList() = default;
    // Owners in the order their boards were first stored, so searches over all boards are repeatable.
    QList<QString> m_owners;
    QHash<QString, QList<OLSharePtr>> m_boards;
};
