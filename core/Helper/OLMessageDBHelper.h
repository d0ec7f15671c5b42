#pragma once
// OLMessageDBHelper: the logged-in user's chat history on this device, one SQLite file per user
// ("message_5.dat" in the user's folder), filled from the service's history pages and read page by page.
//
// Every operation is queued on one serial work queue ("labelOfDBOperationQueue") that owns the one connection,
// so operations run one at a time in the order they were issued; results reach the callback on the main thread,
// in the same order. Answers of operations queued back to back travel to the main thread together: the answers
// kept so far go over when no work waits behind the operation just run, when kAnswersPerHop are kept, or when the
// oldest has waited kAnswerHoldMs; so a run of page reads pays one hand-over, not one each. Every operation answers, also while no database is open (a page then is
// empty, a write reports NO).
//
// The file runs in WAL mode with synchronous NORMAL: a committed batch survives the process being killed; a
// batch is one transaction, so it is stored whole or not at all. Statements are prepared once per connection.
//
// Schema: table `version` (the applied schema versions; the highest counts) and table `message` (17 columns;
// (message_tid, role) identifies a row). Version 1 made the two tables; version 2 adds the indexes the page
// queries and the tid look-ups use. A file of an older version is brought up to date in place.
#include "Base/OLAsyncCallback.h"
#include "Manager/Model/OLMessage.h"

#include <QString>
#include <QStringList>
#include <memory>

#include <chrono>
#include <vector>

class OLSerialQueue;

class OLMessageDBHelper
{
public:
    static constexpr int kSchemaVersion = 2;
    static constexpr size_t kAnswersPerHop = 32;
    static constexpr int kAnswerHoldMs = 2;

    // The single instance of the process (created on first use, never released).
    static OLMessageDBHelper* getInstance();

    OLMessageDBHelper();
    ~OLMessageDBHelper(); // runs the queued work, then closes the database
    OLMessageDBHelper(const OLMessageDBHelper&) = delete;
    OLMessageDBHelper& operator=(const OLMessageDBHelper&) = delete;

    // Opens the current user's file (OLPersistentHelper::messagePath) and brings its schema up to date; the
    // previous connection is closed first. Returns at once; the work is queued.
    void initialize();
    // The same with a file named by the caller.
    void initializeWithPath(const QString& path);
    // Closes the database (queued): later operations answer as without a database.
    void close();
    // Waits until the work queued so far has run.
    void waitForQueuedWork();

    // The schema version of the open file (10 with no database open). Waits for the queue.
    int getDBVersion();
    // The statements that bring a file from `version` to version + 1 (empty past the current version).
    static QStringList scripts(int version);

    // Stores the list in one transaction: every message replaces the row of its (messageTid, role); the first
    // failing message undoes the whole batch. Result absent; success YES (also for an empty list) or NO.
    void asyncAddMessagesDB(const OLMessageList& messages, const OLAsyncCallback& callback);
    void asyncAddMessageDB(const OLMessagePtr& message, const OLAsyncCallback& callback);
    // One page of the messages exchanged with peerId in role: with a locate tid the `count` messages right
    // after it (newer) or right before it; without one the newest or the eldest `count`. The locate time is
    // the stored time of the locate tid (0 when no row has it; the argument only when that look-up fails).
    // Messages with a server time of 0 or less are never answered. The result is an OLMessageList ordered by
    // serverTime (ascending or descending), messages of equal times in the order they were stored; success
    // is always YES, a failed query gives an empty page.
    void asyncGetMessagesDB(const QString& peerId, int role, const QString& locateId, qint64 locateCreateTime,
                            int count, bool newer, bool ascend, const OLAsyncCallback& callback);
    // Marks the rows of (tid, role) played.
    void asyncSetMessageAudioPlayedDB(const QString& messageTid, int role, const OLAsyncCallback& callback);
    // Deletes every row with the tid, whatever its role.
    void asyncDeleteMessageDB(const QString& messageTid, int role, const OLAsyncCallback& callback);
    // Deletes every row of the role sent by or to the peer.
    void asyncClearMessagesDB(const QString& peerId, int role, const OLAsyncCallback& callback);

    // The lower bound of server_time of every page query.
    static double messageTime(const QString& peerId, int role);

    // The page queries as the store runs them (benchmarks compare against raw statements of the same text).
    // Parameters: ?1 peer id, ?2 role, ?3 lower time bound, ?4 locate time (newer/older only), ?5 count.
    enum class PageQuery { Newest, Eldest, Newer, Older };
    static const char* pageQuerySql(PageQuery query);

    class Database;

private:
    struct Answer {
        OLAsyncCallback callback;
        OLAsyncResult result;
    };
    // Queues TASK; after it the answers it left go to the main thread, unless more work waits (see above).
    template <class Task>
    void enqueue(Task task);
    void openOnQueue(const QString& path);
    // On the queue: keeps an operation's answer for the next hand-over.
    void answer(const OLAsyncCallback& callback, bool ok, QVariant result = {});
    // On the queue: hands the kept answers to the main thread in one hop (NOW: even while more work waits).
    void handOverAnswers(bool now);

    std::unique_ptr<OLSerialQueue> m_queue;
    std::unique_ptr<Database> m_db; // used on the work queue only
    std::vector<Answer> m_answers;  // work queue only
    std::chrono::steady_clock::time_point m_firstAnswerAt; // of the oldest kept answer
};
