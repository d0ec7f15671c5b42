#pragma once
// A row of the flowers history (FlowerViewController) over the drawn row: it holds the row's flower, and a tap on
// the portrait opens the friend's page.
#include "BabyShow/Flower/ui/FlowerRowCell.h"
#include "Manager/Model/OLFlower.h"

class FlowerViewCell : public FlowerRowCell {
    Q_OBJECT
public:
    explicit FlowerViewCell(const QString& reuseIdentifier);

    const OLFlowerPtr& flower() const { return m_flower; }
    void setFlower(const OLFlowerPtr& flower) { m_flower = flower; }
    void btnPortraitClicked();

private:
    OLFlowerPtr m_flower;
};
