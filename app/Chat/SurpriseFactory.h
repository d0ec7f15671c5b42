#pragma once
// Builds the stage of a surprise folder ("config.xml" in it) over a parent layer; starting it is the caller's.
#include "SurpriseStage.h"

#include <memory>

class SurpriseFactory {
public:
    static std::unique_ptr<SurpriseStage> createSurprise(const QString& folder, const SurpriseLayerPtr& parentLayer);
};
