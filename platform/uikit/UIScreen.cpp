/*
 * Provides the one shared screen and its pixel ratio, 1 without an application.
 */
#include "UIScreen.h"

#include <QGuiApplication>

UIScreen* UIScreen::mainScreen()
{
    static UIScreen screen;
    return &screen;
}

qreal UIScreen::scale() const { return qApp ? qApp->devicePixelRatio() : 1.0; }
