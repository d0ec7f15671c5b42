/*
 * Stages the composer and its neighbours one after another in the given window and hands each
 * state to the save callback. Each scene installs its own root controller, lets layout and events
 * settle, drives the controller by calling its handlers directly, then saves. The scenes share one
 * temporary photo folder and the live account, whose alias is changed for the first scene and put
 * back after it. The animation setting is changed for the whole run and restored at the end.
 */
#include "Share/ComposerScreenshots.h"

#include "Base/OLFactory.h"
#include "Chat/ChatEmotionViewController.h"
#include "Common/UIViewController+ShareText.h"
#include "Manager/Model/OLAccount.h"
#include "Manager/Model/OLShare.h"
#include "Manager/OLAccountManager.h"
#include "OrvaleFaceAppDelegate.h"
#include "ServiceScreenshots.h"
#include "Share/ShareAliasPopViewController.h"
#include "Share/ShareButtonView.h"
#include "Share/ShareTextViewController.h"
#include "album/OLAlbumPicker.h"

#include <QCoreApplication>
#include <QDir>
#include <QPainter>
#include <QTemporaryDir>

namespace {

// Layout can queue events and events can ask for new layout, so the two alternate three times. It
// does not wait for timers; work that starts later needs a condition to spin on, as the emoticon
// panel does below.
void settle(UIWindow& window)
{
    for (int i = 0; i < 3; ++i) {
        window.layoutTreeIfNeeded();
        QCoreApplication::processEvents();
    }
}

// Our drawings as photo files of an album: the garden and the kite by turns.
QStringList photoFiles(const QString& folder, int n)
{
    QStringList out;
    for (int i = 0; i < n; ++i) {
        // Even numbers get the garden and odd ones the kite: 0 garden, 1 kite, 2 garden.
        const QString name = i % 2 ? QStringLiteral("chat_photo_kite") : QStringLiteral("chat_photo_garden");
        const UIImage drawing = UIImage::imageNamed(name);
        QImage image = drawing.pixmap().toImage();
        // Names start at photo0.png on every call, so a second call for the same folder writes
        // over the first files. The folder must exist already, because saving an image does not
        // create it.
        const QString path = QDir(folder).filePath(QStringLiteral("photo%1.png").arg(i));
        image.save(path);
        out.append(path);
    }
    return out;
}

// Opens the composer the way a page would, from a host inside a navigation controller. The host is
// settled on screen before the composer is opened from it. Each call replaces the window's root,
// so a scene must be saved before the next call.
ShareTextViewController* composer(UIWindow& window, const ShareTextViewParamPtr& param, const QStringList& paths = {})
{
    auto* host = new UIViewController;
    host->setTitle(QStringLiteral("实名圈"));
    auto* nav = new UINavigationController(host);
    window.setRootViewController(nav);
    window.makeKeyAndVisible();
    settle(window);
    ShareTextViewController* c = ShareText::openComposer(host, param, paths);
    settle(window);
    return c;
}

// Fills just the hint and the media type, 1 for the text scene and 2 for the picture scenes below;
// callers switch on the optional checks themselves.
ShareTextViewParamPtr record(const QString& hint, int mediaType)
{
    auto p = std::make_shared<ShareTextViewParam>();
    p->placeHolder = hint;
    p->mediaType = mediaType;
    return p;
}

} // namespace

int OLRenderComposerScreenshots(UIWindow& window, const std::function<bool(UIView*, const QString& name)>& save)
{
    // The folder and its photos are deleted when this function returns, so everything that shows
    // them has to be saved before then.
    QTemporaryDir album;
    int count = 0;
    const bool animations = UIView::animationsCompleteImmediately();
    // Pictures are taken right after a state change, so animations must end at once or a
    // half-finished one could be saved.
    UIView::setAnimationsCompleteImmediately(true);
    OLAccountManager* accounts = OLFactory::GetInstance()->accountManager();
    const OLAccountPtr account = accounts ? accounts->account() : nullptr;
    // Kept so that the account gets its own alias back after the text scene.
    const QString alias = account ? account->alias() : QString();

    // Text: the hint, the counter, the add buttons; the emoticon panel up with the alias bar (no alias yet).
    {
        ShareTextViewParamPtr p = record(QStringLiteral("匿名发个家庭琐事，大家一起来八卦一下～"), 1);
        p->bShowAlias = true;
        p->bShowShareToFamily = true;
        if (account)
            account->setAlias(QString());
        ShareTextViewController* c = composer(window, p);
        // The callback's bool adds 1 for a picture written and 0 for a failure, so a failed save
        // lowers the answer without stopping the run.
        count += save(&window, QStringLiteral("Share_ShareTextView_text"));
        c->setContents(QStringLiteral("#周末#带孩子去公园放风筝，草地上全是小朋友[:/wx]"));
        c->btnEmotionClicked();
        // The shared panel builds its tabs and keys a moment after its view loads.
        ChatEmotionViewController* keys = ChatEmotionViewController::ChatEmotionViewControllerInstance();
        // Waits for more than one emoticon tab, with a limit of 3000; the picture is taken even if
        // the limit is reached first.
        OLScreenshotSpinUntil([keys] { return keys->emotionViews().size() > 1; }, 3000);
        settle(window);
        count += save(&window, QStringLiteral("Share_ShareTextView_emotion"));
        // With an alias: the check titled with it and its edit button.
        if (account) {
            account->setAlias(QStringLiteral("小灰"));
            c->btnTextClicked();
            // The alias was changed after the composer had opened, so the parameters are applied
            // again, and once more after the edit button is selected.
            c->updateParams(p);
            c->btnEditAlias->setSelected(true);
            c->updateParams(p);
            settle(window);
            count += save(&window, QStringLiteral("Share_ShareTextView_alias"));
        }
        // The alias popup over the composer.
        if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared()) {
            app->showShareAliasPop(c, nullptr, nullptr);
            settle(window);
            // The popup is looked up among the app delegate's children, and those not on show are
            // passed over.
            for (ShareAliasPopViewController* pop : app->findChildren<ShareAliasPopViewController*>())
                if (pop->IsShow()) {
                    pop->textFieldAlias->setText(QStringLiteral("小灰"));
                    settle(window);
                    count += save(&window, QStringLiteral("Share_aliasPop"));
                    // Hidden again so that it does not lie over the scenes that follow.
                    pop->Hide();
                }
        }
    }
    if (account)
        account->setAlias(alias);

    // Pictures: nine (no add tile) and three (with it), the family feed's composer with "also anonymous".
    for (const int n : {9, 3}) {
        ShareTextViewParamPtr p = record(QStringLiteral("说点什么吧～"), 2);
        p->bShowShareToAnonym = true;
        ShareTextViewController* c = composer(window, p, photoFiles(album.path(), n));
        c->setContents(QStringLiteral("一家人去爬山，山顶的风好大"));
        c->btnShareToAnonymClicked();
        settle(window);
        // The count goes into the name, giving "pictures9" and "pictures3", so the second round
        // does not replace the first.
        count += save(&window, QStringLiteral("Share_ShareTextView_pictures%1").arg(n));
    }

    // A forward of a contest entry to the anonymous feed: its picture and words beside the thumbnail.
    {
        auto share = std::make_shared<OLShare>();
        share->setType(2);
        share->setRole(4);
        share->setPictures(photoFiles(album.path(), 1));
        auto* host = new UIViewController;
        window.setRootViewController(new UINavigationController(host));
        window.makeKeyAndVisible();
        settle(window);
        auto* c = qobject_cast<ShareTextViewController*>(
            UIStoryboard::storyboardWithName(QStringLiteral("Share"))->instantiateViewControllerWithIdentifier(QStringLiteral("ShareTextView")));
        // This composer is built from the storyboard by hand, so that the share and both titles
        // are in place before the push shows it.
        c->setShare(share);
        c->setNavTitle(QStringLiteral("分享到匿名圈"));
        c->setForwardTitle(QStringLiteral("我参加了辣妈秀赢大奖活动，快来帮我投票"));
        host->navigationController()->pushViewController(c, false);
        settle(window);
        count += save(&window, QStringLiteral("Share_ShareTextView_forward"));
    }

    // The new-share panel, folded and open, over a plain page.
    {
        auto* host = new UIViewController;
        host->setTitle(QStringLiteral("我的分享"));
        window.setRootViewController(new UINavigationController(host));
        window.makeKeyAndVisible();
        settle(window);
        host->view()->setBackgroundColor(UIColor::whiteColor());
        // Read after settling, when the page has its size. With bounds of 320 by 480 the panel
        // sits at (260, 410), 20 from the right edge and 30 from the bottom.
        const CGRect b = host->view()->bounds();
        auto* panel = new ShareButtonView(CGRectMake(b.width() - 60, b.height() - 70, 40, 40));
        host->view()->addSubview(panel);
        settle(window);
        count += save(&window, QStringLiteral("Share_ShareButton_folded"));
        panel->startNewShare();
        settle(window);
        count += save(&window, QStringLiteral("Share_ShareButton_open"));
        panel->cancelNewShare();
    }

    // The album picker over our photo folder, three chosen.
    {
        const QString top = QDir(album.path()).filePath(QStringLiteral("Pictures"));
        // Making the inner folder also makes "Pictures" above it, and both must exist before
        // photos are saved there. The separate folder keeps the photos of earlier scenes out of
        // the picker.
        QDir().mkpath(QDir(top).filePath(QStringLiteral("春游")));
        photoFiles(top, 6);
        photoFiles(QDir(top).filePath(QStringLiteral("春游")), 3);
        // Set before the picker is created, so that it finds our folder and not the user's own
        // pictures.
        OLAlbumSetRootForTesting(top);
        auto* host = new UIViewController;
        window.setRootViewController(host);
        window.makeKeyAndVisible();
        auto* picker = new OLAlbumPickerViewController(9, nullptr);
        picker->setTitle(QStringLiteral("相册"));
        host->presentViewController(new UINavigationController(picker), false);
        settle(window);
        // Leaving out photo 1 shows an unchosen tile between chosen ones.
        for (int i : {0, 2, 3})
            picker->togglePhoto(i);
        settle(window);
        count += save(&window, QStringLiteral("Album_picker"));
        OLAlbumSetRootForTesting(QString());
        host->dismissViewControllerAnimated(false);
    }
    // Takes the last scene off the window while its photo files still exist.
    window.setRootViewController(nullptr);
    UIView::setAnimationsCompleteImmediately(animations);
    return count;
}
