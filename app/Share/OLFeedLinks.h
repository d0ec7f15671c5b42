#pragma once
// What a tap on a link in a feed row opens: a user link ("1:ID") that user's shares, a phone link ("2:NUMBER") a
// call to the number, a web link ("3:URL") the in-app page. A link's value comes from outside, so a phone number is
// dialled only when it is a number (digits, "+" and "-", at most 20 characters) and a web link opens only an
// http or https address; any other value is dropped.
#include <QString>

class DTAttributedLabel;
class UIViewController;

void OLFeedOpenLink(UIViewController* screen, const QString& href);
// Whether VALUE may be dialled as "tel:" VALUE.
bool OLFeedIsPhoneNumber(const QString& value);
// Whether VALUE is an http or https address with a host.
bool OLFeedIsWebAddress(const QString& value);
// As OLFeedOpenLink, with phone links ("2:NUMBER") called through the desktop's "tel:" handler; a phone value
// that is not a number, or a web value that is not an http(s) address, opens nothing (logged).
void OLFeedOpenCheckedLink(UIViewController* screen, const QString& href);
// A rich-text label a record keeps and the cells move about (no insets, its height unbounded): a tap on a link
// opens it from the screen that shows the label then.
DTAttributedLabel* OLFeedKeptRichLabel();
