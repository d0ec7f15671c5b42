#pragma once
// SystemEmotionController: the process-wide table of system emoticons, read once from the application's
// "systemEmotion.xml" at the first use and never changed afterwards (a missing or malformed file gives an
// empty table, logged).
#include "OFEmotion.h"

class SystemEmotionController {
public:
    static SystemEmotionController& GetInstance();
    const QList<OFEmotion>& getSystemEmotionObjects() const { return m_objects; }
    // Reads the table file at PATH (the shared instance reads the application's own).
    explicit SystemEmotionController(const QString& path);

private:
    QList<OFEmotion> m_objects;
};
