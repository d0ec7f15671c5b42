#include "Helper/OLMessageDBHelper.h"

#include "Base/OLLog.h"
#include "Base/OLMainThread.h"
#include "Base/OLSerialQueue.h"
#include "Helper/OLPersistentHelper.h"
#include "Manager/OLMessageManager.h"

#include <QFile>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <functional>
#include <vector>

namespace {

constexpr const char* kColumns = "message_tid, from_id, from_mobile, to_id, to_mobile, content, first_frame, "
                                 "message_type, local_time, server_time, send_status, length, is_played, "
                                 "image_width, image_height, role";

// The peer's rows: those it sent, and those sent to it by someone else (a row it sent to itself counts once).
// Each half walks its index in time order, so the merge stops after `count` rows.
QByteArray pageSql(const char* timeBound, const char* order)
{
    const QByteArray cols = kColumns;
    const QByteArray bound = timeBound;
    return "SELECT " + cols + ", rowid AS rid FROM message WHERE from_id = ?1 AND role = ?2 AND server_time > ?3" +
           bound + " UNION ALL SELECT " + cols +
           ", rowid AS rid FROM message WHERE to_id = ?1 AND from_id IS NOT ?1 AND role = ?2 AND server_time > ?3" +
           bound + " ORDER BY server_time " + order + ", rid " + order + " LIMIT ?5";
}

const std::array<QByteArray, 4>& pageSqls()
{
    static const std::array<QByteArray, 4> sqls = {
        pageSql("", "DESC"),
        pageSql("", "ASC"),
        pageSql(" AND server_time > ?4", "ASC"),
        pageSql(" AND server_time < ?4", "DESC"),
    };
    return sqls;
}

QString lastError(sqlite3* db) { return QString::fromUtf8(sqlite3_errmsg(db)); }

void bindText(sqlite3_stmt* st, int index, const QString& text)
{
    if (text.isNull()) {
        sqlite3_bind_null(st, index);
        return;
    }
    const QByteArray utf8 = text.toUtf8();
    sqlite3_bind_text(st, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

QString columnText(sqlite3_stmt* st, int index)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, index));
    if (!text)
        return {}; // NULL
    return QString::fromUtf8(text, sqlite3_column_bytes(st, index));
}

// The texts of columns whose values repeat from row to row (a chat's two people's ids and numbers): a value the
// page has read before shares that string instead of making another. Holds the first few distinct values.
class PageTexts
{
public:
    QString read(sqlite3_stmt* st, int index)
    {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, index));
        if (!text)
            return {};
        const QByteArrayView bytes(text, sqlite3_column_bytes(st, index));
        for (const auto& [known, string] : m_known)
            if (bytes == QByteArrayView(known))
                return string;
        QString string = QString::fromUtf8(bytes);
        if (m_known.size() < kKept)
            m_known.emplace_back(bytes.toByteArray(), string);
        return string;
    }

private:
    static constexpr size_t kKept = 4;
    std::vector<std::pair<QByteArray, QString>> m_known;
};

} // namespace

// One connection and its statements, prepared once. Lives and is used on the work queue only.
class OLMessageDBHelper::Database
{
public:
    explicit Database(QString path) : m_path(std::move(path)) {}
    ~Database() { close(); }

    const QString& path() const { return m_path; }

    bool open()
    {
        // No locking inside SQLite: the connection is only ever used by one thread at a time (the work queue).
        if (sqlite3_open_v2(m_path.toUtf8().constData(), &m_db,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
            OLLog(OLLogLevelError, QStringLiteral("消息数据库打开失败：%1").arg(m_db ? lastError(m_db) : QString()));
            close();
            return false;
        }
        sqlite3_busy_timeout(m_db, 5000);
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA synchronous=NORMAL");
        return true;
    }

    void close()
    {
        for (auto& [sql, st] : m_statements)
            sqlite3_finalize(st);
        m_statements.clear();
        if (m_db && sqlite3_close(m_db) != SQLITE_OK)
            OLLog(OLLogLevelError, QStringLiteral("消息数据库关闭失败：%1").arg(lastError(m_db)));
        m_db = nullptr;
    }

    sqlite3* handle() const { return m_db; }
    QString error() const { return lastError(m_db); }

    bool exec(const char* sql) { return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

    // The statement of sql, prepared on first use and reset for this use; null when it cannot be prepared.
    // sql is a text that lives as long as the program (a literal or one of the page queries): statements are
    // found by its address.
    sqlite3_stmt* statement(const char* sql)
    {
        for (auto& [text, st] : m_statements)
            if (text == sql) {
                sqlite3_reset(st);
                sqlite3_clear_bindings(st);
                return st;
            }
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK)
            return nullptr;
        m_statements.emplace_back(sql, st);
        return st;
    }

    void resetStatements()
    {
        for (auto& [sql, st] : m_statements)
            sqlite3_reset(st);
    }

    // Runs body inside one transaction; body answers whether to commit. True when committed.
    bool transaction(const std::function<bool()>& body)
    {
        if (!exec("BEGIN IMMEDIATE"))
            return false;
        const bool commit = body();
        resetStatements();
        if (commit && exec("COMMIT"))
            return true;
        if (!exec("ROLLBACK"))
            OLLog(OLLogLevelError, QStringLiteral("消息数据库回滚失败：%1").arg(error()));
        return false;
    }

    // The highest applied schema version; 0 when the table is missing or empty or the file unreadable.
    // The schema version, with no statement left open (an open statement would hold its read snapshot).
    int version()
    {
        const int v = readVersion();
        resetStatements();
        return v;
    }

    int readVersion()
    {
        sqlite3_stmt* exists =
            statement("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'version'");
        if (!exists || sqlite3_step(exists) != SQLITE_ROW || sqlite3_column_int(exists, 0) == 0)
            return 0;
        sqlite3_stmt* st = statement("SELECT max(version) FROM version");
        if (!st || sqlite3_step(st) != SQLITE_ROW)
            return 0;
        return sqlite3_column_int(st, 0);
    }

    bool upgrade(int from)
    {
        return transaction([&] {
            bool ok = true;
            for (int i = from; i < kSchemaVersion; ++i)
                for (const QString& sql : scripts(i))
                    if (!exec(sql.toUtf8().constData())) {
                        OLLog(OLLogLevelError,
                              QStringLiteral("upgradeDatabase失败，sql:[%1],error:[%2]").arg(sql, error()));
                        ok = false;
                        break;
                    }
            sqlite3_stmt* st = statement("INSERT OR REPLACE INTO version (version) VALUES (?1)");
            if (!st || (sqlite3_bind_int(st, 1, kSchemaVersion), sqlite3_step(st)) != SQLITE_DONE)
                ok = false;
            return ok;
        });
    }

    // Replaces the row of the message's (tid, role). True when the insert succeeded.
    bool addMessage(const OLMessage& m)
    {
        if (sqlite3_stmt* del = statement("DELETE FROM message WHERE message_tid IS ?1 AND role = ?2")) {
            bindText(del, 1, m.messageTid());
            sqlite3_bind_int(del, 2, m.role());
            if (sqlite3_step(del) != SQLITE_DONE)
                OLLog(OLLogLevelError, QStringLiteral("表message删除所有记录时失败! messageTid[%1],role[%2],error[%3].")
                                           .arg(m.messageTid())
                                           .arg(m.role())
                                           .arg(error()));
        }
        static const QByteArray insert = QByteArray("INSERT INTO message (") + kColumns +
                                         ", verify) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, "
                                         "?14, ?15, ?16, 1)";
        sqlite3_stmt* st = statement(insert.constData());
        bool ok = st != nullptr;
        if (ok) {
            bindText(st, 1, m.messageTid());
            bindText(st, 2, m.fromId());
            bindText(st, 3, m.fromMobile());
            bindText(st, 4, m.toId());
            bindText(st, 5, m.toMobile());
            bindText(st, 6, m.content());
            bindText(st, 7, m.firstFrame());
            sqlite3_bind_int(st, 8, m.type());
            sqlite3_bind_int64(st, 9, m.localTime());
            sqlite3_bind_int64(st, 10, m.serverTime());
            sqlite3_bind_int(st, 11, m.sendStatus());
            sqlite3_bind_int(st, 12, m.mediaLength());
            sqlite3_bind_int(st, 13, m.isMediaPlayed() ? 1 : 0);
            sqlite3_bind_int(st, 14, m.imgWidth());
            sqlite3_bind_int(st, 15, m.imgHeight());
            sqlite3_bind_int(st, 16, m.role());
            ok = sqlite3_step(st) == SQLITE_DONE;
        }
        if (!ok)
            OLLog(OLLogLevelError, QStringLiteral("向表message中添加一条记录时失败! messageTid[%1],from[%2],to[%3],error[%4].")
                                       .arg(m.messageTid(), m.fromMobile(), m.toMobile(), error()));
        return ok;
    }

    // Runs one statement with text and role parameters; true when it completed.
    bool change(const char* sql, const QString& text, int role)
    {
        sqlite3_stmt* st = statement(sql);
        if (!st)
            return false;
        bindText(st, 1, text);
        sqlite3_bind_int(st, 2, role);
        return sqlite3_step(st) == SQLITE_DONE;
    }

    // One page; every statement is reset afterwards, so the connection keeps no read snapshot between
    // operations (a held snapshot hides other connections' writes, fails the next write and stops checkpoints).
    OLMessageList page(const QString& peerId, int role, const QString& locateId, qint64 locateTime, int count,
                       bool newer, bool ascend)
    {
        OLMessageList list = readPage(peerId, role, locateId, locateTime, count, newer, ascend);
        resetStatements();
        return list;
    }

    OLMessageList readPage(const QString& peerId, int role, const QString& locateId, qint64 locateTime, int count,
                           bool newer, bool ascend)
    {
        PageQuery query = newer ? PageQuery::Newest : PageQuery::Eldest;
        if (!locateId.isNull()) {
            if (sqlite3_stmt* st = statement("SELECT max(server_time) FROM message WHERE message_tid = ?1")) {
                bindText(st, 1, locateId);
                if (sqlite3_step(st) == SQLITE_ROW)
                    locateTime = sqlite3_column_int64(st, 0); // no row: NULL, read as 0
            }
            query = newer ? PageQuery::Newer : PageQuery::Older;
        }
        OLMessageList list;
        sqlite3_stmt* st = statement(pageQuerySql(query));
        if (!st)
            return list;
        bindText(st, 1, peerId);
        sqlite3_bind_int(st, 2, role);
        sqlite3_bind_int64(st, 3, qint64(messageTime(peerId, role)));
        sqlite3_bind_int64(st, 4, locateTime);
        sqlite3_bind_int(st, 5, count);
        list.reserve(qBound(0, count, 500)); // a page is at most a fill of 500; a larger count grows as rows come
        PageTexts people;
        // The records are made in blocks, each one allocation that its records share (a record kept alone keeps
        // its block): a page of 20 is one block, not twenty allocations made here and freed on the main thread.
        std::shared_ptr<std::vector<OLMessage>> block;
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            if (!block || block->size() == block->capacity()) {
                block = std::make_shared<std::vector<OLMessage>>();
                block->reserve(size_t(qBound(1, count - int(list.size()), kRecordBlock)));
            }
            OLMessage& m = block->emplace_back(); // within the reserved room: the records never move
            readRow(st, people, m);
            list.append(OLMessagePtr(block, &m));
        }
        if (rc != SQLITE_DONE)
            return {};
        // The query's order is (server_time, stored order), rising for the eldest and newer pages and falling for
        // the others; the page is answered in the asked direction, which keeps that order strict and stable.
        const bool rising = query == PageQuery::Eldest || query == PageQuery::Newer;
        if (rising != ascend)
            std::reverse(list.begin(), list.end());
        return list;
    }

private:
    static constexpr int kRecordBlock = 64;

    static void readRow(sqlite3_stmt* st, PageTexts& people, OLMessage& record)
    {
        OLMessage* m = &record;
        m->setMessageTid(columnText(st, 0));
        m->setFromId(people.read(st, 1));
        m->setFromMobile(people.read(st, 2));
        m->setToId(people.read(st, 3));
        m->setToMobile(people.read(st, 4));
        m->setContent(columnText(st, 5));
        m->setFirstFrame(columnText(st, 6));
        m->setType(sqlite3_column_int(st, 7));
        m->setLocalTime(sqlite3_column_int64(st, 8));
        m->setServerTime(sqlite3_column_int64(st, 9));
        m->setSendStatus(sqlite3_column_int(st, 10));
        m->setMediaLength(sqlite3_column_int(st, 11));
        m->setIsMediaPlayed(sqlite3_column_int(st, 12) != 0);
        m->setImgWidth(sqlite3_column_int(st, 13));
        m->setImgHeight(sqlite3_column_int(st, 14));
        m->setRole(sqlite3_column_int(st, 15));
        if (m->type() == OLMessageType::BusinessChannel)
            m->setBusinessChannelContent(OLMessageManager::parseBusinessChannelContent(m->content()));
    }

    QString m_path;
    sqlite3* m_db = nullptr;
    std::vector<std::pair<const char*, sqlite3_stmt*>> m_statements;
};

OLMessageDBHelper* OLMessageDBHelper::getInstance()
{
    static auto* instance = new OLMessageDBHelper();
    return instance;
}

OLMessageDBHelper::OLMessageDBHelper() : m_queue(std::make_unique<OLSerialQueue>(QStringLiteral("labelOfDBOperationQueue")))
{
}

OLMessageDBHelper::~OLMessageDBHelper()
{
    waitForQueuedWork(); // runs what is queued (the work uses m_db) and hands over its answers
    m_queue.reset();
    m_db.reset();
}

template <class Task>
void OLMessageDBHelper::enqueue(Task task)
{
    m_queue->async([this, task = std::move(task)]() mutable {
        task();
        handOverAnswers(false);
    });
}

void OLMessageDBHelper::answer(const OLAsyncCallback& callback, bool ok, QVariant result)
{
    if (!callback)
        return;
    if (m_answers.empty())
        m_firstAnswerAt = std::chrono::steady_clock::now();
    m_answers.push_back({callback, OLAsyncResult(std::move(result), ok)});
}

void OLMessageDBHelper::handOverAnswers(bool now)
{
    if (m_answers.empty())
        return;
    if (!now && m_answers.size() < kAnswersPerHop && m_queue->hasWaitingTasks() &&
        std::chrono::steady_clock::now() - m_firstAnswerAt < std::chrono::milliseconds(kAnswerHoldMs))
        return;
    // The answers move to the main thread whole, so their last references (pages of records) are let go there.
    ol::runOnMain(nullptr, [answers = std::move(m_answers)]() mutable {
        for (Answer& a : answers)
            a.callback.invoke(std::move(a.result));
    });
    m_answers.clear();
}

const char* OLMessageDBHelper::pageQuerySql(PageQuery query) { return pageSqls()[size_t(query)].constData(); }

double OLMessageDBHelper::messageTime(const QString&, int) { return 0.0; }

QStringList OLMessageDBHelper::scripts(int version)
{
    switch (version) {
    case 0:
        return {QStringLiteral("CREATE TABLE version (version int PRIMARY KEY NOT NULL)"),
                QStringLiteral("CREATE TABLE message (message_tid varchar(64), from_id varchar(32), from_mobile "
                               "varchar(32), to_id varchar(32), to_mobile varchar(32), content varchar(4000), "
                               "first_frame varchar(1000), message_type int, length int, is_played tinyint, "
                               "image_width int, image_height int, local_time bigint, server_time bigint, "
                               "send_status int, role int, verify int)")};
    case 1:
        return {QStringLiteral("CREATE INDEX IF NOT EXISTS message_tid_role ON message (message_tid, role)"),
                QStringLiteral("CREATE INDEX IF NOT EXISTS message_from_time ON message (from_id, role, server_time)"),
                QStringLiteral("CREATE INDEX IF NOT EXISTS message_to_time ON message (to_id, role, server_time)")};
    default:
        return {};
    }
}

void OLMessageDBHelper::initialize() { initializeWithPath(OLPersistentHelper::messagePath()); }

void OLMessageDBHelper::initializeWithPath(const QString& path)
{
    OLLog(OLLogLevelInfo, QStringLiteral("message store: %1").arg(path));
    enqueue([this, path] { openOnQueue(path); });
}

void OLMessageDBHelper::openOnQueue(const QString& path)
{
    m_db.reset(); // the previous user's connection
    if (path.isEmpty())
        return;
    auto db = std::make_unique<Database>(path);
    if (!db->open())
        return;
    const int version = db->version();
    if (version < kSchemaVersion && !db->upgrade(version)) {
        db.reset();
        for (const QString& file : {path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm")}) {
            QFile f(file);
            if (f.exists() && !f.remove())
                OLLog(OLLogLevelError, QStringLiteral("删除消息数据库文件时失败：%1。").arg(f.errorString()));
        }
        return;
    }
    m_db = std::move(db);
}

void OLMessageDBHelper::close()
{
    enqueue([this] { m_db.reset(); });
}

void OLMessageDBHelper::waitForQueuedWork()
{
    m_queue->sync([this] { handOverAnswers(true); });
}

int OLMessageDBHelper::getDBVersion()
{
    int version = 10;
    m_queue->sync([&] {
        if (m_db)
            version = m_db->version();
        handOverAnswers(true);
    });
    return version;
}

void OLMessageDBHelper::asyncAddMessagesDB(const OLMessageList& messages, const OLAsyncCallback& callback)
{
    enqueue([this, messages, callback] {
        const bool ok = m_db && m_db->transaction([&] {
            for (const OLMessagePtr& m : messages)
                if (!m || !m_db->addMessage(*m)) {
                    OLLog(OLLogLevelError, QStringLiteral("消息数据库添加记录时失败!"));
                    return false;
                }
            return true;
        });
        answer(callback, ok);
    });
}

void OLMessageDBHelper::asyncAddMessageDB(const OLMessagePtr& message, const OLAsyncCallback& callback)
{
    asyncAddMessagesDB(OLMessageList{message}, callback);
}

void OLMessageDBHelper::asyncGetMessagesDB(const QString& peerId, int role, const QString& locateId,
                                           qint64 locateCreateTime, int count, bool newer, bool ascend,
                                           const OLAsyncCallback& callback)
{
    enqueue([=, this] {
        QVariant page = QVariant::fromValue(m_db ? m_db->page(peerId, role, locateId, locateCreateTime, count, newer, ascend)
                                                 : OLMessageList());
        answer(callback, true, std::move(page));
    });
}

void OLMessageDBHelper::asyncSetMessageAudioPlayedDB(const QString& messageTid, int role,
                                                     const OLAsyncCallback& callback)
{
    enqueue([=, this] {
        const bool ok = m_db && m_db->transaction([&] {
            if (m_db->change("UPDATE message SET is_played = 1 WHERE message_tid = ?1 AND role = ?2", messageTid, role))
                return true;
            OLLog(OLLogLevelError, QStringLiteral("设置语记消息已播放时失败! messageTid[%1], error[%2].")
                                       .arg(messageTid, m_db->error()));
            return false;
        });
        answer(callback, ok);
    });
}

void OLMessageDBHelper::asyncDeleteMessageDB(const QString& messageTid, int, const OLAsyncCallback& callback)
{
    enqueue([=, this] {
        const bool ok = m_db && m_db->transaction([&] {
            if (m_db->change("DELETE FROM message WHERE message_tid = ?1", messageTid, 0))
                return true;
            OLLog(OLLogLevelError,
                  QStringLiteral("从表message中删除一条记录时失败! messageTid[%1],error[%2].").arg(messageTid, m_db->error()));
            OLLog(OLLogLevelError, QStringLiteral("消息数据库删除记录时失败!"));
            return false;
        });
        answer(callback, ok);
    });
}

void OLMessageDBHelper::asyncClearMessagesDB(const QString& peerId, int role, const OLAsyncCallback& callback)
{
    enqueue([=, this] {
        const bool ok = m_db && m_db->transaction([&] {
            if (m_db->change("DELETE FROM message WHERE (from_id = ?1 OR to_id = ?1) AND role = ?2", peerId, role))
                return true;
            OLLog(OLLogLevelError,
                  QStringLiteral("从表message中删除记录时失败! friendId[%1],error[%2].").arg(peerId, m_db->error()));
            OLLog(OLLogLevelError, QStringLiteral("消息数据库删除多条记录时失败!"));
            return false;
        });
        answer(callback, ok);
    });
}
