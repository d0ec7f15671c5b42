#include "GroupScenes.h"

#include "GroupShareListViewController.h"
#include "QuesionDetailVController.h"
#include "QuesionRankTController.h"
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
    UIStoryboard::registerScene("GroupView", "QuesionDetail", [] { return new QuesionDetailVController; });
    UIStoryboard::registerScene("GroupView", "QuesionRankTab", [] { return new QuesionRankTabController; });
    UIStoryboard::registerScene("GroupView", "QuesionRank", [] { return new QuesionRankTController; });
    UIStoryboard::registerScene("GroupView", "ShareToGroup", [] { return new UINavigationController(new GroupShareListViewController); });
}
