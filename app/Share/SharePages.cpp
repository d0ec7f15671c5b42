/*
 * Each maker names a storyboard and a scene and leaves the lookup to one shared helper, so callers
 * get a plain UIViewController and need not know the page's class.
 */
#include "Share/SharePages.h"

#include "Base/OLLog.h"
#include "OrvaleFaceAppDelegate.h"

namespace {

// The result is null when the board is not found or the scene yields no controller, so a caller
// has to be ready for null.
UIViewController* fromBoard(const QString& board, const QString& scene)
{
    UIStoryboardPtr story = UIStoryboard::storyboardWithName(board);
    UIViewController* page = story ? story->instantiateViewControllerWithIdentifier(scene) : nullptr;
    OL_SOFT_ASSERT(page);
    return page;
}

} // namespace

UIViewController* makeAnonymSharePage() { return fromBoard(QStringLiteral("Share"), QStringLiteral("anonymFilterShareList")); }
UIViewController* makeFamilySharePage() { return fromBoard(QStringLiteral("Share"), QStringLiteral("familyshare")); }
UIViewController* makeGroupPage() { return fromBoard(QStringLiteral("GroupView"), QStringLiteral("GroupTab")); }
UIViewController* makeMessageBoxPage() { return fromBoard(QStringLiteral("MessageBox"), QStringLiteral("MessageBoxList")); }
UIViewController* makeShareFoundPage() { return fromBoard(QStringLiteral("Share"), QStringLiteral("ShareFound")); }
UIViewController* makeBabyShowPage() { return fromBoard(QStringLiteral("ChildrenPresentation"), QStringLiteral("BabyShowVC")); }

