#include "ContestPublisher.h"

#include "Base/OLFactory.h"
#include "Common/UIViewController+ShareText.h"
#include "Manager/OLShareManager.h"
#include "OrvaleFaceAppDelegate.h"
#include "uikit/UIKit.h"

namespace {
const QString kLoginTitle = QStringLiteral("登录后就可以上传图片到你的宝宝秀啦~");
const QString kLoginIcon = QStringLiteral("login_icon_share");
} // namespace

ContestPublisher::ContestPublisher(UIViewController* screen) : QObject(screen), m_screen(screen) {}

void ContestPublisher::showOwnEntries()
{
    OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared();
    if (!app || !m_screen)
        return;
    QPointer<UIViewController> screen = m_screen;
    app->tryLogin(screen, kLoginTitle, kLoginIcon, [screen] {
        if (!screen || !screen->navigationController())
            return;
        UIViewController* mine = UIStoryboard::storyboardWithName(QStringLiteral("ChildrenPresentation"))
                                     ->instantiateViewControllerWithIdentifier(QStringLiteral("MyBabyVC"));
        if (mine)
            screen->navigationController()->pushViewController(mine, true);
    });
}

void ContestPublisher::startPublish()
{
    OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared();
    if (!app || !m_screen)
        return;
    auto param = std::make_shared<ShareTextViewParam>();
    param->selectImageMaxCount = 1;
    QPointer<UIViewController> screen = m_screen;
    QPointer<ContestPublisher> self(this);
    app->tryLogin(screen, kLoginTitle, kLoginIcon, [screen, self, param] {
        if (!screen || !self)
            return;
        param->placeHolder = QStringLiteral("我的萌宝宣言");
        param->selectImageMaxCount = 1;
        param->bShowAddVideo = false;
        param->delegate = self.data();
        ShareText::openComposer(screen, param);
    });
}

void ContestPublisher::publish(int kind, const ShareTextDataObject* data)
{
    OLShareManager* shares = OLFactory::GetInstance()->shareManager();
    if (!data || kind != 2 || data->pictures.isEmpty() || !shares)
        return;
    OLError error;
    const bool started = shares->asyncAddSharePictures(4, data->msgContent, {data->pictures.first()}, int(data->pictureSize.width()),
                                                       int(data->pictureSize.height()), true, false,
                                                       OLAsyncCallback(this, &ContestPublisher::cbAsyncAddSharePicture), &error);
    if (!started)
        handleAsyncError(error);
}

void ContestPublisher::cbAsyncAddSharePicture(const OLAsyncResult& result)
{
    if (!m_screen)
        return;
    if (!result.successed())
        return handleAsyncError(result.error());
    const auto adding = result.result().value<OLAddingShareResultPtr>();
    if (!adding || adding->state != 2)
        return;
    makeToast(m_screen->view(), QStringLiteral("发布成功！照片审核通过后就可以在排行榜中看到啦～"), 1.5, QStringLiteral("center"));
    if (UINavigationController* nav = m_screen->navigationController())
        if (UIViewController* mine = UIStoryboard::storyboardWithName(QStringLiteral("ChildrenPresentation"))
                                         ->instantiateViewControllerWithIdentifier(QStringLiteral("MyBabyVC")))
            nav->pushViewController(mine, true);
}

void ContestPublisher::handleAsyncError(const OLError& error)
{
    OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared();
    if (!error.isNull() && app && m_screen)
        app->showAlert(m_screen, error.getDescription());
}
