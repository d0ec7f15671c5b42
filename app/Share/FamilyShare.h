#pragma once
// The family feed page, made in one place: the share container embeds makeFamilyShare() as its family page (a
// child screen whose view fills the page) and talks to it through FamilyShareViewController.
#include "Share/FamilyShareViewController.h"

FamilyShareViewController* makeFamilyShare();
