// Usage records (42 fields joined by 0x01), the reports that build them, and the local analytics file.
#include "Helper/OLPersistentHelper.h"
#include "Utils/OLAnalytics.h"
#include "Utils/OLBIData.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Checks how usage reports become OLBIData records and how analytics calls become lines in a local
// file. A record is packed with serialize() and read back with parse(). The report functions add
// to the OLBIReaper singleton and draw the user ID and mobile number from process-wide state, so
// that state has to be set before the first report is made.
TEST(UsageReport, RecordHas42FieldsAndSurvivesTheSeparator)
{
    OLBIData data;
    data.set(OLBIData::Category, "Event");
    // The literal is split because \x01b would be read as one escape, 0x1b. The separator inside
    // the value comes back as a space; left in, it would add a 43rd field and shift those after
    // it.
    data.set(OLBIData::Reason, "a\x01" "b");
    const QByteArray record = data.serialize();
    EXPECT_EQ(record.count('\x01'), 41);
    OLBIData back = OLBIData::parse(record);
    EXPECT_EQ(back.get(OLBIData::Category), "Event");
    EXPECT_EQ(back.get(OLBIData::Reason), "a b");
    EXPECT_EQ(back.get(OLBIData::Time), data.get(OLBIData::Time));
}

TEST(UsageReport, ReportsBuildTheirRecords)
{
    QTemporaryDir root;
    OLPersistentHelper::setDataRoot(root.path());
    OLPersistentHelper::setCurrentUserId("10086");
    OLBIReaper* reaper = OLBIReaper::GetInstance();
    // The singleton may hold records from earlier tests, which would shift the indexes used below.
    reaper->clear();
    reaper->setUserMobile("13800000000");

    OLBIReportEvent("LOGIN", "E134");
    OLBIReportVoiceSend("2", 1500, "timeout");
    OLBIReportLoadAddressBook("1", "13900000000");
    OLBIReportCallFail("", "CF003");
    OLBIReportCallProcess("100", "200", "2", "s-1", "Invite");

    const QList<OLBIData> records = reaper->records();
    ASSERT_EQ(records.size(), 5);
    const OLBIData& event = records[0];
    EXPECT_EQ(event.get(OLBIData::ReportType), "0");
    EXPECT_EQ(event.get(OLBIData::Category), "Event");
    EXPECT_EQ(event.get(OLBIData::Action), "E134");
    EXPECT_EQ(event.get(OLBIData::Label), "10086");
    EXPECT_EQ(event.get(OLBIData::Value), "0");
    EXPECT_EQ(event.valueForKey("event-type"), "LOGIN");

    const OLBIData& voice = records[1];
    EXPECT_EQ(voice.get(OLBIData::Category), "VoiceSend");
    // Voice reports are labelled with the mobile number, the event above with the user ID.
    EXPECT_EQ(voice.get(OLBIData::Label), "13800000000");
    EXPECT_EQ(voice.get(OLBIData::Key2), "time");
    EXPECT_EQ(voice.get(OLBIData::Value2), "1500");
    EXPECT_EQ(voice.get(OLBIData::Key3), "failReason");
    EXPECT_EQ(voice.get(OLBIData::Value3), "timeout");

    EXPECT_EQ(records[2].valueForKey("loadPhone"), "13900000000");
    EXPECT_EQ(records[3].get(OLBIData::Code), "CF003");
    EXPECT_EQ(records[4].get(OLBIData::Step), "Invite");
    EXPECT_EQ(records[4].get(OLBIData::Peer), "200");

    // The five records above are still held, so kKeep + 15 reports are made in total, and the list
    // stays at kKeep.
    for (int i = 0; i < OLBIReaper::kKeep + 10; ++i)
        OLBIReportNetworkBad("1");
    EXPECT_EQ(reaper->records().size(), OLBIReaper::kKeep) << "bounded";
    reaper->clear();
    OLPersistentHelper::setCurrentUserId(QString());
    OLPersistentHelper::setDataRoot(QString());
}

TEST(Analytics, PagesAndEventsGoToTheLocalFile)
{
    QTemporaryDir root;
    // Set before the first analytics call, so that the file is written in this test's own folder.
    OLPersistentHelper::setDataRoot(root.path());
    OLAnalyticsStart();
    OLAnalyticsBeginPage("P1041他的相册和视频界面");
    OLAnalyticsEvent("E1216");
    OLAnalyticsEndPage("P1041他的相册和视频界面");

    QFile file(OLAnalyticsLogPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QList<QJsonObject> lines;
    // A newline at the end of the file leaves an empty last piece after split(), which is skipped.
    for (const QByteArray& line : file.readAll().split('\n'))
        if (!line.isEmpty())
            lines << QJsonDocument::fromJson(line).object();
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0]["kind"].toString(), "start");
    EXPECT_EQ(lines[1]["kind"].toString(), "pageBegin");
    EXPECT_EQ(lines[1]["name"].toString(), QStringLiteral("P1041他的相册和视频界面"));
    EXPECT_EQ(lines[2]["name"].toString(), "E1216");
    EXPECT_EQ(lines[3]["kind"].toString(), "pageEnd");
    OLPersistentHelper::setDataRoot(QString());
}
