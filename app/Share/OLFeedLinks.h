#pragma once
// What a tap on a link in a feed row opens: a user link ("1:ID") that user's shares, a web link ("3:URL") the
// in-app page; phone numbers are left to the list that shows the row.
#include <QString>

class UIViewController;

void OLFeedOpenLink(UIViewController* screen, const QString& href);

// A phone link's value that may be dialled: 1 to 20 characters, each a digit, "+" or "-".
bool OLFeedIsPhoneNumber(const QString& value);
// A web link's value that may be opened: an http or https address with a host.
bool OLFeedIsWebAddress(const QString& value);
// As OLFeedOpenLink, with phone links ("2:NUMBER") called through the desktop's "tel:" handler; a phone value
// that is not a number, or a web value that is not an http(s) address, opens nothing (logged).
void OLFeedOpenCheckedLink(UIViewController* screen, const QString& href);
