/*
 * Ties storyboard and scene names to factories, so that a group or quiz screen can be built from a
 * pair of strings. A factory makes a new controller on each call and keeps none, so two requests
 * for one scene give two separate screens. The function has to run before the first of these
 * scenes is asked for. The names are plain strings that the compiler does not check, so a change
 * here must be repeated wherever a caller spells them out.
 */
#include "GroupScenes.h"

#include "CreditNotEnoughtViewController.h"
#include "EarnCreditViewController.h"
#include "GroupCreateChkController.h"
#include "GroupCreateVController.h"
#include "GroupDetailVController.h"
#include "GroupInfoPopController.h"
#include "GroupListVController.h"
#include "GroupUsersTController.h"
#include "GroupTabViewController.h"
#include "MyGroupVController.h"
#include "GroupShareListViewController.h"
#include "QuesionDetailVController.h"
#include "QuesionRankTController.h"
#include "QuesionResultViewController.h"
#include "QuesionTableViewController.h"

#include "uikit/UIKit.h"

void OLRegisterGroupScenes()
{
    // Groups: the tab, lists, creation, details and members.
    UIStoryboard::registerScene("GroupView", "GroupTab", [] { return new GroupTabViewController; });
    UIStoryboard::registerScene("GroupView", "GroupList", [] { return new GroupListVController; });
    UIStoryboard::registerScene("GroupView", "MyGroup", [] { return new MyGroupVController; });
    UIStoryboard::registerScene("GroupView", "GroupCreateChk", [] { return new GroupCreateChkController; });
    UIStoryboard::registerScene("GroupView", "GroupCreate", [] { return new GroupCreateVController; });
    UIStoryboard::registerScene("GroupView", "GroupPop", [] { return new GroupInfoPopController; });
    UIStoryboard::registerScene("GroupView", "GroupUsers", [] { return new GroupUsersTController; });
    UIStoryboard::registerScene("GroupView", "GroupDetail", [] { return new GroupDetailVController; });
    // The two member-points pages are registered under a third storyboard name, not under
    // GroupView or Group.
    UIStoryboard::registerScene("ChildrenPresentation", "CreditNotEnought", [] { return new CreditNotEnoughtViewController; });
    UIStoryboard::registerScene("ChildrenPresentation", "EarnCreditViewController", [] { return new EarnCreditViewController; });

    // The quiz: questions, results, sharing, answers and rankings.
    UIStoryboard::registerScene("Group", "QuestionView", [] { return new QuesionTableViewController; });
    UIStoryboard::registerScene("Group", "QuesionResult", [] { return new QuesionResultViewController; });
    UIStoryboard::registerScene("Group", "ShareResult", [] { return new ShareResultViewController; });
    // Answer details and rankings belong to GroupView while the quiz scenes above are in Group, so
    // quiz code needs both storyboards.
    UIStoryboard::registerScene("GroupView", "QuesionDetail", [] { return new QuesionDetailVController; });
    UIStoryboard::registerScene("GroupView", "QuesionRankTab", [] { return new QuesionRankTabController; });
    UIStoryboard::registerScene("GroupView", "QuesionRank", [] { return new QuesionRankTController; });
    // This scene comes inside its own navigation controller: cast the result to
    // UINavigationController and take the list from topViewController.
    UIStoryboard::registerScene("GroupView", "ShareToGroup", [] { return new UINavigationController(new GroupShareListViewController); });
}
