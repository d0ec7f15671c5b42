#include "Share/SharePages.h"

#include "Base/OLLog.h"
#include "OrvaleFaceAppDelegate.h"
#include "Share/ShareStyle.h"

namespace {

UIViewController* fromBoard(const QString& board, const QString& scene)
{
    UIStoryboardPtr story = UIStoryboard::storyboardWithName(board);
    UIViewController* page = story ? story->instantiateViewControllerWithIdentifier(scene) : nullptr;
    OL_SOFT_ASSERT(page);
    return page;
}

} // namespace

UIViewController* makeAnonymSharePage() { return new SharePendingPage(QStringLiteral("匿名圈")); }
UIViewController* makeFamilySharePage() { return fromBoard(QStringLiteral("Share"), QStringLiteral("familyshare")); }
UIViewController* makeGroupPage() { return fromBoard(QStringLiteral("GroupView"), QStringLiteral("GroupTab")); }
UIViewController* makeMessageBoxPage() { return fromBoard(QStringLiteral("MessageBox"), QStringLiteral("MessageBoxList")); }
UIViewController* makeShareFoundPage() { return fromBoard(QStringLiteral("Share"), QStringLiteral("ShareFound")); }
UIViewController* makeBabyShowPage() { return fromBoard(QStringLiteral("ChildrenPresentation"), QStringLiteral("BabyShowVC")); }

void SharePendingPage::viewDidLoad()
{
    UIViewController::viewDidLoad();
    UIView* v = view();
    v->setBackgroundColor(ShareStyle::pendingPageBackground());
    auto* label = new UILabel(v->bounds());
    label->setTextAlignment(NSTextAlignmentCenter);
    label->setFont(ShareStyle::pendingPageFont());
    label->setTextColor(ShareStyle::pendingPageText());
    label->setText(m_name);
    label->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    v->addSubview(label);
}
