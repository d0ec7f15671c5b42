#pragma once
// Checks what a person sees of a shown window: every visible control lies inside the window (and inside the views
// that clip it), no label's text is cut (wider or taller than its frame without eliding or wrapping, or clipped
// by a view around it), no two visible texts overlap, and every picture a visible view names was found.
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

class QWidget;
class UITextBlock;

struct UISceneFault {
    QString view;    // the view at fault: its class, the text it shows and its frame in the window
    QString problem; // what is wrong with it
};

// The faults of ROOT (a window, or a view drawn on its own) as laid out now.
QList<UISceneFault> UICheckScene(QWidget* root);
// Whether a person can see VIEW at all: visible, with a size, and neither it nor a view around it faded out.
bool UISceneViewShown(const QWidget* view);
// How a fault names a view.
QString UISceneViewName(const QWidget* view);

// What a view draws itself in place of labels and image views of its own (a cell drawing its parts in one pass),
// for the check to see as it sees those views: each text as laid out in its frame (in the view's coordinates)
// and the names of pictures it was given and did not find.
struct UISceneDrawnText {
    const UITextBlock* block;
    QRectF frame;
};
struct UISceneDrawn {
    QList<UISceneDrawnText> texts;
    QStringList missingPictures;
};
// Reads the parts VIEW draws into OUT; false for a view that draws none. The layer that draws such views sets it.
using UISceneDrawnReader = bool (*)(const QWidget* view, UISceneDrawn* out);
void UISceneSetDrawnReader(UISceneDrawnReader reader);
