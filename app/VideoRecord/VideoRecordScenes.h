#pragma once
// Registers the scenes of the video message recorder and player in the chat storyboard ("VideoRecordView",
// "VideoPlayView").
void OLRegisterVideoRecordScenes();
