#pragma once
// The header row of a person's account page: the round portrait, the name followed by the gender sign, the user
// id and the signature. The page fills the texts; the header places the name and the sign: the name is as wide as
// its text (up to 1000 points), the sign 10 points right of it; with a signature both sit higher (name at 18, sign
// at 23), 4 points higher still for a signature of 16 or more characters; without one they sit at 25 and 30.
// The sign is as tall as the name's line below its top, so the signature and then the id follow under the name
// clear of it.
#include "uikit/UIKit.h"

// Shows the portrait at ADDRESS in VIEW: an http or https address is loaded from the web with PLACEHOLDER shown
// meanwhile; an empty address, or any other one (a path, "file:", "ftp:"...), shows PLACEHOLDER: the pages never
// read a file named by the service.
void OLShowBuddyPortrait(UIImageView* view, const QString& address, const UIImage& placeholder);

// The fixed rows of a person's page, one per caption, in the pages' row look; they are made once and owned by a
// hidden view inside TABLE until the table shows them.
QList<UITableViewCell*> OLMakeBuddyRows(UITableView* table, const QStringList& captions);

class BuddyHeaderView : public UIView {
    Q_OBJECT
public:
    explicit BuddyHeaderView(const CGRect& frame);

    UIImageView* portraitView() const { return m_portrait; }
    UILabel* lbName() const { return m_name; }
    UILabel* lbId() const { return m_id; }
    UILabel* lbSign() const { return m_sign; }
    UIImageView* imgGender() const { return m_gender; }
    // Sets NAME, SIGN (hidden when empty) and the gender picture, and places the name and the sign.
    void showPerson(const QString& name, const QString& sign, const UIImage& gender);

private:
    UIImageView* m_portrait;
    UILabel* m_name;
    UILabel* m_id;
    UILabel* m_sign;
    UIImageView* m_gender;
};
