/*
 * Finds a function in a plugin library by module name and symbol. Both public calls end in load(),
 * which runs once per name because its result, even a null one, goes into the map behind
 * modules(). Nothing here locks that map, so callers have to stay on one thread.
 */
#include "module/OLModule.h"

#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QLibrary>

#include <memory>

namespace ol {

namespace {

// The modules loaded so far, by name; a module that failed to load is kept too, so it is tried once.
QHash<QByteArray, std::shared_ptr<QLibrary>>& modules()
{
    static QHash<QByteArray, std::shared_ptr<QLibrary>> loaded;
    return loaded;
}

std::shared_ptr<QLibrary> load(const QByteArray& name)
{
    const QString file = QStringLiteral("lib%1.so").arg(QString::fromLatin1(name));
    // The build's folder comes first, so its copy wins when both folders hold the module.
    QStringList folders{QStringLiteral(OL_MODULE_DIR)};
    if (QCoreApplication::instance())
        folders << QCoreApplication::applicationDirPath() + QStringLiteral("/modules");
    QStringList reasons;
    for (const QString& folder : folders) {
        const QString path = QDir(folder).filePath(file);
        // A file that is not there adds no reason: a log line that ends after the folders means
        // neither had it.
        if (!QFile::exists(path))
            continue;
        auto library = std::make_shared<QLibrary>(path);
        if (library->load())
            return library;
        reasons << library->errorString();
    }
    qWarning("module %s: cannot load %s from %s%s%s", name.constData(), qPrintable(file),
             qPrintable(folders.join(QStringLiteral(", "))), reasons.isEmpty() ? "" : ": ",
             qPrintable(reasons.join(QStringLiteral("; "))));
    return nullptr;
}

} // namespace

QFunctionPointer moduleEntry(const char* name, const char* symbol)
{
    const QByteArray key(name);
    auto it = modules().find(key);
    // A null result is stored too, so later calls stop at the next check without searching or
    // logging again.
    if (it == modules().end())
        it = modules().insert(key, load(key));
    if (!*it)
        return nullptr;
    QFunctionPointer entry = (*it)->resolve(symbol);
    if (!entry)
        qWarning("module %s: no entry %s", name, symbol);
    return entry;
}

const void* moduleTable(const char* name, const char* symbol, int layout)
{
    // The cast is unchecked: the symbol must really take an int and return a pointer.
    const auto entry = reinterpret_cast<const void* (*)(int)>(moduleEntry(name, symbol));
    if (!entry)
        return nullptr;
    const void* table = entry(layout);
    if (!table)
        qWarning("module %s: its table has another layout than %d", name, layout);
    return table;
}

} // namespace ol
