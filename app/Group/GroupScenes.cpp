#include "GroupScenes.h"

#include "uikit/UIKit.h"

void OLRegisterGroupScenes()
{
    // Groups: the tab, lists, creation, details and members.

    // The quiz: questions, results, sharing, answers and rankings.
}
