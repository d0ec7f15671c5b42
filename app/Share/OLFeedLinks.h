#pragma once
// What a tap on a link in a feed row opens: a user link ("1:ID") that user's shares, a web link ("3:URL") the
// in-app page; phone numbers are left to the list that shows the row.
#include <QString>

class UIViewController;

void OLFeedOpenLink(UIViewController* screen, const QString& href);
