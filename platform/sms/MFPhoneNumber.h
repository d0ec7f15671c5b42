#pragma once
// The recipients of a text message come from people (typed, or the address book's files): only phone numbers
// reach the modem.
#include <QString>

// A phone number as the modem takes it: digits with an optional leading "+", the spaces, dashes, dots and
// brackets people write in between dropped; null for anything else (letters, an empty number, a lone "+").
QString MFNormalizedPhoneNumber(const QString& number);
