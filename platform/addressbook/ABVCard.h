#pragma once
// The vCard reader (versions 3.0 and 4.0, and the plain parts of 2.1): a file's cards as people with their first
// name, last name and phone numbers. Folded lines are joined, property groups ("item1.TEL") and parameters are
// read past, names and numbers are unescaped ("\,", "\;", "\n", "\\"), a 4.0 "tel:" value loses its scheme and
// its parameters (";ext=..."). A card without a name and without a number is left out; a line or card that
// cannot be read is skipped and counted, never read past its end. The reader takes at most kMaxVCardBytes.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

struct ABPerson {
    QString firstName; // null when the card has none
    QString lastName;  // null when the card has none
    QStringList phones;
    bool operator==(const ABPerson&) const = default;
};

inline constexpr qsizetype kMaxVCardBytes = 16 * 1024 * 1024;
inline constexpr qsizetype kMaxVCardPhones = 64; // per card; more are dropped

struct ABVCardResult {
    QList<ABPerson> people;
    int skippedCards = 0; // cards without END, or nested BEGIN
    bool truncated = false; // the data was longer than kMaxVCardBytes
};

ABVCardResult ABReadVCards(const QByteArray& data);
