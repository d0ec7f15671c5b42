#pragma once
// Controls the group pages share, which only draw: the orange line button ("btn_bg_org_line", pressed
// "btn_bg_org_line_down", caps of 12) and a wrapping text label in the pages' look.
#include "uikit/UIKit.h"

UIButton* OLGroupLineButton(const QString& title);
UILabel* OLGroupPageLabel();
