#pragma once

class UIViewController;
class QString;
// An alert with "确定" through the application delegate (the same alert without one, as in tests).
void OLVideoAlert(UIViewController* caller, const QString& message);
