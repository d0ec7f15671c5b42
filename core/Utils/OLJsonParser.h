#pragma once
// OLJsonParser: typed access to parsed JSON replies.
//
// Absent values: a null QString (text), std::nullopt (array, object), INT32_MIN (32-bit), INT64_MIN (64-bit),
// false (boolean). A JSON null reads as absent. JSON booleans count as the numbers 1 and 0.
//
// Readers by kind:
//   stringValue        a string unchanged; a number by its decimal text; true/false as "1"/"0"; an array or
//                      object as ""; missing or null: null QString.
//   intValue           (instance) a number; a text by its leading decimal integer (0 when it has none: readers of
//                      announcement texts rely on the leading number); anything else INT32_MIN.
//   intValueInDictionary  (class) numbers only; anything else INT32_MIN.
//   int64Value         (instance) a number; a text by its leading decimal integer (0 when it has none); missing
//                      or null INT64_MIN; any other present member INT64_MAX.
//   int64ValueInDictionary (class) a number or a text (as above); anything else INT64_MIN.
//   boolValue          (instance) a number's truth; a text that begins with Y, y, T, t or a non-zero digit
//                      (after blanks, a sign and zeros) is true; anything else false.
//   boolValueInDictionary (class) a number's truth; anything else false.
//   arrayValue / dictionaryValue: the member when it has that kind, else nullopt.
// Numbers with a fraction are truncated toward zero when read as integers.
// Failed parses are logged at level 0.
#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

class OLJsonParser
{
public:
    static constexpr int kAbsentInt = INT32_MIN;
    static constexpr qint64 kAbsentInt64 = INT64_MIN;
    static constexpr qint64 kNotNumberInt64 = INT64_MAX;

    // parse: / parseStr: — true when the input is JSON; keeps the top-level value.
    bool parse(const QByteArray& data);
    bool parseStr(const QString& text);

    // The parsed top-level object (empty when the top level is not an object or nothing was parsed).
    QJsonObject dict() const { return m_top.isObject() ? m_top.toObject() : QJsonObject(); }
    const QJsonValue& value() const { return m_top; }

    QString stringValue(const QString& key) const;
    int intValue(const QString& key) const;
    qint64 int64Value(const QString& key) const;
    bool boolValue(const QString& key) const;
    std::optional<QJsonArray> arrayValue(const QString& key) const;
    std::optional<QJsonObject> dictionaryValue(const QString& key) const;

    static QString stringValueInDictionary(const QJsonObject& dict, const QString& key);
    static int intValueInDictionary(const QJsonObject& dict, const QString& key);
    static qint64 int64ValueInDictionary(const QJsonObject& dict, const QString& key);
    static bool boolValueInDictionary(const QJsonObject& dict, const QString& key);
    static std::optional<QJsonArray> arrayValueInDictionary(const QJsonObject& dict, const QString& key);
    static std::optional<QJsonObject> dictionaryValueInDictionary(const QJsonObject& dict, const QString& key);

    // The object / array of a JSON text; nullopt (logged) for a null text, a parse error or another kind.
    static std::optional<QJsonObject> dictionaryValueInString(const QString& text);
    static std::optional<QJsonArray> arrayValueInString(const QString& text);

    // One value read as text / integer by the rules above (used by the readers; also useful for array items).
    static QString textOf(const QJsonValue& v);

private:
    static std::optional<QJsonValue> parseValue(const QByteArray& data, bool logFailure);
    QJsonValue m_top = QJsonValue(QJsonValue::Undefined);
};
