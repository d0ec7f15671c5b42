// Screenshot code paints its own sample data.
void plantedSample(UIView* v) { v->setBackgroundColor(UIColor::fromRgb(1, 2, 3)); }
