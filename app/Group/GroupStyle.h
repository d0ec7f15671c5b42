#pragma once
// The look of the group screens (the group tab and its lists, creation, details and members) and of the group
// quiz (the question, its result, sharing, answers and rankings), drawn from the application's look.
#include "Common/OLStyle.h"

namespace GroupStyle {

// Groups: the tab and its lists, the creation check and form, details and members.

// The quiz: questions, results, sharing, answers and rankings.

} // namespace GroupStyle
