#pragma once
// Screenshots of the drift-bottle screens: the sea, its voice mode with the tip at 5", a fished bottle's card,
// the text writer with a text, and the user's bottles holding the three bottles of devserver's fixture (three
// people in three cities: a text with the emoticon marker, an XML text, a plain text). With a service that holds
// the user's bottles, its answer fills the list.
#include <functional>

class UIView;
class UIWindow;
class QString;

int OLRenderDriftBottleScreenshots(UIWindow& window, const std::function<bool(UIView*, const QString& name)>& save);
