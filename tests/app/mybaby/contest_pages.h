#pragma once
// What the contest page tests share: a scene of a storyboard pushed on the home screen's stack, as the screens
// that lead to it push it.
#include "ui_driving.h"
#include "uikit/UIKit.h"

#include <gtest/gtest.h>

namespace contesttest {

// The scene SCENE of BOARD as a T, pushed without animation on STACK and laid out in WINDOW; null (and a failure)
// when the scene is not a T.
template <class T>
T* pushScene(UINavigationController* stack, UIWindow* window, const char* board, const char* scene)
{
    auto* screen = qobject_cast<T*>(UIStoryboard::storyboardWithName(QString::fromLatin1(board))
                                        ->instantiateViewControllerWithIdentifier(QString::fromLatin1(scene)));
    EXPECT_TRUE(screen) << scene;
    if (!screen || !stack)
        return nullptr;
    stack->pushViewController(screen, false);
    window->layoutTreeIfNeeded();
    return screen;
}

} // namespace contesttest
