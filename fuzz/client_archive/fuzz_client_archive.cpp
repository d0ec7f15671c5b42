// Feeds outside bytes to the client's keyed archives as a stored file is read back: the archive reader
// (from memory and from a file), then every archivable record and a list of records decoded from the
// root. A decoded record must encode, and what it encodes must decode and encode to the same map.
// Nothing may crash or hang.
#include "Base/OLList.h"
#include "Manager/Model/OLAccount.h"
#include "Manager/Model/OLLoginAccount.h"
#include "Utils/OLKeyedArchiver.h"
#include "client_fuzz.h"

#include <QDir>
#include <QFile>

#include <cstdint>
#include <cstdlib>

namespace {

QString g_path;

template <OLArchivable T>
void decodeAndRoundTrip(const QCborMap& root)
{
    const std::shared_ptr<T> record = OLArchiveReader::decodeRecord<T>(root);
    const QCborMap first = OLArchiveWriter::encodeRecord(*record);
    const QCborMap second = OLArchiveWriter::encodeRecord(*OLArchiveReader::decodeRecord<T>(first));
    if (first != second)
        std::abort(); // a record's archive reads back to the same record
    const auto back = OLArchive::decode(OLArchive::encode(first));
    if (!back || !back->isMap() || back->toMap() != first)
        std::abort(); // the file form keeps the map
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    olfuzz::startClient(argc, argv);
    g_path = QDir::home().filePath(QStringLiteral("record.dat"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<QCborValue> root = OLArchive::decode(bytes);
    {
        QFile file(g_path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            std::abort();
    }
    const std::optional<QCborValue> fromFile = OLArchive::readRoot(g_path);
    if (root.has_value() != fromFile.has_value())
        std::abort(); // the file reads as the bytes do
    OLArchive::unarchiveObjectWithFile<OLAccount>(g_path);
    if (!root || !root->isMap())
        return 0;
    const QCborMap map = root->toMap();
    decodeAndRoundTrip<OLAccount>(map);
    decodeAndRoundTrip<OLLoginAccount>(map);
    decodeAndRoundTrip<OLList<OLAccount>>(map);
    decodeAndRoundTrip<OLList<OLLoginAccount>>(map);
    return 0;
}
