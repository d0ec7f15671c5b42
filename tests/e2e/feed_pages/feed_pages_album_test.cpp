// The contest pages and one user's shares by day between two users through devserver: this test process (A) runs
// the registry with the screens on an offscreen window, an olcore child (B) another user's core.
#include <gtest/gtest.h>
