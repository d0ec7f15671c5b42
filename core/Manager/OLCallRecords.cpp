/*
 * Turns the stream of call status reports into a history of finished calls and keeps it in an
 * archive file. A call is followed by id from its first ringing or dialling report, gathers its
 * connect time, video use and refusal, and becomes a record when an end status arrives. Calls
 * still running are held apart from the finished ones and are not saved. The class does not save
 * by itself: observe() tells its caller when there is something new to write.
 */
#include "Manager/OLCallRecords.h"
#include "Manager/Model/OLCallStatus.h"

#include "Base/OLLog.h"

#include <QCborArray>
#include <QFile>
#include <algorithm>
#include <functional>

namespace {

// These keys are the file format; changing one makes the field unreadable in files already saved.
const QString kPeer = QStringLiteral("peer");
const QString kOutgoing = QStringLiteral("outgoing");
const QString kStartAt = QStringLiteral("start_at");
const QString kTalkSeconds = QStringLiteral("talk_seconds");
const QString kOutcome = QStringLiteral("outcome");
const QString kVideo = QStringLiteral("video");

} // namespace

void OLCallRecord::encodeWithCoder(OLArchiveWriter& coder) const
{
    coder.encodeString(kPeer, m_peer);
    coder.encodeBool(kOutgoing, m_outgoing);
    coder.encodeInt64(kStartAt, m_startAt);
    coder.encodeInt64(kTalkSeconds, m_talkSeconds);
    coder.encodeInt(kOutcome, m_outcome);
    coder.encodeBool(kVideo, m_video);
}

void OLCallRecord::initWithCoder(const OLArchiveReader& coder)
{
    m_peer = coder.decodeString(kPeer);
    m_outgoing = coder.decodeBool(kOutgoing);
    m_startAt = coder.decodeInt64(kStartAt);
    m_talkSeconds = qMax<qint64>(0, coder.decodeInt64(kTalkSeconds));
    const int outcome = coder.decodeInt(kOutcome);
    // The number comes from a file, so a value that is neither Answered nor Refused is read as
    // Missed and not cast blindly.
    m_outcome = (outcome == Answered || outcome == Refused) ? Outcome(outcome) : Missed;
    m_video = coder.decodeBool(kVideo);
}

bool OLCallRecords::observe(const OLCallInfo& info, qint64 nowMs)
{
    const int status = info.callStatus();
    const qint64 id = info.callID();
    if (status == OLCallStatus::Incoming || status == OLCallStatus::CallingOut) {
        // A repeated ringing or dialling report must not replace the entry, or the start time and
        // a refusal already marked would be lost.
        if (!m_running.contains(id)) {
            Running r;
            r.record.setPeer(info.remoteNumber());
            r.record.setOutgoing(status == OLCallStatus::CallingOut);
            r.record.setStartAt(nowMs);
            r.record.setVideo(info.withVideo());
            m_running.insert(id, r);
        }
        return false;
    }
    auto it = m_running.find(id);
    if (it == m_running.end())
        return false; // a report of a call this list never saw begin
    if (status == OLCallStatus::Connected) {
        // Zero means not connected yet; later Connected reports keep the first time, so talk time
        // counts from the first connection.
        if (it->connectedAt == 0)
            it->connectedAt = nowMs;
        // Once video has been seen it stays set, even if a later report is without it.
        it->record.setVideo(it->record.isVideo() || info.withVideo());
        return false;
    }
    if (status < OLCallStatus::FirstEnded)
        return false;
    // Copied first, because erase() invalidates the iterator.
    Running ended = *it;
    m_running.erase(it);
    OLCallRecord& record = ended.record;
    if (ended.connectedAt != 0) {
        record.setOutcome(OLCallRecord::Answered);
        // Whole seconds, rounded down: connected at 10000 and ended at 75900 gives 65. The floor
        // of 0 covers a system clock set back during the call.
        record.setTalkSeconds(qMax<qint64>(0, (nowMs - ended.connectedAt) / 1000));
    } else if (record.isOutgoing() ? status == OLCallStatus::DeclinedByPeer : ended.refused) {
        record.setOutcome(OLCallRecord::Refused);
    } else {
        record.setOutcome(OLCallRecord::Missed);
    }
    m_records.append(record);
    while (m_records.size() > kMaxRecords)
        m_records.removeFirst();
    return true;
}

void OLCallRecords::markRefused(qint64 callID)
{
    auto it = m_running.find(callID);
    if (it != m_running.end() && !it->record.isOutgoing() && it->connectedAt == 0)
        it->refused = true;
}

void OLCallRecords::markRingingRefused()
{
    for (auto it = m_running.begin(); it != m_running.end(); ++it)
        if (!it->record.isOutgoing() && it->connectedAt == 0)
            it->refused = true;
}

void OLCallRecords::removeAt(QList<int> positions)
{
    // Removing from the highest position down keeps the remaining positions valid. Duplicates must
    // go too: with A to E and positions 3, 3, 1, the second 3 would remove E after D.
    std::sort(positions.begin(), positions.end(), std::greater<>());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    for (int i : std::as_const(positions))
        if (i >= 0 && i < m_records.size())
            m_records.removeAt(i);
}

void OLCallRecords::clear()
{
    m_running.clear();
    m_records.clear();
}

bool OLCallRecords::load(const QString& path)
{
    if (path.isEmpty() || !QFile::exists(path))
        return false;
    const auto root = OLArchive::readRoot(path);
    if (!root || !root->isArray()) {
        OLLog(OLLogLevelError, QStringLiteral("加载通话记录失败，文件已损坏：%1.").arg(path));
        return false;
    }
    // Built aside and moved in at the end. Items that are not maps or fail to decode are skipped,
    // so one bad record does not cost the rest.
    QList<OLCallRecord> list;
    for (const QCborValue& item : root->toArray())
        if (item.isMap())
            if (const auto r = OLArchiveReader::decodeRecord<OLCallRecord>(item.toMap()))
                list.append(*r);
    m_records = std::move(list);
    return true;
}

bool OLCallRecords::save(const QString& path) const
{
    if (path.isEmpty())
        return false;
    // The whole list is written each time; an empty one writes an empty array, so removing the
    // last record also empties the file.
    QCborArray array;
    for (const OLCallRecord& r : m_records)
        array.append(OLArchiveWriter::encodeRecord(r));
    return OLArchive::writeRoot(path, array);
}
