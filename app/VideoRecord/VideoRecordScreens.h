#pragma once
// The scenes of the video message recorder and player in the chat storyboard ("VideoRecordView",
// "VideoPlayView").
void OLRegisterVideoRecordScreens();

class UIViewController;
class QString;
// An alert with "确定" through the application delegate (the same alert without one, as in tests).
void OLVideoAlert(UIViewController* caller, const QString& message);
