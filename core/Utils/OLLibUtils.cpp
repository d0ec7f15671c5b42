/*
 * Turns service codes into client values, parses and builds the texts of QR and sign-in codes, and
 * formats dates, ages and star signs. Nearly everything here is a pure function of its arguments.
 * The exceptions ask other objects: the session's configuration, the logged-in user, the relation
 * and area tables, and the keychain item behind the instance id. Converters lean on two small
 * range and set tests, so a new service code is dropped as unknown until it is added to its
 * converter's list. Parsers answer a null text for a malformed input instead of raising an error.
 */
#include "Utils/OLLibUtils.h"

#include "Base/OLLog.h"
#include "Base/OLVersion.h"
#include "Helper/OLAreaHelper.h"
#include "Helper/OLPersistentHelper.h"
#include "Helper/OLRelationHelper.h"
#include "Utils/OLKeychainItem.h"
#include "Utils/OLServerConfig.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <initializer_list>
#include <mutex>

namespace {

// Gives v back when it is in the kept set, else the unknown value; -1 serves only where it is not
// itself a legal code.
int keepIn(int v, std::initializer_list<int> kept, int unknown = -1)
{
    for (int k : kept)
        if (v == k)
            return v;
    return unknown;
}

bool inRange(int v, int lo, int hi)
{
    return v >= lo && v <= hi;
}

// A whole integer: an optional sign, then digits only.
bool isWholeInteger(const QString& s)
{
    // Skipping the sign first means that a lone "+" or "-" leaves no digits and fails the next
    // test, as the empty text does.
    qsizetype i = (s.startsWith(QLatin1Char('+')) || s.startsWith(QLatin1Char('-'))) ? 1 : 0;
    if (i >= s.size())
        return false;
    for (; i < s.size(); ++i)
        if (s.at(i) < QLatin1Char('0') || s.at(i) > QLatin1Char('9'))
            return false;
    return true;
}

} // namespace

int OLLibUtils::convertMessageType(int /*role*/, int type)
{
    // The gaps between the ranges are deliberate rejections: 5, 15 and 34, for instance, all give
    // -1.
    if (inRange(type, 0, 4) || inRange(type, 8, 14) || inRange(type, 16, 18) || inRange(type, 30, 33) || inRange(type, 50, 53))
        return type;
    return -1;
}

int OLLibUtils::convertMessageInfoType(int type) { return keepIn(type, {600, 601, 606, 608, 609, 620, 625, 630, 655}); }
int OLLibUtils::convertRelationType(int type) { return inRange(type, 0, 4) ? type : -1; }
int OLLibUtils::convertGender(int gender) { return keepIn(gender, {0, 1}); }

// Apply this once only, on the raw service value: 1 becomes 2, but a 2 passed in again falls
// through to 1.
int OLLibUtils::convertGreetingType(int type)
{
    if (type == 1)
        return 2;
    if (type == 3)
        return 3;
    return 1;
}

// Folds each range onto its lowest code, so 5 becomes 4 and 8 becomes 7. Converting a result again
// leaves it unchanged.
int OLLibUtils::converMemberPointType(int type)
{
    if (inRange(type, 4, 6))
        return 4;
    if (inRange(type, 7, 8))
        return 7;
    return keepIn(type, {1, 2, 3, 9});
}

int OLLibUtils::convertQuestionType(int type) { return keepIn(type, {2, 3}); }
int OLLibUtils::convertGiftType(int type) { return inRange(type, 1, 3) ? type : -1; }
// -1 is a kept status here, which is why the unknown value is -10.
int OLLibUtils::convertGiftStatus(int status) { return inRange(status, -3, 1) ? status : -10; }
int OLLibUtils::convertUserGiftCategory(int category) { return keepIn(category, {1, 2}); }
int OLLibUtils::convertUserGiftStatus(int status) { return keepIn(status, {0, 1}); }
int OLLibUtils::convertFlowerType(int type) { return keepIn(type, {1, 2}); }
int OLLibUtils::convertShareCategory(int category) { return keepIn(category, {2, 3, 4, 7, 20}); }
int OLLibUtils::convertShareType(int type) { return keepIn(type, {1, 2, 3, 4, 19, 40, 41}); }
int OLLibUtils::convertCommentType(int type) { return keepIn(type, {6, 7, 9}); }
// Shifts the service's numbering from 1 to the client's from 0: 1 gives 0, 12 gives 11, and 0 or
// 13 gives -1. The result can index the names in getConstellationString.
int OLLibUtils::convertConstellation(int value) { return inRange(value, 1, 12) ? value - 1 : -1; }
int OLLibUtils::convertMaritalStatus(int value) { return inRange(value, 1, 3) ? value - 1 : -1; }

int OLLibUtils::validPassport(const QString& text)
{
    if (isWholeInteger(text))
        return text.size() == 11 ? 2 : 3;
    // Searching from index 1 passes over a leading "@". For "a@b" the index is 1, below the last
    // index 2, so the answer is 1; for "ab@" it is 2, the last index, so the answer is 0.
    const qsizetype at = text.indexOf(QLatin1Char('@'), 1);
    if (at > 0 && at < text.size() - 1)
        return 1;
    return 0;
}

QString OLLibUtils::signInCodeAccount(const QString& text, const QString& prefix)
{
    if (text.isEmpty() || prefix.isEmpty())
        return QString();
    // Exact part counts do the checking: with prefix "X", "X&passport:ann&1" gives "ann", while a
    // further "&" anywhere or a second ":" in the middle part gives null.
    const QStringList parts = text.split(QLatin1Char('&'));
    if (parts.size() != 3 || parts[0] != prefix)
        return QString();
    const QStringList pieces = parts[1].split(QLatin1Char(':'));
    if (pieces.size() != 2 || pieces[0] != QStringLiteral("passport"))
        return QString();
    return pieces[1];
}

QString OLLibUtils::friendQRCode(const QString& address, const QString& userId)
{
    const QString marked = address + QStringLiteral("/1.0/update/r/VELOTAQRCODE");
    // friendCodeUserId splits at "_" and accepts exactly two parts, so an underscore from either
    // input would make a code that cannot be read back.
    if (userId.isEmpty() || userId.contains(QLatin1Char('_')) || marked.contains(QLatin1Char('_')))
        return QString();
    // One arg call with both texts fills the markers in a single pass, so a "%2" inside the
    // address is left alone.
    return QStringLiteral("%1_%2").arg(marked, userId);
}

QString OLLibUtils::friendCodeUserId(const QString& text)
{
    if (text.isEmpty())
        return QString();
    const QStringList parts = text.split(QLatin1Char('_'));
    if (parts.size() != 2 || !parts[0].contains(QStringLiteral("VELOTAQRCODE")) || parts[1].isEmpty())
        return QString();
    return parts[1];
}

QString OLLibUtils::televisionCodeAccount(const QString& text)
{
    static const QString marker = QStringLiteral("&passport:");
    const qsizetype start = text.indexOf(marker);
    if (start < 0)
        return QString();
    // In "x&passport:bob&y" the marker starts at 1 and is 10 long, so the name runs from 11 up to
    // the "&" at 14. Without that closing "&" nothing is returned.
    const qsizetype from = start + marker.size();
    const qsizetype end = text.indexOf(QLatin1Char('&'), from);
    if (end < 0)
        return QString();
    return text.mid(from, end - from);
}

QString OLLibUtils::md5OfString(const QString& text)
{
    // Only a null text is refused; an empty one that is not null is hashed like any other.
    if (text.isNull())
        return {};
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex()).toUpper();
}

QString OLLibUtils::md5OfFile(const QString& path)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Md5);
    // A read error part way through gives null, never the digest of a partial file. The hex stays
    // lower-case, unlike md5OfString, so compare the two without regard to case.
    if (!hash.addData(&file))
        return {};
    return QString::fromLatin1(hash.result().toHex());
}

QString OLLibUtils::createCUID()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QString OLLibUtils::ToGroupUrl(const QString& groupId)
{
    return QStringLiteral("gp_") + groupId;
}

bool OLLibUtils::tryParseMessage(const QString& destination, int* role, QString* uid)
{
    // The length test demands at least one character after "gp_": "gp_7" gives role 2 and "7",
    // while a bare "gp_" takes the single-user branch below.
    if (destination.size() >= 4 && destination.startsWith(QLatin1String("gp_"))) {
        if (role)
            *role = 2;
        if (uid)
            *uid = destination.mid(3);
        return true;
    }
    if (role)
        *role = 1;
    if (uid)
        *uid = OLPersistentHelper::currentUserId();
    return true;
}

bool OLLibUtils::isService(const QString& idOrMobile, const QString& serviceList)
{
    // An empty id must stop here, or it would match the blank item in a list such as "1,,2". Items
    // are trimmed below but the id is not.
    if (idOrMobile.isEmpty() || serviceList.isEmpty())
        return false;
    const QStringList values = serviceList.split(QLatin1Char(','));
    for (const QString& v : values)
        if (v.trimmed() == idOrMobile)
            return true;
    return false;
}

bool OLLibUtils::isService(const QString& idOrMobile)
{
    const OLServerConfig* config = OLServerConfig::ofSession();
    return config && isService(idOrMobile, config->serviceList());
}

QString OLLibUtils::instanceId()
{
    // The lock spans reading, creating and storing, so two threads asking at first start cannot
    // each make a different id.
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    OLKeychainItem item(QStringLiteral("instanceId"));
    QString id = item.value();
    if (id.isEmpty()) {
        id = createCUID();
        if (!item.setValue(id))
            OLLog(OLLogLevelError, QStringLiteral("the instance id could not be stored; it will change next run"));
    }
    return id;
}

QString OLLibUtils::userAgent()
{
    return QStringLiteral("%1/%2 PHONE-IOS").arg(OLVersion::productCodeName(), OLVersion::version());
}

bool OLLibUtils::isFileExist(const QString& path)
{
    const QFileInfo info(path);
    return !path.isEmpty() && info.exists() && !info.isDir();
}

bool OLLibUtils::isDirectoryExist(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

QDateTime OLLibUtils::getTodayDate(const QDateTime& now)
{
    return QDateTime(now.date(), QTime(0, 0));
}

qint64 OLLibUtils::dateToInt64(const QDateTime& date)
{
    return date.toMSecsSinceEpoch();
}

QDateTime OLLibUtils::dateFromServer(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms);
}

qint64 OLLibUtils::timeIntervalSince1970ToNow()
{
    return QDateTime::currentSecsSinceEpoch() * 1000;
}

QString OLLibUtils::time2StringDescr(qint64 ms, const QDateTime& now)
{
    static const char* const kWeekdays[] = {"周一", "周二", "周三", "周四", "周五", "周六", "周日"};
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(ms);
    const QDate day = when.date();
    const QDate today = now.date();
    const QString hm = when.toString(QStringLiteral("HH:mm"));
    // Counts calendar days, not spans of 24 hours: 23:59 seen two minutes later, after midnight,
    // is already yesterday. A future day gives a negative count and goes straight to the date
    // forms at the end.
    const qint64 daysAgo = day.daysTo(today);
    if (daysAgo == 0)
        return hm;
    if (daysAgo == 1)
        return QStringLiteral("昨天 ") + hm;
    if (daysAgo == 2)
        return QStringLiteral("前天 ") + hm;
    if (daysAgo > 0) {
        // dayOfWeek runs from 1 (Monday) to 7, so a Thursday goes back 3 days. Today and the two
        // days before it were answered above, so the "本" form first appears on Thursdays, for
        // Monday.
        const QDate thisMonday = today.addDays(1 - today.dayOfWeek());
        const QString weekday = QString::fromUtf8(kWeekdays[day.dayOfWeek() - 1]);
        if (day >= thisMonday)
            return QStringLiteral("本%1 %2").arg(weekday, hm);
        if (day >= thisMonday.addDays(-7))
            return QStringLiteral("上%1 %2").arg(weekday, hm);
    }
    if (day.year() == today.year())
        return when.toString(QStringLiteral("MM月dd日 HH:mm"));
    return when.toString(QStringLiteral("yyyy年MM月dd日 HH:mm"));
}

int OLLibUtils::getAgeFromDate(int year, int month, int day, const QDate& today)
{
    int age = today.year() - year;
    // Month and day packed into one number compare in calendar order. Born 15 June 2000 and seen
    // on 14 June 2020, 614 is below 615, so 20 drops to 19.
    if (today.month() * 100 + today.day() < month * 100 + day)
        --age;
    return age < 0 ? 0 : age;
}

int OLLibUtils::getAgeFromDate(const QDate& birth, const QDate& today)
{
    if (!birth.isValid())
        return 0;
    return getAgeFromDate(birth.year(), birth.month(), birth.day(), today);
}

// Each bound is the first day of the next sign, as month * 100 + day. 19 January is 119, below
// 120, and gives 11; 20 January is not, and gives 0. Sign 11 spans the new year, so it opens the
// table and is also the answer from 1222 on. An invalid date has no month or day and would give 11
// too, so check validity first.
int OLLibUtils::convertDateToConstel(const QDate& date)
{
    const int md = date.month() * 100 + date.day();
    static const int kBounds[] = {120, 219, 321, 420, 521, 622, 723, 823, 923, 1024, 1123, 1222};
    static const int kSigns[] = {11, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    for (int i = 0; i < 12; ++i)
        if (md < kBounds[i])
            return kSigns[i];
    return 11;
}

int OLLibUtils::constellationOfBirthday(const QString& month, const QString& day, int stored)
{
    bool monthOk = false, dayOk = false;
    const QDate date(2000, month.toInt(&monthOk), day.toInt(&dayOk)); // a leap year: 29 February has a sign too
    // Texts that are not numbers, or a day such as 31 April, fall back to the stored sign.
    return monthOk && dayOk && date.isValid() ? convertDateToConstel(date) : stored;
}

QString OLLibUtils::getConstellationString(int sign)
{
    static const char* const kNames[] = {"水瓶座", "双鱼座", "白羊座", "金牛座", "双子座", "巨蟹座",
                                         "狮子座", "处女座", "天秤座", "天蝎座", "射手座", "摩蝎座"};
    // Guards the array access; the -1 of convertConstellation ends here as an empty text.
    if (sign < 0 || sign > 11)
        return QStringLiteral("");
    return QString::fromUtf8(kNames[sign]);
}

QString OLLibUtils::getBuddyRelation(const QString& code)
{
    const OLRelationPtr role = OLRelationHelper::getInstance().roleByCode(code);
    return role ? role->name() : QString();
}

QString OLLibUtils::getAreaStringBycode(const QString& code)
{
    if (code.isEmpty())
        return QString();
    const OLAreaPtr area = OLAreaHelper::getInstance().areaByCode(code);
    if (!area)
        return QString();
    // A place with a parent is written after its parent's name; one without stands alone.
    return area->parent() ? QStringLiteral("%1 %2").arg(area->parent()->name(), area->name()) : area->name();
}

QString OLLibUtils::getAreaShortNameBycode(const QString& code)
{
    const OLAreaPtr area = OLAreaHelper::getInstance().areaByCode(code);
    return area ? OLAreaHelper::getShortName(*area) : QString();
}
