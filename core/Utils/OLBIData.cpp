/*
 * Builds usage records as fixed lists of text fields and keeps the latest ones in memory. The
 * report functions choose category, action, label and fields for record(), which sets them over
 * the constructor's defaults and passes the result to the shared OLBIReaper. The reaper guards its
 * records and the mobile number with one mutex. serialize() and parse() match fields by position,
 * so the order of the Field values is part of the format.
 */
#include "Utils/OLBIData.h"

#include "Helper/OLPersistentHelper.h"
#include "Utils/OLAppInfo.h"

#include <QDateTime>
#include <QSysInfo>

namespace {

constexpr char kSeparator = '\x01';

} // namespace

OLBIData::OLBIData()
{
    // Every position must exist before the indexed writes below, since assigning by index does not
    // grow the list.
    for (int i = 0; i < FieldCount; ++i)
        m_fields << QString();
    m_fields[ReportType] = QStringLiteral("0");
    m_fields[Value] = QStringLiteral("0");
    m_fields[Time] = QString::number(QDateTime::currentMSecsSinceEpoch());
    m_fields[AppVersion] = OLAppInfo::stringValue(OLAppInfoVersion);
    m_fields[OsName] = QSysInfo::productType();
    m_fields[OsVersion] = QSysInfo::productVersion();
    m_fields[DeviceModel] = QSysInfo::currentCpuArchitecture();
    m_fields[Channel] = OLAppInfo::stringValue(OLAppInfoAnalyticsChannel);
    m_fields[UserId] = OLPersistentHelper::currentUserId();
}

// Takes the first of three slots whose key is empty and refuses a fourth pair with false. The
// value is stored at k + 1, so each value field must directly follow its key in the Field order. A
// pair with an empty key leaves its slot counted as free, and the next call overwrites it.
bool OLBIData::addKey(const QString& key, const QString& value)
{
    for (Field k : {Key1, Key2, Key3}) {
        if (m_fields[k].isEmpty()) {
            m_fields[k] = key;
            m_fields[k + 1] = value;
            return true;
        }
    }
    return false;
}

QString OLBIData::valueForKey(const QString& key) const
{
    for (Field k : {Key1, Key2, Key3})
        if (m_fields[k] == key)
            return m_fields[k + 1];
    return {};
}

QByteArray OLBIData::serialize() const
{
    QByteArray out;
    for (int i = 0; i < FieldCount; ++i) {
        if (i)
            out += kSeparator;
        // A separator inside a value becomes a space, or parse() would shift every later field:
        // "a", 0x01, "b" goes out as "a b". That byte cannot be part of a multi-byte UTF-8
        // character, so other text is untouched.
        out += m_fields[i].toUtf8().replace(kSeparator, ' ');
    }
    return out;
}

OLBIData OLBIData::parse(const QByteArray& record)
{
    OLBIData data;
    const QList<QByteArray> parts = record.split(kSeparator);
    // Replaces every default the constructor set, so the current user and time do not show up in a
    // parsed record. Missing fields become null and parts beyond FieldCount are ignored.
    for (int i = 0; i < FieldCount; ++i)
        data.m_fields[i] = i < parts.size() ? QString::fromUtf8(parts[i]) : QString();
    return data;
}

OLBIReaper* OLBIReaper::GetInstance()
{
    static OLBIReaper reaper;
    return &reaper;
}

void OLBIReaper::addRecord(const OLBIData& data)
{
    QMutexLocker locker(&m_mutex);
    m_records.append(data);
    // Drops from the front, so the newest kKeep records stay.
    while (m_records.size() > kKeep)
        m_records.removeFirst();
}

QList<OLBIData> OLBIReaper::records() const
{
    QMutexLocker locker(&m_mutex);
    return m_records;
}

void OLBIReaper::clear()
{
    QMutexLocker locker(&m_mutex);
    m_records.clear();
}

void OLBIReaper::setUserMobile(const QString& mobile)
{
    QMutexLocker locker(&m_mutex);
    m_mobile = mobile;
}

QString OLBIReaper::userMobile() const
{
    QMutexLocker locker(&m_mutex);
    return m_mobile;
}

namespace {

void record(const QString& category, const QString& action, const QString& label,
            std::initializer_list<std::pair<OLBIData::Field, QString>> fields,
            std::initializer_list<std::pair<QString, QString>> keys = {})
{
    OLBIData data;
    data.set(OLBIData::Category, category);
    data.set(OLBIData::Action, action);
    data.set(OLBIData::Label, label);
    for (const auto& [field, value] : fields)
        data.set(field, value);
    // Runs after the explicit fields, so addKey() uses only key slots they left empty; a pair that
    // finds none is dropped silently.
    for (const auto& [key, value] : keys)
        data.addKey(key, value);
    OLBIReaper::GetInstance()->addRecord(data);
}

// Fills the second and third slots directly and leaves the first empty. The label is the reaper's
// mobile number rather than the user id, so setUserMobile() has to run before the report for a new
// number to appear in it.
void reportSend(const char* category, const QString& action, qint64 timeMs, const QString& failReason)
{
    // The time and the failure reason go under the second and third keys.
    record(QLatin1String(category), action, OLBIReaper::GetInstance()->userMobile(),
           {{OLBIData::Key2, QStringLiteral("time")}, {OLBIData::Value2, QString::number(timeMs)},
            {OLBIData::Key3, QStringLiteral("failReason")}, {OLBIData::Value3, failReason}});
}

} // namespace

void OLBIReportCallProcess(const QString& user, const QString& peer, const QString& kind, const QString& sessionId,
                           const QString& step)
{
    record(QStringLiteral("CallProcess"), step, user,
           {{OLBIData::Peer, peer}, {OLBIData::Kind, kind}, {OLBIData::SessionId, sessionId}, {OLBIData::Step, step}});
}

void OLBIReportCallQuality(const QString& item, const QString& sessionId, const QString& value)
{
    record(QStringLiteral("CallQuality"), item, OLPersistentHelper::currentUserId(),
           {{OLBIData::Item, item}, {OLBIData::SessionId, sessionId}, {OLBIData::Value, value}});
}

// Here value comes before sessionId, the reverse of OLBIReportCallQuality(); all are strings, so
// swapped arguments compile unnoticed.
void OLBIReportCallQualityRT(const QString& item, const QString& value, const QString& sessionId)
{
    record(QStringLiteral("CallQualityRT"), item, OLPersistentHelper::currentUserId(),
           {{OLBIData::Item, item}, {OLBIData::SessionId, sessionId}, {OLBIData::Value, value}});
}

void OLBIReportCallFail(const QString& sessionId, const QString& code)
{
    record(QStringLiteral("CallFail"), code, OLPersistentHelper::currentUserId(),
           {{OLBIData::SessionId, sessionId}, {OLBIData::Code, code}});
}

void OLBIReportCallException(const QString& sessionId, const QString& code, const QString& reason)
{
    record(QStringLiteral("CallException"), code, OLPersistentHelper::currentUserId(),
           {{OLBIData::SessionId, sessionId}, {OLBIData::Code, code}, {OLBIData::Reason, reason}});
}

void OLBIReportNetworkBad(const QString& level)
{
    record(QStringLiteral("NetworkBad"), level, OLPersistentHelper::currentUserId(), {{OLBIData::Level, level}});
}

void OLBIReportTextSend(const QString& action, qint64 timeMs, const QString& failReason)
{
    reportSend("TextSend", action, timeMs, failReason);
}

void OLBIReportVoiceSend(const QString& action, qint64 timeMs, const QString& failReason)
{
    reportSend("VoiceSend", action, timeMs, failReason);
}

void OLBIReportVideoSend(const QString& action, qint64 timeMs, const QString& failReason)
{
    reportSend("VideoSend", action, timeMs, failReason);
}

// The pair goes through addKey(), so "event-type" lands in the first key slot.
void OLBIReportEvent(const QString& eventType, const QString& action)
{
    record(QStringLiteral("Event"), action, OLPersistentHelper::currentUserId(), {},
           {{QStringLiteral("event-type"), eventType}});
}

void OLBIReportLoadAddressBook(const QString& action, const QString& value)
{
    record(QStringLiteral("LoadAddressBook"), action, OLPersistentHelper::currentUserId(), {},
           {{QStringLiteral("loadPhone"), value}});
}
