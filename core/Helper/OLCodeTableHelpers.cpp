// The relation and area helpers: one reader, two files.
#include "Base/OLLog.h"
#include "Helper/OLAreaHelper.h"
#include "Helper/OLPersistentHelper.h"
#include "Helper/OLRelationHelper.h"

#include <QDir>
#include <QFile>

namespace {

// Reads the whole file, parses it and fills the table only after a successful read, so a failure
// never leaves a half-filled table. The helper argument serves only as the log prefix.
template <class Tag>
void fillFromFile(OLCodeTable<Tag>& table, const QString& path, const char* xpath, const char* child, const char* helper)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        OLLog(OLLogLevelError, QStringLiteral("%1 %2: %3").arg(QLatin1String(helper), path, file.errorString()));
        return;
    }
    const OLCodeTableRead read = OLReadCodeTable(file.readAll(), xpath, child);
    if (!read.ok) {
        if (!read.error.isEmpty())
            OLLog(OLLogLevelError, QStringLiteral("%1 %2: %3").arg(QLatin1String(helper), path, read.error));
        return;
    }
    table.fill(read);
    OLLog(OLLogLevelInfo, QStringLiteral("%1 Parse successed").arg(QLatin1String(helper)));
}

QString resource(const char* name) { return QDir(OLPersistentHelper::resourcePath()).filePath(QLatin1String(name)); }

} // namespace

OLRelationHelper::OLRelationHelper(const QString& path)
{
    // The double slashes match at any depth: a Group anywhere below a Direct is selected, but a
    // Role counts only as a direct child of its Group.
    fillFromFile(m_table, path, "//Direct//Group", "Role", "OLRelationHelper");
}

OLRelationHelper& OLRelationHelper::getInstance()
{
    static OLRelationHelper helper(resource("familyship.xml"));
    return helper;
}

OLAreaHelper::OLAreaHelper(const QString& path)
{
    fillFromFile(m_table, path, "//Conntry//Province", "City", "OLAreaHelper");
}

OLAreaHelper& OLAreaHelper::getInstance()
{
    // A function-local static: the file is read during the first call, and a failed read is not
    // tried again.
    static OLAreaHelper helper(resource("area.xml"));
    return helper;
}

QString OLAreaHelper::getShortName(const OLArea& area)
{
    static const QStringList municipalities = {QStringLiteral("北京"), QStringLiteral("天津"), QStringLiteral("上海"),
                                               QStringLiteral("重庆")};
    // The match is on the exact province name: a city under 上海 shows 上海, one under 广东 shows its
    // own name. A province has no parent and falls through.
    if (area.parent() && municipalities.contains(area.parent()->name()))
        return area.parent()->name();
    return area.name();
}
