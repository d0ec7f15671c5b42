#include "FamilyGraph.h"

#include "Base/OLFactory.h"
#include "Common/OLBuddy+Ext.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLBuddyManager.h"
#include "OrvaleFaceAppDelegate.h"
#include "RelationshipListStyle.h"

using namespace RelationshipStyle;

namespace {
QString ownUserId()
{
    const OLAccountPtr account = OLOwnAccountOf(OLFactory::GetInstance()->accountManager());
    return account ? account->userId() : QString();
}
} // namespace

FamilyGraphVC* makeFamilyGraph()
{
    OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared();
    UIStoryboardPtr story = app ? app->relationshipStory() : UIStoryboard::storyboardWithName(QStringLiteral("Relationship"));
    return story ? qobject_cast<FamilyGraphVC*>(story->instantiateViewControllerWithIdentifier(QStringLiteral("RelationshipViewController")))
                 : nullptr;
}

void FamilyGraphPlaceholder::viewDidLoad()
{
    BaseUIViewController::viewDidLoad();
    view()->setBackgroundColor(graphBackground());
    m_label = new UILabel(view()->bounds());
    m_label->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    m_label->setTextAlignment(NSTextAlignmentCenter);
    m_label->setTextColor(listName());
    m_label->setFont(listNameFont());
    view()->addSubview(m_label);
    showCentre();
}

QString FamilyGraphPlaceholder::getCurrentUserID() const { return m_userId.isEmpty() ? ownUserId() : m_userId; }

QString FamilyGraphPlaceholder::getCurrentUserDisplayName() const
{
    const QString id = getCurrentUserID();
    if (id == ownUserId())
        return QString();
    OLBuddyManager* buddies = OLFactory::GetInstance()->buddyManager();
    const OLBuddyPtr b = buddies ? buddies->getBuddyInList(id) : nullptr;
    return b ? displayName(*b) : id;
}

void FamilyGraphPlaceholder::showItemsForUserID(const QString& userId)
{
    m_userId = userId;
    showCentre();
}

void FamilyGraphPlaceholder::showCentre()
{
    if (!m_label)
        return;
    const QString name = getCurrentUserDisplayName();
    m_label->setText(name.isEmpty() ? QStringLiteral("我") : name);
}
