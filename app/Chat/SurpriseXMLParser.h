#pragma once
// Reads a surprise's description, "config.xml", into an unstarted stage.
//
// The root element is "stage"; every value is the text of a direct child element, looked up by name (the first
// of a name counts, other names are ignored); "actor" elements under the root hold "bone" elements, which hold
// "ba" segments, all taken in document order. Numbers are read as a leading decimal number (leading blanks
// skipped, the rest ignored, no number reads 0); lists split at every ",". A list with a count of items outside
// its element's rule refuses the whole stage.
//
// Outside files are read defensively: at most kMaxBytes, no document type declaration (so no entities and no
// DTD), nothing from the network; a number too large for the player reads as the limit kMaxValue, an infinite or
// undefined one as 0. A stage without a canvas area or play time is refused, as are names of the picture or
// sound that are no file names ("." or ".."); bones keep only the part of their rectangle inside the sheet when
// the stage is set up.
#include "SurpriseStage.h"

#include <QByteArray>

#include <memory>

struct _xmlNode;

class SurpriseXMLParser {
public:
    static constexpr qsizetype kMaxBytes = 256 * 1024;
    static constexpr double kMaxValue = 1e7;

    // The stage described by the file at PATH, or null.
    static std::unique_ptr<SurpriseStage> loadSurprise(const QString& path);
    // The stage described by XML, whose pictures and sound lie in FOLDER (a path ending in "/", or empty).
    static std::unique_ptr<SurpriseStage> parseDocument(const QByteArray& xml, const QString& folder);

    static bool parseStage(_xmlNode* element, SurpriseStage& stage);
    static bool parseBone(_xmlNode* element, SurpriseBone& bone);
    static bool parseBA(_xmlNode* element, SurpriseBA& ba);

    // The value rules, exposed for the tests: the leading number of TEXT (0 without one, clamped to kMaxValue).
    static double number(const QString& text);
    static QList<double> list(const QString& text);
};
