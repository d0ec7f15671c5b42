/*
 * Ties the scene identifiers of the "Gift" storyboard to factories that build a new controller per
 * call, so it has to run before a screen is asked for by its identifier.
 */
#include "GiftScenes.h"

#include "GiftCollectionViewController.h"
#include "GiftViewController.h"
#include "MyGiftViewController.h"
#include "SendGiftViewController.h"

void OLRegisterGiftScenes()
{
    UIStoryboard::registerScene("Gift", "GiftView", [] { return new GiftViewController; });
    UIStoryboard::registerScene("Gift", "CollectionGift", [] { return new GiftCollectionViewController; });
    UIStoryboard::registerScene("Gift", "SendGiftView", [] { return new SendGiftViewController; });
    UIStoryboard::registerScene("Gift", "MyGiftView", [] { return new MyGiftViewController; });
    UIStoryboard::setInitialScene("Gift", "GiftView");
}
