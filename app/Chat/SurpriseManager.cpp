/*
 * Owns the current surprise's stage and replaces it on each start. A stage that ends by itself
 * stays in m_surprise, no longer running, until the next start or stop.
 */
#include "SurpriseManager.h"

#include "SurpriseFactory.h"

#include <QDir>

SurpriseManager* SurpriseManager::getInstance()
{
    static SurpriseManager* instance = new SurpriseManager; // lives for the whole process; made once, thread-safely
    return instance;
}

bool SurpriseManager::startSurprise(const QString& folder, const SurpriseLayerPtr& parentLayer)
{
    stopSurprise();
    m_surprise = SurpriseFactory::createSurprise(folder, parentLayer);
    if (m_surprise)
        m_surprise->start(true);
    return true;
}

bool SurpriseManager::stopSurprise()
{
    if (m_surprise)
        m_surprise->stop();
    m_surprise.reset();
    return true;
}

bool SurpriseManager::isRunning() const { return m_surprise && m_surprise->isRunning(); }

QString SurpriseManager::findLogoFile(const QString& folder)
{
    // QDir takes an empty path as the current directory, which must not be searched.
    if (folder.isEmpty())
        return QString();
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Unsorted);
    // Matching is case-sensitive: "my_logo.png" is found, "Logo.png" is not.
    for (const QString& name : names)
        if (name.contains(QLatin1String("dialog_chat_item_")) || name.contains(QLatin1String("logo")))
            return folder + QLatin1Char('/') + name;
    return QString();
}
