#include "ContactScenes.h"

#include "SayHelloViewController.h"

void OLRegisterContactScenes()
{
    UIStoryboard::registerScene("Contact", "SayHelloView", [] { return new SayHelloViewController; });
}
