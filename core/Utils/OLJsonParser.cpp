/*
 * Parses JSON text and reads members as text, integer, boolean, array or object without failing on
 * an unexpected kind. An instance keeps the top-level value from parse() and its readers look
 * members up through dict(), while the static readers take an object directly. Both rest on the
 * same helpers: numberToInt64 and leadingInteger produce clamped 64-bit values, toInt32 narrows
 * them, and textOf gives the text form. Parse before using the instance readers, since until then
 * each member reads as absent.
 */
#include "Utils/OLJsonParser.h"

#include "Base/OLLog.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QLocale>
#include <QVariant>
#include <cmath>
#include <limits>

namespace {

bool isNumber(const QJsonValue& v)
{
    return v.isDouble() || v.isBool();
}

bool isAbsent(const QJsonValue& v)
{
    return v.isUndefined() || v.isNull();
}

// A JSON number as a 64-bit integer: integers exactly, fractions truncated, out of range clamped.
qint64 numberToInt64(const QJsonValue& v)
{
    if (v.isBool())
        return v.toBool() ? 1 : 0;
    const QVariant var = v.toVariant();
    // An integer held exactly is returned without passing through a double, which has 53 bits of
    // precision and would turn 9007199254740993 into 9007199254740992.
    if (var.typeId() == QMetaType::LongLong)
        return var.toLongLong();
    const double d = v.toDouble();
    if (std::isnan(d))
        return 0;
    // As a double this constant rounds up to 2^63, the first value that does not fit, hence >=.
    // Casting a double outside the range is undefined behaviour, so both ends are clamped before
    // the cast.
    if (d >= 9223372036854775807.0)
        return std::numeric_limits<qint64>::max();
    if (d <= -9223372036854775808.0)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(d);
}

// Wraps instead of clamping: 4294967301, which is 2^32 + 5, gives 5.
int toInt32(qint64 v)
{
    // The low 32 bits, as a 32-bit read of a wider number gives.
    return static_cast<int>(static_cast<quint32>(static_cast<quint64>(v)));
}

// The leading decimal integer of a text: blanks, an optional sign, digits. Sets *found when digits were seen.
qint64 leadingInteger(const QString& s, bool* found)
{
    int i = 0;
    const int n = int(s.size());
    while (i < n && s.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < n && (s.at(i) == QLatin1Char('+') || s.at(i) == QLatin1Char('-'))) {
        negative = s.at(i) == QLatin1Char('-');
        ++i;
    }
    // The magnitude is gathered unsigned because the lowest 64-bit value has the magnitude 2^63,
    // one more than the highest signed value.
    quint64 value = 0;
    bool digits = false;
    bool overflow = false;
    for (; i < n && s.at(i) >= QLatin1Char('0') && s.at(i) <= QLatin1Char('9'); ++i) {
        digits = true;
        const unsigned d = unsigned(s.at(i).unicode() - '0');
        // Tests before multiplying whether value * 10 + d would pass 2^63. With value
        // 922337203685477580, the digit 8 gives exactly 2^63 and is accepted, while 9 lowers the
        // bound to 922337203685477579 and sets overflow. The flag stays set, so later digits
        // cannot undo it.
        if (value > (quint64(std::numeric_limits<qint64>::max()) + 1 - d) / 10)
            overflow = true;
        else
            value = value * 10 + d;
    }
    if (found)
        *found = digits;
    if (overflow)
        return negative ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    // A magnitude of 2^63 is returned as the minimum directly, since it cannot be converted to a
    // positive qint64 and then negated.
    if (negative)
        return value > quint64(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::min() : -qint64(value);
    return value > quint64(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max() : qint64(value);
}

// Looks at one character after the blanks, the sign and the zeros. " +007" stops at 7 and is true;
// "000" runs out and is false; "0.5" stops at the dot and is false.
bool textTruth(const QString& s)
{
    int i = 0;
    const int n = int(s.size());
    while (i < n && s.at(i).isSpace())
        ++i;
    if (i < n && (s.at(i) == QLatin1Char('+') || s.at(i) == QLatin1Char('-')))
        ++i;
    while (i < n && s.at(i) == QLatin1Char('0'))
        ++i;
    if (i >= n)
        return false;
    const QChar c = s.at(i);
    return c == QLatin1Char('Y') || c == QLatin1Char('y') || c == QLatin1Char('T') || c == QLatin1Char('t') ||
           (c >= QLatin1Char('1') && c <= QLatin1Char('9'));
}

} // namespace

std::optional<QJsonValue> OLJsonParser::parseValue(const QByteArray& data, bool logFailure)
{
    // A null array is reported as no input, while an empty but non-null one goes on to the parser.
    if (data.isNull()) {
        if (logFailure)
            OLLog(OLLogLevelError, QStringLiteral("json parse: no input"));
        return std::nullopt;
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError) {
        if (logFailure)
            OLLog(OLLogLevelError, QStringLiteral("json parse failed at %1: %2 (%3 bytes)")
                                       .arg(error.offset)
                                       .arg(error.errorString())
                                       .arg(data.size()));
        return std::nullopt;
    }
    if (doc.isObject())
        return QJsonValue(doc.object());
    return QJsonValue(doc.array());
}

bool OLJsonParser::parse(const QByteArray& data)
{
    auto v = parseValue(data, true);
    // A failed parse replaces the earlier value with Undefined, so the readers cannot return
    // members of a previous reply.
    m_top = v ? *v : QJsonValue(QJsonValue::Undefined);
    return v.has_value();
}

bool OLJsonParser::parseStr(const QString& text)
{
    // Keeps a null text null, so that parseValue() takes its "no input" branch.
    return parse(text.isNull() ? QByteArray() : text.toUtf8());
}

QString OLJsonParser::textOf(const QJsonValue& v)
{
    if (isAbsent(v))
        return {};
    if (v.isString())
        return v.toString();
    if (v.isBool())
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    if (v.isDouble()) {
        // Integers are printed from their 64-bit form, so long ids keep all their digits. Other
        // numbers get the shortest text that reads back as the same double, such as "0.1".
        const QVariant var = v.toVariant();
        if (var.typeId() == QMetaType::LongLong)
            return QString::number(var.toLongLong());
        return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    }
    // An array or object gives an empty but non-null text, which lets a caller tell it from an
    // absent value.
    return QStringLiteral("");
}

QString OLJsonParser::stringValue(const QString& key) const
{
    return stringValueInDictionary(dict(), key);
}

int OLJsonParser::intValue(const QString& key) const
{
    const QJsonValue v = dict().value(key);
    if (isNumber(v))
        return toInt32(numberToInt64(v));
    // "42 left" gives 42 and "left" gives 0. Without a pointer for the found flag, a text without
    // digits cannot be told from "0".
    if (v.isString())
        return toInt32(leadingInteger(v.toString(), nullptr));
    return kAbsentInt;
}

qint64 OLJsonParser::int64Value(const QString& key) const
{
    const QJsonValue v = dict().value(key);
    if (isAbsent(v))
        return kAbsentInt64;
    if (isNumber(v))
        return numberToInt64(v);
    if (v.isString())
        return leadingInteger(v.toString(), nullptr);
    // Absent values, numbers and texts have returned by now, so an array or object is what
    // remains.
    return kNotNumberInt64;
}

bool OLJsonParser::boolValue(const QString& key) const
{
    const QJsonValue v = dict().value(key);
    // A fraction is compared unrounded, so 0.5 is true here although int64Value() truncates it to
    // 0.
    if (isNumber(v))
        return v.isBool() ? v.toBool() : v.toDouble() != 0.0;
    if (v.isString())
        return textTruth(v.toString());
    return false;
}

std::optional<QJsonArray> OLJsonParser::arrayValue(const QString& key) const
{
    return arrayValueInDictionary(dict(), key);
}

std::optional<QJsonObject> OLJsonParser::dictionaryValue(const QString& key) const
{
    return dictionaryValueInDictionary(dict(), key);
}

QString OLJsonParser::stringValueInDictionary(const QJsonObject& dict, const QString& key)
{
    return textOf(dict.value(key));
}

int OLJsonParser::intValueInDictionary(const QJsonObject& dict, const QString& key)
{
    const QJsonValue v = dict.value(key);
    // Texts are not parsed here: the member "5" gives kAbsentInt, while the instance intValue()
    // gives 5.
    return isNumber(v) ? toInt32(numberToInt64(v)) : kAbsentInt;
}

qint64 OLJsonParser::int64ValueInDictionary(const QJsonObject& dict, const QString& key)
{
    const QJsonValue v = dict.value(key);
    if (isNumber(v))
        return numberToInt64(v);
    if (v.isString())
        return leadingInteger(v.toString(), nullptr);
    // An array or object ends here together with absent members, unlike in the instance
    // int64Value(), which gives kNotNumberInt64 for them.
    return kAbsentInt64;
}

bool OLJsonParser::boolValueInDictionary(const QJsonObject& dict, const QString& key)
{
    const QJsonValue v = dict.value(key);
    if (!isNumber(v))
        return false;
    return v.isBool() ? v.toBool() : v.toDouble() != 0.0;
}

std::optional<QJsonArray> OLJsonParser::arrayValueInDictionary(const QJsonObject& dict, const QString& key)
{
    const QJsonValue v = dict.value(key);
    // The kind is tested first because toArray() returns an empty array for any other kind, which
    // would look like a member that is present but empty.
    if (!v.isArray())
        return std::nullopt;
    return v.toArray();
}

std::optional<QJsonObject> OLJsonParser::dictionaryValueInDictionary(const QJsonObject& dict, const QString& key)
{
    const QJsonValue v = dict.value(key);
    if (!v.isObject())
        return std::nullopt;
    return v.toObject();
}

namespace {
// The top-level value of a JSON text when it has the wanted kind; logs why not otherwise.
std::optional<QJsonValue> topOfKind(const QString& text, QJsonValue::Type kind, const char* what)
{
    QJsonParseError error{};
    if (text.isNull()) {
        OLLog(OLLogLevelError, QStringLiteral("json parse: no input"));
        return std::nullopt;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        OLLog(OLLogLevelError, QStringLiteral("json parse failed at %1: %2").arg(error.offset).arg(error.errorString()));
        return std::nullopt;
    }
    const QJsonValue top = doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
    // Valid JSON of the other kind fails too: "[]" read as an object is logged and gives nullopt.
    if (top.type() != kind) {
        OLLog(OLLogLevelError, QStringLiteral("json text is not %1").arg(QLatin1String(what)));
        return std::nullopt;
    }
    return top;
}
} // namespace

std::optional<QJsonObject> OLJsonParser::dictionaryValueInString(const QString& text)
{
    auto v = topOfKind(text, QJsonValue::Object, "an object");
    return v ? std::optional<QJsonObject>(v->toObject()) : std::nullopt;
}

std::optional<QJsonArray> OLJsonParser::arrayValueInString(const QString& text)
{
    auto v = topOfKind(text, QJsonValue::Array, "an array");
    return v ? std::optional<QJsonArray>(v->toArray()) : std::nullopt;
}
