#pragma once
// Told about a relative chosen in the relation list (a row, or a row's relationship button once that relative's
// own relatives are known).
#include "Manager/Model/OLBuddy.h"

class FRCellSelectDelegate {
public:
    virtual ~FRCellSelectDelegate() = default;
    virtual void onSelectBuddy(const OLBuddyPtr& buddy) = 0;
};
