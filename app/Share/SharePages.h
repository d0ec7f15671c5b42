#pragma once
// The pages of the share container, made in one place: ShareViewController asks these for each page on its
// first showing. The family feed is the "familyshare" scene of the "Share" board, the groups the "GroupTab" scene
// of "GroupView", the baby show "BabyShowVC" of "ChildrenPresentation", the message box "MessageBoxList" of
// "MessageBox", the found page "ShareFound" of "Share", the anonymous feed with its three pages
// "anonymFilterShareList" of "Share".
#include "uikit/UIKit.h"

UIViewController* makeAnonymSharePage();
UIViewController* makeFamilySharePage();
UIViewController* makeGroupPage();
UIViewController* makeMessageBoxPage();
UIViewController* makeShareFoundPage();
UIViewController* makeBabyShowPage();

