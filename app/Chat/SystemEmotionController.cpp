/*
 * Loads the emoticon table from an XML file into a list, logging read and parse errors instead of
 * passing them on.
 */
#include "SystemEmotionController.h"

#include "Base/OLLog.h"
#include "Helper/OLPersistentHelper.h"

#include <QDir>
#include <QFile>

SystemEmotionController::SystemEmotionController(const QString& path)
{
    QFile file(path);
    QByteArray xml;
    if (file.open(QIODevice::ReadOnly))
        xml = file.readAll();
    else
        OLLog(OLLogLevelError, QStringLiteral("read systemEmotion.xml error:%1").arg(file.errorString()));
    // Also runs after a failed open, then with empty bytes.
    const OFEmotionRead<OFEmotion> read = OFEmotionReadSystemTable(xml);
    if (!read.error.isEmpty())
        OLLog(OLLogLevelError, QStringLiteral("parse systemEmotion.xml error:%1").arg(read.error));
    m_objects = read.records;
}

SystemEmotionController& SystemEmotionController::GetInstance()
{
    // A function-local static is built on the first call, so the resource path has to be right by
    // then.
    static SystemEmotionController table(QDir(OLPersistentHelper::resourcePath()).filePath(QStringLiteral("systemEmotion.xml")));
    return table;
}
