#include "ContactScenes.h"

#include "ContactListViewController.h"
#include "SayHelloViewController.h"

void OLRegisterContactScenes()
{
    UIStoryboard::registerScene("Contact", "ContactList", [] { return new ContactListViewController; });
    UIStoryboard::registerScene("Contact", "ContactTab", [] { return new ContactListViewController; });
    UIStoryboard::registerScene("Contact", "SayHelloView", [] { return new SayHelloViewController; });
}
