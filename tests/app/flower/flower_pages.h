#pragma once
// What the flowers history shows, read as a person sees it: the section header's text.
#include "BabyShow/Flower/FlowerViewController.h"

namespace flowertest {

// The text of the header the screen gives its section ("收到%d朵鲜花" / "送出%d朵鲜花").
inline QString headerText(FlowerViewController* s)
{
    UIView* header = s->tableViewViewForHeaderInSection(s->tableView(), 0);
    const QList<UILabel*> labels = header ? header->findChildren<UILabel*>() : QList<UILabel*>();
    const QString text = labels.isEmpty() ? QString() : labels.first()->text();
    delete header;
    return text;
}

} // namespace flowertest
