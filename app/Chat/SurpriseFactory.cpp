/*
 * Loads a surprise's description and attaches the parent layer; a null stage from the reader is
 * passed on as null.
 */
#include "SurpriseFactory.h"

#include "SurpriseXMLParser.h"

std::unique_ptr<SurpriseStage> SurpriseFactory::createSurprise(const QString& folder, const SurpriseLayerPtr& parentLayer)
{
    std::unique_ptr<SurpriseStage> stage = SurpriseXMLParser::loadSurprise(folder + QStringLiteral("/config.xml"));
    if (stage)
        stage->stageParam->parentLayer = parentLayer;
    return stage;
}
