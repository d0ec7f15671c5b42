#pragma once
// Usage reports: OLBIData, one record of 42 text fields joined by the byte 0x01; OLBIReaper, the usage-report
// sender; and the OLBIReport* functions that build the records the managers and screens record.
//
// The sender sends nothing in this system: records are kept in a bounded in-memory queue (the newest
// OLBIReaper::kKeep) that tests and diagnostics read.
#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>

class OLBIData
{
public:
    // The fields, in their order in the record.
    enum Field {
        ReportType, Category, Action, Label, Value,
        Key1, Value1, Key2, Value2, Key3, Value3,
        Time, AppVersion, OsName, OsVersion, DeviceModel, DeviceId, NetworkType, MobileNetType, Channel,
        UserId, SessionId, Peer, Kind, Step, Item, Code, Reason, Level,
        Extra1, Extra2, Extra3, Extra4, Extra5, Extra6, Extra7, Extra8, Extra9, Extra10, Extra11, Extra12, Extra13,
        FieldCount
    };
    static_assert(FieldCount == 42, "a usage record has 42 fields");

    // A record with the device fields filled (time, version, system, network).
    OLBIData();

    void set(Field field, const QString& value) { m_fields[field] = value; }
    QString get(Field field) const { return m_fields[field]; }
    // Stores a key and its value in the first free key slot (Key1..Key3); false when all three are taken.
    bool addKey(const QString& key, const QString& value);
    // The value stored under key, or null.
    QString valueForKey(const QString& key) const;

    // The 42 fields joined by 0x01 (a 0x01 inside a value is replaced by a blank).
    QByteArray serialize() const;
    static OLBIData parse(const QByteArray& record);

private:
    QStringList m_fields;
};

class OLBIReaper
{
public:
    static constexpr int kKeep = 200;
    static OLBIReaper* GetInstance();

    // Takes one record (thread-safe). Nothing leaves the device.
    void addRecord(const OLBIData& data);
    QList<OLBIData> records() const;
    void clear();

    // The logged-in user's mobile number, the label of the send reports (set by the login flow).
    void setUserMobile(const QString& mobile);
    QString userMobile() const;

private:
    mutable QMutex m_mutex;
    QList<OLBIData> m_records;
    QString m_mobile;
};

// Call reports (user, peer, kind "1" voice / "2" video, session id, step such as "Invite", "Arrive", "CallAnswer").
void OLBIReportCallProcess(const QString& user, const QString& peer, const QString& kind, const QString& sessionId,
                           const QString& step);
void OLBIReportCallQuality(const QString& item, const QString& sessionId, const QString& value);
void OLBIReportCallQualityRT(const QString& item, const QString& value, const QString& sessionId);
// code "CF001".."CF007"; the session id may be empty.
void OLBIReportCallFail(const QString& sessionId, const QString& code);
void OLBIReportCallException(const QString& sessionId, const QString& code, const QString& reason);
// level "1", "2" or "3".
void OLBIReportNetworkBad(const QString& level);
// Message sends: action "1" or "2", the time taken in milliseconds, the failure reason.
void OLBIReportTextSend(const QString& action, qint64 timeMs, const QString& failReason);
void OLBIReportVoiceSend(const QString& action, qint64 timeMs, const QString& failReason);
void OLBIReportVideoSend(const QString& action, qint64 timeMs, const QString& failReason);
// Screens: report type 0, category "Event", the action, the user id as label, value 0, "event-type".
void OLBIReportEvent(const QString& eventType, const QString& action);
// Category "LoadAddressBook", the action, the user id as label, "loadPhone" = value.
void OLBIReportLoadAddressBook(const QString& action, const QString& value);
