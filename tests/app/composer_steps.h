#pragma once
// What a user does in the share composer ("ShareTextView") to write a picture post, as the tests of screens that
// open it do it through the window: the picture button, "从手机相册选择" in its sheet (the album stand-in answers),
// then the words typed.
#include "Share/ShareTextViewController.h"
#include "ol_test_wait.h"
#include "ui_driving.h"

#include <QColor>
#include <QDir>
#include <QImage>

namespace uitest {

// A 900x600 photo of one COLOUR written as NAME into FOLDER, for the album stand-in to hand over; its path.
inline QString albumPhoto(const QString& folder, const QString& name, const QColor& colour)
{
    const QString path = QDir(folder).filePath(name);
    QImage image(900, 600, QImage::Format_RGB32);
    image.fill(colour);
    EXPECT_TRUE(image.save(path));
    return path;
}

// Adds the album's next picture to COMPOSER and types TEXT; false when the composer did not take the picture.
inline bool composePicturePost(ShareTextViewController* composer, const QString& text)
{
    if (!composer)
        return false;
    if (UIView* top = qobject_cast<UIView*>(composer->view()->window()))
        top->layoutTreeIfNeeded();
    const qsizetype before = composer->imageTiles.size();
    tap(composer->btnAddPicture);
    if (UIActionSheet::visibleSheets().isEmpty())
        return false;
    tapSheetButton(UIActionSheet::visibleSheets().last(), QStringLiteral("从手机相册选择"));
    if (!oltest::waitUntil([&] { return composer->imageTiles.size() == before + 1; }))
        return false;
    type(composer->textView, text);
    return true;
}

} // namespace uitest
