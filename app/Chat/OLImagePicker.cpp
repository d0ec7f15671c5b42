#include "OLImagePicker.h"

#include <QFileDialog>
#include <QPointer>
#include <QStandardPaths>

void OLFileDialogImagePicker::pick(Source source, QObject* guard, std::function<void(const QImage&)> done)
{
    if (source != Library) {
        if (done)
            done(QImage());
        return;
    }
    auto* dialog = new QFileDialog(nullptr, QString(), QStandardPaths::writableLocation(QStandardPaths::PicturesLocation),
                                   QStringLiteral("Images (*.png *.jpg *.jpeg *.bmp *.gif *.webp)"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    QPointer<QObject> g(guard);
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, g, done](int result) {
        if (!g || !done)
            return;
        const QStringList files = dialog->selectedFiles();
        done(result == QDialog::Accepted && !files.isEmpty() ? QImage(files.first()) : QImage());
    });
    dialog->open();
}
