/*
 * Carries a photo post from the composer into the contest and decides whether the outcome may
 * still touch the screen that asked for it. openComposer names who receives the post, and that
 * receiver passes it to upload. The answer comes back in a callback gated by isShown, so a screen
 * that is gone or off its window gets neither the success step nor the error alert. Nothing is
 * kept between calls except what that callback captures.
 */
#include "ContestPublish.h"

#include "Base/OLAsyncCallback.h"
#include "Base/OLFactory.h"
#include "Common/UIViewController+ShareText.h"
#include "Manager/OLShareManager.h"
#include "MyBabyStyle.h"
#include "OrvaleFaceAppDelegate.h"
#include "Share/ShareTextViewController.h"
#include "uikit/UIToastView.h"

#include <QPointer>

namespace ContestPublish {

namespace {
void showError(UIViewController* screen, const OLError& error)
{
    if (error.isNull())
        return;
    if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared())
        app->showAlert(screen, error.getDescription());
}
} // namespace

QString publishedText() { return QStringLiteral("发布成功！照片审核通过后就可以在排行榜中看到啦～"); }

ShareTextViewController* openComposer(UIViewController* screen, const QString& hint, QObject* receiver)
{
    if (!screen)
        return nullptr;
    // One block is shared by OLSetShareTextParam and the composer, so both work from the same
    // values.
    auto param = std::make_shared<ShareTextViewParam>();
    param->placeHolder = hint;
    param->selectImageMaxCount = 1;
    param->bShowAddVideo = false;
    param->delegate = receiver ? receiver : screen;
    OLSetShareTextParam(screen, param);
    return ShareText::openComposer(screen, param);
}

bool isShown(UIViewController* screen)
{
    if (!screen)
        return false;
    // A screen under others of its stack is still shown; a stack taken off the window, or a screen popped from
    // it, is not.
    if (UINavigationController* nav = screen->navigationController()) {
        bool onStack = false;
        // Climbs through the parents because a screen embedded in a container is not itself in
        // viewControllers(), while its container is.
        for (UIViewController* vc = screen; vc && !onStack; vc = vc->parentViewController())
            onStack = nav->viewControllers().contains(vc);
        // isViewLoaded() is asked before view(), since in UIKit asking for a view that is not
        // loaded would load it.
        return onStack && nav->isViewLoaded() && nav->view()->window();
    }
    return screen->isViewLoaded() && screen->view()->window();
}

void showOwnEntries(UIViewController* screen)
{
    // isShown also accepts a visible screen without a navigation controller, but the push needs
    // one, hence the second test.
    if (!isShown(screen) || !screen->navigationController())
        return;
    if (UIViewController* mine = UIStoryboard::storyboardWithName(QStringLiteral("ChildrenPresentation"))
                                     ->instantiateViewControllerWithIdentifier(QStringLiteral("MyBabyVC")))
        screen->navigationController()->pushViewController(mine, true);
}

void showPublished(UIViewController* screen)
{
    if (screen && screen->isViewLoaded())
        makeToast(screen->view(), publishedText(), MyBabyStyle::kPublishedToastSeconds, QStringLiteral("center"));
}

bool upload(UIViewController* screen, int role, int kind, const ShareTextDataObject* data, std::function<void()> finished)
{
    if (!screen || kind != 2 || !data || data->pictures.isEmpty())
        return false;
    OLShareManager* shares = OLFactory::GetInstance()->shareManager();
    if (!shares)
        return false;
    QPointer<UIViewController> guard(screen);
    // Held by pointer so that copies of the callback share one flag, and so that the lambda, whose
    // own captures are const, can still set it.
    auto done = std::make_shared<bool>(false);
    const OLAsyncCallback callback([guard, done, finished = std::move(finished)](const OLAsyncResult& r) {
        // A screen gone or taken off its stack meanwhile hears nothing: nothing is pushed onto a dismissed stack.
        if (!guard || !isShown(guard))
            return;
        if (!r.successed()) {
            showError(guard, r.error());
            return;
        }
        const auto adding = r.result().value<OLAddingShareResultPtr>();
        // An answer in a state other than 2 leaves the flag alone, so a later one can still finish
        // the upload. With states 1, 2, 2 the first is passed over, the second runs finished and
        // the third is ignored.
        if (!adding || adding->state != 2 || *done)
            return;
        *done = true;
        if (finished)
            finished();
    });
    OLError error;
    // The size is cut to whole pixels: a width of 640.7 is sent as 640.
    if (!shares->asyncAddSharePictures(role, data->msgContent, {data->pictures.first()}, int(data->pictureSize.width()),
                                       int(data->pictureSize.height()), true, false, callback, &error)) {
        showError(screen, error);
        return false;
    }
    return true;
}

} // namespace ContestPublish
