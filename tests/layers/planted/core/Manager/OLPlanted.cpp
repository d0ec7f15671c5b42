// Planted: Qt Widgets in the core library (Qt Core is fine).
#include <QObject>
#include <QWidget>
