#pragma once
// OLLibUtils: converters of service codes, identity helpers, dates, ages and star signs.
// Converters turn a service value into the client's value; an unknown value gives the converter's "unknown"
// (-1 unless noted). Date helpers take "now"/"today" as an optional argument so they can be tested.
#include <QDate>
#include <QDateTime>
#include <QString>

class OLLibUtils
{
public:
    // --- converters
    static int convertMessageType(int role, int type); // 0-4, 8-14, 16-18, 30-33, 50-53 kept; role unused
    static int convertMessageInfoType(int type);       // 600, 601, 606, 608, 609, 620, 625, 630, 655 kept
    static int convertRelationType(int type);          // 0-4 kept
    static int convertGender(int gender);              // 1 -> 1, 0 -> 0
    static int convertGreetingType(int type);          // 1 -> 2, 3 -> 3, anything else 1
    static int converMemberPointType(int type);        // 1, 2, 3, 9 kept; 4-6 -> 4; 7-8 -> 7
    static int convertQuestionType(int type);          // 2, 3 kept
    static int convertGiftType(int type);              // 1-3 kept
    static int convertGiftStatus(int status);          // -3..1 kept, else -10
    static int convertUserGiftCategory(int category);  // 1, 2 kept
    static int convertUserGiftStatus(int status);      // 0, 1 kept
    static int convertFlowerType(int type);            // 1, 2 kept
    static int convertShareCategory(int category);     // 2, 3, 4, 7, 20 kept
    static int convertShareType(int type);             // 1, 2, 3, 4, 19, 40, 41 kept
    static int convertCommentType(int type);           // 6, 7, 9 kept
    static int convertConstellation(int value);        // 1-12 -> 0-11
    static int convertMaritalStatus(int value);        // 1-3 -> 0-2

    // --- identities and texts
    // 2: a whole integer of 11 characters (mobile number); 3: another whole integer (user id);
    // 1: "@" after the first and before the last character (e-mail); 0: anything else.
    static int validPassport(const QString& text);
    // The account name of a sign-in code "<prefix>&passport:<name>&<anything>"; a null text for anything else
    // (an empty text or prefix included).
    static QString signInCodeAccount(const QString& text, const QString& prefix);
    // A user's friend code: "<address>/1.0/update/r/VELOTAQRCODE_<userId>". It holds exactly one "_", so an
    // address or user id with one (or an empty user id) has no code: null.
    static QString friendQRCode(const QString& address, const QString& userId);
    // The user id of a friend code (two parts around the one "_", the first holding "VELOTAQRCODE"); null for
    // anything else.
    static QString friendCodeUserId(const QString& text);
    // The account of a television code: the text between "&passport:" and the next "&" after it; null when
    // there is no such pair.
    static QString televisionCodeAccount(const QString& text);
    // MD5 of the UTF-8 text, 32 upper-case hex digits; null for a null text.
    static QString md5OfString(const QString& text);
    // MD5 of a file, 32 lower-case hex digits; null when unreadable.
    static QString md5OfFile(const QString& path);
    // A new UUID in its 36-character upper-case text form.
    static QString createCUID();
    // "gp_" followed by the group id.
    static QString ToGroupUrl(const QString& groupId);
    // "gp_<id>" (at least 4 characters) gives role 2 and <id>; anything else role 1 and the logged-in user's id
    // (OLPersistentHelper::currentUserId). Always true; role and uid may be null.
    static bool tryParseMessage(const QString& destination, int* role, QString* uid);
    // True when idOrMobile is one of the comma-separated values of the configuration value "DEFAULT_USER_MOBILE"
    // (of the session's configuration, OLServerConfig::ofSession; false without one), or of serviceList.
    static bool isService(const QString& idOrMobile);
    static bool isService(const QString& idOrMobile, const QString& serviceList);
    // The device instance id: kept in the keychain item "instanceId", created once.
    static QString instanceId();
    // The client's user agent: product code name, version and "PHONE-IOS".
    static QString userAgent();

    // --- relation and area tables (resources/familyship.xml, resources/area.xml)
    // The name of a relation code (a role or a group); null for a code the table does not hold.
    static QString getBuddyRelation(const QString& code);
    // "<province> <city>" for a city's code, the name alone for a province's; null for an unknown or empty code.
    static QString getAreaStringBycode(const QString& code);
    // The short name of a place (a municipality's district names its municipality); null for an unknown code.
    static QString getAreaShortNameBycode(const QString& code);

    // --- files
    static bool isFileExist(const QString& path);      // exists and is not a folder
    static bool isDirectoryExist(const QString& path); // exists and is a folder

    // --- dates (milliseconds since 1970)
    static QDateTime getTodayDate(const QDateTime& now = QDateTime::currentDateTime()); // today 00:00 local
    static qint64 dateToInt64(const QDateTime& date);
    static QDateTime dateFromServer(qint64 ms);
    // Now in milliseconds, truncated to whole seconds.
    static qint64 timeIntervalSince1970ToNow();
    // The chat time text: "HH:mm" today, "昨天 HH:mm", "前天 HH:mm", "本周X HH:mm" / "上周X HH:mm" (weeks
    // begin on Monday), "MM月dd日 HH:mm" this year, else "yyyy年MM月dd日 HH:mm".
    static QString time2StringDescr(qint64 ms, const QDateTime& now = QDateTime::currentDateTime());

    // --- ages and star signs
    // Whole years from the birth date to today, never below 0.
    static int getAgeFromDate(const QDate& birth, const QDate& today = QDate::currentDate());
    static int getAgeFromDate(int year, int month, int day, const QDate& today = QDate::currentDate());
    // Star sign 0-11 of a date (0 水瓶座 ... 11 摩蝎座).
    static int convertDateToConstel(const QDate& date);
    // The sign of a birthday's month and day (texts as the service stores them), else `stored` (the service's).
    static int constellationOfBirthday(const QString& month, const QString& day, int stored);
    // Name of a star sign 0-11; the empty text for any other number.
    static QString getConstellationString(int sign);
};
