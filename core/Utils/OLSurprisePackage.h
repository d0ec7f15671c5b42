#pragma once
// Unpacking a sticker package (a zip archive) into its group's folder. Every entry lands at its relative path
// below the folder, overwriting what is there; an entry whose name would lead outside the folder (a ".."
// component, an absolute name, a drive letter, a backslash path), a symbolic link, or an entry that would be
// written through a symbolic link already in the folder is skipped and logged. A package that writes more than
// `maxBytes` (counted as written, whatever the archive declares) or holds more than `maxEntries` entries is
// refused, as is an entry whose data is damaged (CRC). Runs on any thread; touches nothing but the folder.
#include <QString>
#include <QtGlobal>

struct OLSurprisePackageLimits {
    qint64 maxBytes = 64LL * 1024 * 1024;
    int maxEntries = 10000;
};

enum class OLUnpackResult {
    Ok,
    OpenFailed,    // not a zip archive, or not readable
    ExtractFailed, // a damaged entry, a limit passed, or a file that could not be written
};

struct OLUnpackReport {
    OLUnpackResult result = OLUnpackResult::Ok;
    QString reason;    // why it failed
    int written = 0;   // files written
    int skipped = 0;   // entries left out (outside the folder, links)
    qint64 bytes = 0;  // bytes written
};

OLUnpackReport OLUnpackSurprisePackage(const QString& zipPath, const QString& folder,
                                       const OLSurprisePackageLimits& limits = {});

// The relative path an entry name stands for below a folder ("a/b/c.png"), or a null string when the name
// would leave the folder or names nothing. "." components are dropped; '\\' counts as a separator.
QString OLSurpriseEntryPath(const QString& entryName);
