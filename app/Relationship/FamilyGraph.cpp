/*
 * Creates the graph screen from the app object's board, or from one loaded by name without an app
 * object, giving null if either board or screen is unavailable.
 */
#include "FamilyGraph.h"

#include "OrvaleFaceAppDelegate.h"

FamilyGraphVC* makeFamilyGraph()
{
    OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared();
    UIStoryboardPtr story = app ? app->relationshipStory() : UIStoryboard::storyboardWithName(QStringLiteral("Relationship"));
    return story ? qobject_cast<FamilyGraphVC*>(story->instantiateViewControllerWithIdentifier(QStringLiteral("RelationshipViewController")))
                 : nullptr;
}
