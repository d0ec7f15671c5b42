#pragma once
// The anonymous feed's pages, made in one place: makeAnonymShare(channel) is one page of the anonymous feed on
// CHANNEL (0 newest, 2 hot, 3 the hourly list), the screen of the scene "anonymshare" before its view loads;
// makeAnonymFilterShare() is the three pages under their segmented bar, which the share container embeds as its
// anonymous page (a child screen whose view fills the page).
#include "Share/AnonymFilterShareViewController.h"
#include "Share/AnonymShareViewController.h"

AnonymShareViewController* makeAnonymShare(int channel = 0);
AnonymFilterShareViewController* makeAnonymFilterShare();
