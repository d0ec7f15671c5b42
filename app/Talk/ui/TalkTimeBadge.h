#pragma once
// The talk time at the top left of a running call: the minutes and seconds on a round dark shade, with the
// network quality's icon at its right end.
#include "uikit/UIKit.h"

class TalkTimeBadge : public UIView {
    Q_OBJECT
public:
    TalkTimeBadge();

    // The quality icon of an indication of the engine (1 bad, 2 and 3 worse, anything else good).
    static QString networkImageName(int indication);
    void showNetworkIndication(int indication);

    UIImageView* shade = nullptr;
    UILabel* time = nullptr;
    UIImageView* network = nullptr;
};
