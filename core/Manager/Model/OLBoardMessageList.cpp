/*
 * Keeps two structures in step: m_boards holds each owner's messages, and m_owners holds the same
 * owners in a fixed order. Both ways of adding messages register a new owner first, and searches
 * over several boards walk m_owners, because a QHash has no dependable order of its own. Messages
 * and comments are shared pointers, so a comment bound to a found message is seen by everyone who
 * holds that message. A page has to be stored before its comments can be bound.
 */
#include "Manager/Model/OLBoardMessageList.h"

OLBoardMessageList* OLBoardMessageList::getInstance()
{
    static OLBoardMessageList instance;
    return &instance;
}

const QList<OLSharePtr>* OLBoardMessageList::getBoardMessageListUser(const QString& owner) const
{
    // constFind does not create an entry for an unknown owner. The returned pointer refers into
    // m_boards, so do not keep it across a later add or reset.
    const auto it = m_boards.constFind(owner);
    return it == m_boards.cend() ? nullptr : &*it;
}

void OLBoardMessageList::addBoardMessageListUser(const QString& owner, const QList<OLSharePtr>& page, bool isReplace)
{
    // This test must come before m_boards[owner], which creates the entry. Afterwards contains()
    // would be true, the owner would never reach m_owners, and the searches would miss the board.
    if (!m_boards.contains(owner))
        m_owners.append(owner);
    QList<OLSharePtr>& list = m_boards[owner];
    // Only the replacing branch matches ids; appending a page that repeats a stored message leaves
    // it in the list twice.
    if (isReplace)
        list = mergeBoardMessageList(list, page);
    else
        list.append(page);
}

// With cached [A, B] and a page [B', C], where B' has B's id, the result is [B, C]: B is the
// cached object, so pointers held elsewhere stay valid for it, and A is gone.
QList<OLSharePtr> OLBoardMessageList::mergeBoardMessageList(const QList<OLSharePtr>& cached, const QList<OLSharePtr>& page)
{
    if (cached.isEmpty())
        return page;
    QList<OLSharePtr> out;
    out.reserve(page.size());
    for (const OLSharePtr& fresh : page) {
        OLSharePtr kept = fresh;
        for (const OLSharePtr& old : cached) {
            // A null entry on either side matches nothing; a null in the page is passed through to
            // the result.
            if (old && fresh && old->shareId() == fresh->shareId()) {
                kept = old;
                break;
            }
        }
        out.append(kept);
    }
    return out;
}

void OLBoardMessageList::addBoardMessageUser(const QString& owner, const OLSharePtr& message)
{
    if (!message)
        return;
    if (!m_boards.contains(owner))
        m_owners.append(owner);
    m_boards[owner].append(message);
}

// Searches the boards in owner order and removes the first match only. An emptied board keeps its
// entry and its place in m_owners.
void OLBoardMessageList::deleteBoardMessageUserByBoardMessageId(const QString& shareId)
{
    for (const QString& owner : m_owners) {
        QList<OLSharePtr>& list = m_boards[owner];
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (list[i]->shareId() == shareId) {
                list.removeAt(i);
                return;
            }
        }
    }
}

OLSharePtr OLBoardMessageList::getBoardMessageUser(const QString& owner, const QString& objectId) const
{
    if (const QList<OLSharePtr>* list = getBoardMessageListUser(owner))
        for (const OLSharePtr& m : *list)
            if (m->objectId() == objectId)
                return m;
    return nullptr;
}

OLSharePtr OLBoardMessageList::getBoardMessageUserByObjectId(const QString& objectId) const
{
    for (const QString& owner : m_owners)
        if (OLSharePtr m = getBoardMessageUser(owner, objectId))
            return m;
    return nullptr;
}

OLSharePtr OLBoardMessageList::getBoardMessageUserByBoardMessageId(const QString& shareId) const
{
    for (const QString& owner : m_owners)
        for (const OLSharePtr& m : m_boards.value(owner))
            if (m->shareId() == shareId)
                return m;
    return nullptr;
}

OLSharePtr OLBoardMessageList::getBoardMessageUserByBoardMessageTid(const QString& tid, QString* outOwner) const
{
    for (const QString& owner : m_owners) {
        for (const OLSharePtr& m : m_boards.value(owner)) {
            if (m->tid() == tid) {
                // Written only on a match, so the caller's string keeps its former value when
                // nullptr is returned.
                if (outOwner)
                    *outOwner = owner;
                return m;
            }
        }
    }
    return nullptr;
}

QList<OLSharePtr> OLBoardMessageList::getLastCategoryBoardMessagesUser(const QString& owner) const
{
    const QList<OLSharePtr>* list = getBoardMessageListUser(owner);
    if (!list || list->isEmpty())
        return {};
    // List order says nothing certain about time, so the whole list is scanned. The strict
    // comparison keeps the earlier entry on a tie: times 30, 10, 10 give the second message.
    OLSharePtr oldest = list->first();
    for (const OLSharePtr& m : *list)
        if (m->createAt() < oldest->createAt())
            oldest = m;
    return {oldest};
}

QString OLBoardMessageList::ownerOf(const OLSharePtr& message) const
{
    // Compares pointers, not ids: another object with the same shareId is not found.
    for (const QString& owner : m_owners)
        if (m_boards.value(owner).contains(message))
            return owner;
    return {};
}

void OLBoardMessageList::addBoardMessageCommentUserByObjectId(const QString& objectId, const OLCommentPtr& comment)
{
    const OLSharePtr m = getBoardMessageUserByObjectId(objectId);
    if (!m || !comment)
        return;
    m->commentList().append(comment);
    // The back link lets the comment lead to its message; both directions are set together.
    comment->setShare(m);
}

void OLBoardMessageList::addBoardMessageCommentsUser(const QString& owner, const QHash<QString, QList<OLCommentPtr>>& comments)
{
    for (auto it = comments.cbegin(); it != comments.cend(); ++it) {
        const OLSharePtr m = getBoardMessageUser(owner, it.key());
        if (!m)
            continue;
        // Replaces the message's comments rather than adding to them, so binding the same answer
        // twice makes no duplicates. Messages that the hash does not name keep their comments.
        m->setCommentList(it.value());
        for (const OLCommentPtr& c : it.value())
            c->setShare(m);
    }
}

OLCommentPtr OLBoardMessageList::getBoardMessageCommentUserByobjectId(const QString& objectId, const QString& commentTid) const
{
    if (const OLSharePtr m = getBoardMessageUserByObjectId(objectId))
        for (const OLCommentPtr& c : m->commentList())
            if (c->tid() == commentTid)
                return c;
    return nullptr;
}

void OLBoardMessageList::deleteBoardMessageCommentUserByCommentId(const QString& commentId)
{
    for (const QString& owner : m_owners) {
        for (const OLSharePtr& m : m_boards.value(owner)) {
            // The reference matters: m_boards.value() returns a copy of the board's list, but its
            // pointers lead to the same messages, so the removal reaches the stored comment list.
            QList<OLCommentPtr>& comments = m->commentList();
            for (qsizetype i = 0; i < comments.size(); ++i) {
                if (comments[i]->commentId() == commentId) {
                    comments.removeAt(i);
                    return;
                }
            }
        }
    }
}

void OLBoardMessageList::reset()
{
    // Both are cleared together, or the owner order would name boards that no longer exist.
    m_owners.clear();
    m_boards.clear();
}
