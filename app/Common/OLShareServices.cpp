/*
 * Answers what the sharing code needs to know about the user, a feed item and the groups, and
 * starts the two kinds of forward. Each call first tries a replaceable function from a table
 * shared by the whole process; where that slot is empty, most fall back to the share itself or to
 * a manager of the registry. A function put in the table therefore affects all later calls until
 * it is cleared.
 */
#include "OLShareServices.h"

#include "Base/OLError.h"
#include "Base/OLFactory.h"
#include "Manager/Model/OLAccount.h"
#include "Manager/Model/OLShare.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLAnonyShareManger.h"
#include "Manager/OLShareManager.h"
#include "OrvaleFaceAppDelegate.h"

OLShareServices::Hooks& OLShareServices::hooks()
{
    static Hooks h;
    return h;
}

QString OLShareServices::ownUserId()
{
    if (hooks().ownUserId)
        return hooks().ownUserId();
    OLAccountManager* accounts = OLFactory::GetInstance()->accountManager();
    const OLAccountPtr account = accounts ? accounts->account() : nullptr;
    return account ? account->userId() : QString();
}

OLShareFacts OLShareServices::factsOf(const OLSharePtr& share)
{
    // Checked before the hook, so a hook is not called with a null share; the caller gets default
    // facts.
    if (!share)
        return {};
    if (hooks().shareFacts)
        return hooks().shareFacts(share);
    OLShareFacts f;
    f.role = share->role();
    f.userId = share->userId();
    f.content = share->content();
    f.pictures = share->pictures();
    f.babyShowUrl = share->createbabyShowUrl();
    f.webShareUrl = share->createWebShareUrl();
    f.type = share->type();
    f.videoUrl = share->videoUrl();
    f.length = share->length();
    f.fileSize = share->fileSize();
    f.horizontalPixel = share->horizontalPixel();
    f.verticalPixel = share->verticalPixel();
    return f;
}

// There is no manager to fall back on here: without a hook the list is empty and hasOpenGroup
// answers false.
QList<OLGroupFacts> OLShareServices::myGroupsList() { return hooks().myGroupsList ? hooks().myGroupsList() : QList<OLGroupFacts>(); }

bool OLShareServices::hasOpenGroup()
{
    const QList<OLGroupFacts> groups = myGroupsList();
    // Both states must be 1 in the same group; one group with 1 and 0 beside another with 0 and 1
    // does not count.
    return std::any_of(groups.begin(), groups.end(), [](const OLGroupFacts& g) { return g.state == 1 && g.myState == 1; });
}

bool OLShareServices::addBabyShareForward(const OLSharePtr& share, const OLAsyncCallback& callback, OLError* error)
{
    if (hooks().addBabyShareForward)
        return hooks().addBabyShareForward(share, callback, error);
    if (OLShareManager* shares = OLFactory::GetInstance()->shareManager())
        return shares->asyncAddBabyShareForward(share, callback, error);
    // On this path the callback is not called; the caller learns of the failure only from the
    // false result and the error.
    OLSetError(error, OLMakeError(OLShareErrorCodeNoManager, QString(), QStringLiteral("feed manager missing")));
    return false;
}

bool OLShareServices::addAnonyShareForward(const OLSharePtr& share, const QString& text, bool alias, const OLAsyncCallback& callback,
                                           OLError* error)
{
    if (hooks().addAnonyShareForward)
        return hooks().addAnonyShareForward(share, text, alias, callback, error);
    if (OLAnonyShareManger* anony = OLFactory::GetInstance()->anonyShareManger())
        return anony->asyncAddShareForward(share, text, alias, callback, error);
    OLSetError(error, OLMakeError(OLShareErrorCodeNoManager, QString(), QStringLiteral("anonymous feed manager missing")));
    return false;
}
