#include "GroupScenes.h"

#include "QuesionResultViewController.h"
#include "QuesionTableViewController.h"

#include "uikit/UIKit.h"

void OLRegisterGroupScenes()
{
    // Groups: the tab, lists, creation, details and members.

    // The quiz: questions, results, sharing, answers and rankings.
    UIStoryboard::registerScene("Group", "QuestionView", [] { return new QuesionTableViewController; });
    UIStoryboard::registerScene("Group", "QuesionResult", [] { return new QuesionResultViewController; });
    UIStoryboard::registerScene("Group", "ShareResult", [] { return new ShareResultViewController; });
}
