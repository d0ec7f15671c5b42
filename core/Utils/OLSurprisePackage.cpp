/*
 * Unpacks a zip archive into a folder with minizip, within limits on entries and bytes. Each entry
 * name becomes a relative path through OLSurpriseEntryPath; entries without a usable path, links,
 * and entries whose way leads through a link are logged, counted as skipped and passed over.
 * Damage, a failed write or an exceeded limit ends the walk instead, and the report then carries
 * the reason and the counts so far. Files completed before that stay in the folder.
 */
#include "Utils/OLSurprisePackage.h"

#include "Base/OLLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unzip.h>

#include <memory>
#include <vector>

namespace {

constexpr unsigned kMaxNameBytes = 1024;
// Octal, as in a Unix file mode: a link's 0120777 masked with 0170000 gives 0120000, while a plain
// file's 0100644 gives 0100000.
constexpr unsigned long kUnixLinkType = 0120000;
constexpr unsigned long kUnixTypeMask = 0170000;

struct UnzipCloser {
    void operator()(void* z) const { unzClose(z); }
};

// True when the entry is a symbolic link made on a Unix-like system (the mode in the high half of the
// external attributes).
bool isLink(const unz_file_info64& info)
{
    // The high byte of the version field names the system that made the entry; only for the
    // Unix-like ones is the high half of the attributes read as a mode.
    const unsigned host = unsigned(info.version >> 8);
    const bool unixLike = host == 3 || host == 19; // Unix, OS X
    return unixLike && ((info.external_fa >> 16) & kUnixTypeMask) == kUnixLinkType;
}

// True when a component on the way from folder to relative (the target included) is a symbolic link.
bool passesThroughLink(const QString& folder, const QString& relative)
{
    QString path = folder;
    for (const QString& part : relative.split(QLatin1Char('/'))) {
        path += QLatin1Char('/') + part;
        const QFileInfo info(path);
        // Tested before exists(), which is false for a link whose target is missing. Once a
        // component does not exist, nothing below it can, so the walk may stop.
        if (info.isSymLink())
            return true;
        if (!info.exists())
            return false;
    }
    return false;
}

} // namespace

// Gives the entry's path with single forward slashes, or null when it is absolute, has a colon as
// second character, contains ".." or names nothing. "a\.\b//c" gives "a/b/c"; "a/../b" gives null
// although it would stay inside.
QString OLSurpriseEntryPath(const QString& entryName)
{
    QString name = entryName;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (name.startsWith(QLatin1Char('/')) || (name.size() >= 2 && name[1] == QLatin1Char(':')))
        return QString();
    QStringList parts;
    for (const QString& part : name.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..") || part.contains(QChar(0)))
            return QString();
        parts.append(part);
    }
    return parts.isEmpty() ? QString() : parts.join(QLatin1Char('/'));
}

OLUnpackReport OLUnpackSurprisePackage(const QString& zipPath, const QString& folder, const OLSurprisePackageLimits& limits)
{
    OLUnpackReport report;
    auto fail = [&report](OLUnpackResult r, const QString& why) {
        report.result = r;
        report.reason = why;
        return report;
    };
    // Owns the archive handle, so each return below closes it. The entry opened inside the loop is
    // closed by hand.
    std::unique_ptr<void, UnzipCloser> zip(unzOpen64(QFile::encodeName(zipPath).constData()));
    if (!zip)
        return fail(OLUnpackResult::OpenFailed, QStringLiteral("not a zip archive"));
    if (!QDir().mkpath(folder))
        return fail(OLUnpackResult::ExtractFailed, QStringLiteral("cannot make the folder"));
    const QString root = QFileInfo(folder).absoluteFilePath();

    std::vector<char> buffer(64 * 1024);
    int entries = 0;
    for (int status = unzGoToFirstFile(zip.get()); status != UNZ_END_OF_LIST_OF_FILE; status = unzGoToNextFile(zip.get())) {
        if (status != UNZ_OK)
            return fail(OLUnpackResult::ExtractFailed, QStringLiteral("damaged directory"));
        // Skipped entries and folders count towards this limit too.
        if (++entries > limits.maxEntries)
            return fail(OLUnpackResult::ExtractFailed, QStringLiteral("too many entries"));
        unz_file_info64 info{};
        char rawName[kMaxNameBytes + 1] = {};
        // One byte less than the array is offered, so the last stays zero. A longer name arrives
        // cut, but size_filename holds its full length, and the test below skips it.
        if (unzGetCurrentFileInfo64(zip.get(), &info, rawName, sizeof rawName - 1, nullptr, 0, nullptr, 0) != UNZ_OK)
            return fail(OLUnpackResult::ExtractFailed, QStringLiteral("damaged entry"));
        const QByteArray nameBytes(rawName, qsizetype(qMin<uLong>(info.size_filename, kMaxNameBytes)));
        const QString name = QString::fromUtf8(nameBytes);
        const QString relative = OLSurpriseEntryPath(name);
        if (relative.isNull() || isLink(info) || info.size_filename > kMaxNameBytes) {
            OLLog(OLLogLevelError, QStringLiteral("surprise包中的条目不在目录内或是链接，已跳过：%1").arg(name));
            ++report.skipped;
            continue;
        }
        if (passesThroughLink(root, relative)) {
            OLLog(OLLogLevelError, QStringLiteral("surprise包中的条目会经过链接写出，已跳过：%1").arg(name));
            ++report.skipped;
            continue;
        }
        const QString target = root + QLatin1Char('/') + relative;
        // Looks at the raw name, since relative has lost the trailing separator that marks a
        // folder.
        if (name.endsWith(QLatin1Char('/')) || name.endsWith(QLatin1Char('\\'))) {
            if (!QDir().mkpath(target))
                return fail(OLUnpackResult::ExtractFailed, QStringLiteral("cannot make %1").arg(relative));
            continue;
        }
        // An archive need not list a folder before the files in it.
        if (!QDir().mkpath(QFileInfo(target).absolutePath()))
            return fail(OLUnpackResult::ExtractFailed, QStringLiteral("cannot make the folder of %1").arg(relative));
        if (unzOpenCurrentFile(zip.get()) != UNZ_OK)
            return fail(OLUnpackResult::ExtractFailed, QStringLiteral("cannot read %1").arg(relative));
        QFile out(target);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            unzCloseCurrentFile(zip.get());
            return fail(OLUnpackResult::ExtractFailed, QStringLiteral("cannot write %1").arg(relative));
        }
        for (;;) {
            const int n = unzReadCurrentFile(zip.get(), buffer.data(), unsigned(buffer.size()));
            if (n == 0)
                break;
            if (n < 0) {
                unzCloseCurrentFile(zip.get());
                return fail(OLUnpackResult::ExtractFailed, QStringLiteral("damaged data in %1").arg(relative));
            }
            // Counts the bytes really unpacked, summed over all entries, and checks before
            // writing. With a limit of 100000, two full reads of 65536 make 131072, so the second
            // is refused and the partial file removed.
            report.bytes += n;
            if (report.bytes > limits.maxBytes) {
                unzCloseCurrentFile(zip.get());
                out.close();
                out.remove();
                return fail(OLUnpackResult::ExtractFailed, QStringLiteral("more than %1 bytes").arg(limits.maxBytes));
            }
            if (out.write(buffer.data(), n) != n) {
                unzCloseCurrentFile(zip.get());
                return fail(OLUnpackResult::ExtractFailed, QStringLiteral("cannot write %1").arg(relative));
            }
        }
        // Closing after the last byte is where minizip reports a checksum mismatch, so this result
        // decides whether the file counts as written.
        if (unzCloseCurrentFile(zip.get()) != UNZ_OK)
            return fail(OLUnpackResult::ExtractFailed, QStringLiteral("damaged data in %1").arg(relative));
        ++report.written;
    }
    return report;
}
