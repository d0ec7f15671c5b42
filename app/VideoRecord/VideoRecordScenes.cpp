/*
 * Ties storyboard scene names to functions that each make a new controller without a parent.
 * Lookups by name, such as VideoPlayViewController::controllerFromStoryboard, depend on these
 * exact strings and on registration having run first.
 */
#include "VideoRecordScenes.h"

#include "VideoCaptureViewController.h"
#include "VideoPlayViewController.h"
#include "VideoRecordViewController.h"

void OLRegisterVideoRecordScenes()
{
    UIStoryboard::registerScene(QStringLiteral("Chat"), QStringLiteral("VideoRecordView"),
                                [] { return new VideoRecordViewController; });
    UIStoryboard::registerScene(QStringLiteral("Chat"), QStringLiteral("VideoPlayView"),
                                [] { return new VideoPlayViewController; });
    UIStoryboard::registerScene(QStringLiteral("Video"), QStringLiteral("VideoCaptureViewController"),
                                [] { return new VideoCaptureViewController; });
}
