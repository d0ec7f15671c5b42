// Feeds outside bytes to the client's readers of its local settings files. Input: one byte choosing the file
// (modulo 3), then its contents:
// 0. the user defaults (OLUserDefaults, an INI file in the Preferences folder): every key in it read the ways
//    the client reads one; then a value is written and read back (a damaged file does not lose new settings);
// 1. a keychain item (OLKeychainItem, a file in the Keychain folder): read, then replaced and read back;
// 2. the application's settings file (OLAppInfo::readSettings, a JSON object): every key read as text.
// Nothing may crash.
#include "Helper/OLPersistentHelper.h"
#include "Utils/OLAppInfo.h"
#include "Utils/OLKeychainItem.h"
#include "Utils/OLUserDefaults.h"
#include "client_fuzz.h"

#include <QDir>
#include <QFile>
#include <QSettings>

#include <cstdint>
#include <cstdlib>

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    check(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size());
}

void readUserDefaults(const QByteArray& bytes)
{
    OLUserDefaults defaults = OLUserDefaults::standardUserDefaults();
    writeFile(defaults.filePath(), bytes);
    for (const QString& key : QSettings(defaults.filePath(), QSettings::IniFormat).allKeys()) {
        defaults.objectForKey(key);
        defaults.stringForKey(key);
        defaults.integerForKey(key);
        defaults.boolForKey(key);
    }
    const QString key = QStringLiteral("fuzz/written");
    defaults.setObject(QStringLiteral("kept"), key);
    check(defaults.synchronize());
    check(OLUserDefaults::standardUserDefaults().stringForKey(key) == QLatin1String("kept"));
    QFile::remove(defaults.filePath());
}

void readKeychainItem(const QByteArray& bytes)
{
    OLKeychainItem item(QStringLiteral("instanceId"));
    writeFile(item.filePath(), bytes);
    item.value();
    check(item.setValue(QStringLiteral("0123456789abcdef")));
    check(item.value() == QLatin1String("0123456789abcdef"));
    item.resetKeychainItem();
    check(item.value().isNull());
}

void readAppInfo(const QByteArray& bytes)
{
    QString error;
    const QVariantMap values = OLAppInfo::readSettings(bytes, &error);
    check(values.isEmpty() || error.isEmpty());
    for (auto it = values.begin(); it != values.end(); ++it) {
        it.value().toString();
        it.value().toDouble();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    olfuzz::startClientWithUser(argc, argv, QStringLiteral("10001"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    switch (data[0] % 3) {
    case 0: readUserDefaults(bytes); break;
    case 1: readKeychainItem(bytes); break;
    default: readAppInfo(bytes); break;
    }
    return 0;
}
