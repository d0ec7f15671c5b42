#pragma once
// What the group forms share: their value rows and the texts of the limits (the line button and page label are
// in ui/GroupControls.h).
#include "Group/ui/GroupControls.h"

class OLAsyncResult;

#include <functional>
// A static row of the group forms: TITLE at the left, the value in the detail label, TAG naming what a tap does.
// The rows are made once and wait, until TABLE shows them, in a hidden view of the table that owns them.
UITableViewCell* OLGroupValueCell(UITableView* table, const QString& title, int tag);
// The gender and area limits as the forms show them.
QString OLGroupGenderLimitText(qint64 genderForbid); // 1 "仅男性可见该群", 0 "仅女性可见该群", else "全部可见"
qint64 OLGroupGenderLimitOf(const QString& text);     // the other way; any other text -1
QString OLGroupAreaText(const QString& code);
// A chosen area limit CODE: it becomes the user's own area only while the profile has none; a refusal is said
// over SCREEN.
void OLGroupAreaChosen(UIViewController* screen, const QString& code);
// A failed answer's error over SCREEN (nothing for a success or a failure without error).
void OLGroupSayError(UIViewController* screen, const OLAsyncResult& result);
// The first of CELLS tagged TAG, or null.
UITableViewCell* OLGroupCellWithTag(const QList<UITableViewCell*>& cells, int tag);
// The round group picture at the right of ROW (a light-grey hairline border); a tap on it is a tap on the row.
UIImageView* OLGroupPictureView(UITableViewCell* row);
void OLGroupPlacePicture(UIImageView* picture);
// The picture at ADDRESS in VIEW, the default portrait while it loads or without an address.
void OLGroupShowPicture(UIImageView* view, const QString& address);
