/*
 * Ties scene names to factories, each returning a new call screen. The storyboard name and the
 * identifier together pick the factory, and the Dial storyboard starts with the dial pad it has
 * registered just before.
 */
#include "TalkScenes.h"

#include "ContactHistoryViewController.h"
#include "DialViewController.h"
#include "RandomCallViewController.h"
#include "TalkViewController.h"

void OLRegisterTalkScenes()
{
    UIStoryboard::registerScene("Talk", "TalkViewController", [] { return new TalkViewController; });
    UIStoryboard::registerScene("RandomCall", "RandomCallViewController", [] { return new RandomCallViewController; });
    UIStoryboard::registerScene("Dial", "DialViewController", [] { return new DialViewController; });
    UIStoryboard::setInitialScene("Dial", "DialViewController");
    UIStoryboard::registerScene("History", "ContactHistoryView", [] { return new ContactHistoryViewController; });
}
