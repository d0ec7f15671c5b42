#pragma once
// The process's surprise player: plays at most one surprise at a time over a layer. Starting builds a new stage
// from the surprise's folder (any earlier one stops first: its layer and sound go at once); the stage stops and
// removes itself when its time is up. Stop mode is a flag the chat screens keep while a voice plays or records
// (the manager itself plays in either mode). Main thread only.
#include "SurpriseStage.h"

#include <memory>

class SurpriseManager {
public:
    static SurpriseManager* getInstance();

    // Stops what plays and plays the surprise in FOLDER over PARENT; always true (a folder that cannot be read
    // plays nothing and leaves isRunning false).
    bool startSurprise(const QString& folder, const SurpriseLayerPtr& parentLayer);
    bool stopSurprise();
    bool isRunning() const;
    void enterStopMode() { m_stopMode = true; }
    void enterNormalMode() { m_stopMode = false; }
    bool isStopMode() const { return m_stopMode; }
    // The stage being played or last played (null before the first play or after a stop).
    SurpriseStage* surprise() const { return m_surprise.get(); }

    // The full path of the logo picture in FOLDER: the first name, in the folder's listing order, that contains
    // "dialog_chat_item_" or "logo"; null when there is none.
    static QString findLogoFile(const QString& folder);

private:
    SurpriseManager() = default;
    std::unique_ptr<SurpriseStage> m_surprise;
    bool m_stopMode = false;
};
