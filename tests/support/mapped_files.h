#pragma once
// The files a process has mapped, read from its /proc maps.
#include <QFile>
#include <QStringList>

#include <string>

namespace oltest {

// The files mapped into process PID ("self": this one) whose name holds PART ("libQt6WebEngineCore"), one space
// between them (empty: none), so that a failed check names them.
inline std::string mapped(const QString& pid, const char* part)
{
    const QString path = QStringLiteral("/proc/%1/maps").arg(pid);
    QFile maps(path);
    if (!maps.open(QIODevice::ReadOnly))
        return (path + QStringLiteral(" unreadable")).toStdString();
    QStringList files;
    for (const QByteArray& line : maps.readAll().split('\n'))
        if (const int slash = line.indexOf('/'); slash >= 0 && line.indexOf(part, slash) >= 0) {
            const QString file = QString::fromUtf8(line.mid(slash));
            if (!files.contains(file))
                files << file;
        }
    return files.join(u' ').toStdString();
}

} // namespace oltest
