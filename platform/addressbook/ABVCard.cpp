/*
 * Turns card bytes into people in one forward pass. The bytes are capped, stripped of a byte order
 * mark and unfolded, and then each line is decoded, split into name and value, and handled
 * according to whether a card is open. BEGIN starts a fresh person, N and TEL fill it, and END
 * adds it to the result, so a card that is cut short never yields a half-read person.
 */
#include "ABVCard.h"

namespace {

// Joins folded lines: a line break followed by a blank or a tab continues the line before it.
QList<QByteArray> unfoldedLines(const QByteArray& data)
{
    QList<QByteArray> lines;
    QByteArray current;
    bool have = false;
    qsizetype i = 0;
    const qsizetype n = data.size();
    // The bound includes n, so empty data or a final line break gives one last empty line, which
    // splitLine rejects.
    while (i <= n) {
        qsizetype end = data.indexOf('\n', i);
        if (end < 0)
            end = n;
        QByteArray line = data.mid(i, end - i);
        if (line.endsWith('\r'))
            line.chop(1);
        if (have && !line.isEmpty() && (line.at(0) == ' ' || line.at(0) == '\t')) {
            // Drops just the one folding character: "TEL:12" followed by " 34" becomes "TEL:1234".
            // Joining bytes before decoding keeps a UTF-8 character whole when the fold cuts
            // through it.
            current += line.mid(1);
        } else {
            if (have)
                lines.append(current);
            current = line;
            have = true;
        }
        i = end + 1;
    }
    if (have)
        lines.append(current);
    return lines;
}

// The text of a value with vCard escapes undone.
QString unescaped(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // A backslash at the very end has nothing to escape and is kept as it stands.
        if (c == u'\\' && i + 1 < value.size()) {
            const QChar next = value.at(++i);
            out += (next == u'n' || next == u'N') ? QChar(u'\n') : next;
        } else {
            out += c;
        }
    }
    return out;
}

// Splits a structured value at unescaped ";", each component unescaped.
QStringList components(const QString& value)
{
    QStringList parts;
    QString current;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == u'\\' && i + 1 < value.size()) {
            // Escape pairs are copied untouched so that an escaped ";" does not split and
            // unescaped() undoes each pair once: "A\;B;C" gives "A;B" and "C".
            current += c;
            current += value.at(++i);
        } else if (c == u';') {
            parts.append(unescaped(current));
            current.clear();
        } else {
            current += c;
        }
    }
    // The last component has no ";" after it, so even an empty value gives one part.
    parts.append(unescaped(current));
    return parts;
}

// The property's name (group dropped, upper case) and its value, split at the first ":" outside a quoted
// parameter value; false for a line without one.
bool splitLine(const QString& line, QString& name, QString& value)
{
    bool quoted = false;
    qsizetype colon = -1;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (c == u'"')
            quoted = !quoted;
        else if (c == u':' && !quoted) {
            colon = i;
            break;
        }
    }
    // Rejects both a missing colon (-1) and a line that starts with one (0), which would have no
    // name.
    if (colon <= 0)
        return false;
    QString head = line.left(colon);
    // Parameters go before the group is looked for, so a dot inside a parameter is not taken for
    // the group's. "item1.TEL;TYPE=cell:123" gives the name "TEL" and the value "123".
    const qsizetype semi = head.indexOf(u';');
    if (semi >= 0)
        head.truncate(semi);
    const qsizetype dot = head.lastIndexOf(u'.');
    name = (dot >= 0 ? head.mid(dot + 1) : head).trimmed().toUpper();
    value = line.mid(colon + 1);
    return !name.isEmpty();
}

// Only a value with the scheme is cut at ";": "tel:+123;ext=5" gives "+123", while a plain number
// keeps whatever follows a ";".
QString phoneOf(const QString& value)
{
    QString v = unescaped(value).trimmed();
    if (v.startsWith(QStringLiteral("tel:"), Qt::CaseInsensitive)) {
        v = v.mid(4);
        const qsizetype semi = v.indexOf(u';');
        if (semi >= 0)
            v.truncate(semi);
    }
    return v.trimmed();
}

} // namespace

ABVCardResult ABReadVCards(const QByteArray& data)
{
    ABVCardResult result;
    QByteArray bytes = data;
    if (bytes.size() > kMaxVCardBytes) {
        bytes.truncate(kMaxVCardBytes);
        result.truncated = true;
    }
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    bool inCard = false;
    ABPerson person;
    QString formatted;
    for (const QByteArray& raw : unfoldedLines(bytes)) {
        const QString line = QString::fromUtf8(raw);
        QString name, value;
        if (!splitLine(line, name, value))
            continue;
        if (name == QStringLiteral("BEGIN") && value.trimmed().compare(QStringLiteral("VCARD"), Qt::CaseInsensitive) == 0) {
            // The unfinished card is counted and its person discarded by the reset below.
            if (inCard)
                ++result.skippedCards; // the card before had no END
            inCard = true;
            person = ABPerson();
            formatted.clear();
            continue;
        }
        // Also passes over an END that has no open card.
        if (!inCard)
            continue;
        if (name == QStringLiteral("END")) {
            inCard = false;
            // A card with neither name nor number is dropped without being counted as skipped.
            if (!person.phones.isEmpty() || !person.firstName.isNull() || !person.lastName.isNull())
                result.people.append(person);
            continue;
        }
        if (name == QStringLiteral("N")) {
            const QStringList parts = components(value);
            const QString last = parts.value(0).trimmed();
            const QString first = parts.value(1).trimmed();
            // Blank parts are stored as null, because the test at END uses isNull(); "N:;;;"
            // therefore counts as no name. A later N line replaces both names.
            person.lastName = last.isEmpty() ? QString() : last;
            person.firstName = first.isEmpty() ? QString() : first;
        } else if (name == QStringLiteral("TEL")) {
            const QString phone = phoneOf(value);
            // Numbers past the limit are dropped, but the card is still read to its END. Repeated
            // numbers are kept.
            if (!phone.isEmpty() && person.phones.size() < kMaxVCardPhones)
                person.phones.append(phone);
        }
    }
    // The data ended inside a card, which also happens when the size cap cuts through one.
    if (inCard)
        ++result.skippedCards;
    return result;
}
