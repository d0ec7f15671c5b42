#include "Dynamic/DynamicScreenshots.h"

#include "Dynamic/DynamicTextViewController.h"
#include "Share/PlayersScreenshots.h"
#include "uikit/UIKit.h"

#include <QTemporaryDir>

int OLRenderDynamicScreenshots(UIWindow& window, const std::function<bool(UIView*, const QString& name)>& save)
{
    QTemporaryDir folder;
    int count = 0;

    // New mode: the recorded clip (our garden drawing as its pictures) halfway up, send disabled meanwhile.
    {
        const QString clip = OLScreenshotMovie(folder.path(), QStringLiteral("garden.mp4"), QStringLiteral("chat_photo_garden"));
        if (!clip.isEmpty()) {
            auto* screen = new DynamicTextViewController;
            screen->setVideoFileName(clip);
            OLShowPushedOver(window, QStringLiteral("家庭动态"), screen);
            screen->textView->setText(QStringLiteral("院子里的花都开了"));
            screen->textViewTextDidChanged();
            screen->lbPercent->setText(DynamicTextViewController::percentText(0.46));
            screen->btnSend->setEnabled(false);
            screen->btnQQuan->setSelected(true);
            OLSettleScreenshot(window);
            count += save(&window, QStringLiteral("Dynamic_DynamicTextView_new"));
        }
    }

    // Forward mode: the fixture's video share, its words and cover.
    const QList<OLSharePtr> videos = OLFixtureFamilyShares(3, folder.path());
    if (!videos.isEmpty()) {
        auto* screen = new DynamicTextViewController;
        screen->setShare(videos.first());
        OLShowPushedOver(window, QStringLiteral("家庭动态"), screen);
        count += save(&window, QStringLiteral("Dynamic_DynamicTextView_forward"));
    }

    window.setRootViewController(nullptr);
    return count;
}
