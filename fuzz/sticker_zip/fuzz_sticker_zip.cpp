// Feeds outside bytes to the sticker-package unpacker as a downloaded package. Whatever the archive says, the
// only thing that may change in the scratch folder is the group's folder, which may hold no symbolic link and
// no more than the byte limit.
#include "Utils/OLSurprisePackage.h"
#include "client_fuzz.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cstdint>
#include <cstdlib>

namespace {

QString g_scratch;
constexpr qint64 kLimit = 256 * 1024;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    olfuzz::startClient(argc, argv);
    g_scratch = QDir::home().filePath(QStringLiteral("surprise"));
    QDir().mkpath(g_scratch);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString zip = g_scratch + QStringLiteral("/package.zip");
    const QString group = g_scratch + QStringLiteral("/group");
    {
        QFile f(zip);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        f.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    const OLUnpackReport report = OLUnpackSurprisePackage(zip, group, {kLimit, 200});
    if (report.bytes > kLimit + 64 * 1024)
        std::abort();
    // Nothing beside the package and the group's folder, and nothing inside that is a link.
    const QStringList top = QDir(g_scratch).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : top)
        if (name != QLatin1String("package.zip") && name != QLatin1String("group"))
            std::abort();
    QDirIterator it(group, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        if (QFileInfo(it.next()).isSymLink())
            std::abort();
    QDir(group).removeRecursively();
    return 0;
}
