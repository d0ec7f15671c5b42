#pragma once
// A row of the user's bottles (MybottleViewController) over the drawn row: the place as "province city", the
// text as a bottle's content is shown (OLBottleContent: the text before the emoticon marker read as XML, else
// the whole content), the thrower's portrait (the male or female default while it loads) and the date in the
// device's time zone. A tap on the portrait opens the other user's page.
#include "DriftBottle/ui/BottleRowCell.h"
#include "Manager/Model/OLBottle.h"

class MybottleCell : public BottleRowCell {
    Q_OBJECT
public:
    explicit MybottleCell(const QString& reuseIdentifier);

    const OLBottlePtr& bottle() const { return m_bottle; }
    void setBottle(const OLBottlePtr& bottle);
    void headImageTapped();

    // What a bottle shows, for the row and the fished bottle's card.
    static QString placeText(const OLBottle& bottle);
    static QString contentText(const OLBottle& bottle);
    // createtime (milliseconds) in whole seconds as "yyyy-MM-dd" in the device's time zone.
    static QString dateText(qint64 createtime);
    static QString placeholderPortrait(const OLBottle& bottle);
    // The thrower's portrait in VIEW: the placeholder at once, the picture when it has loaded (none without an address).
    static void showPortrait(UIImageView* view, const OLBottle& bottle);

private:
    OLBottlePtr m_bottle;
};
