#pragma once
// Picking a group's picture, for the creation form and the owner's details: the sheet "拍照" / "从手机相册选择" /
// "取消", the camera or the library (a source that is missing or refused: the alert "请在隐私设置中，开通访问相册的
// 权限后再试。"), the picture squeezed to 320 x 320 when either side is 320 or more, JPEG at quality 50 (30 when
// that is 32,768 bytes or more) in a file of the temporary folder, uploaded as a group picture (type 7). The file
// is deleted once the upload is answered, or when its screen goes first.
#include "uikit/UIKit.h"

#include <QImage>
#include <functional>

class OLAsyncResult;
class OLImagePicker;

QImage OLGroupPictureSized(const QImage& image);
QByteArray OLGroupPictureJpeg(const QImage& image);
// SHOWN gets the picked picture at once, UPLOADED the upload's answer (the picture's address on success); neither
// runs after SCREEN is gone.
void OLPickGroupPicture(UIViewController* screen, std::function<void(const QImage&)> shown,
                        std::function<void(const OLAsyncResult&)> uploaded);
// Tests: the picker the group screens use (null: the application's).
void OLSetGroupImagePicker(OLImagePicker* picker);
