/*
 * Puts banners and one unread comment into the registry's managers, builds a role 0 header on an
 * empty screen and saves the window once the banner row has opened. The data has to be in place
 * before the header is made, because createAdView reads both managers at once.
 */
#include "Share/HeadADScreenshots.h"

#include "Base/OLFactory.h"
#include "Base/OLList.h"
#include "Helper/OLPersistentHelper.h"
#include "Manager/OLShareManager.h"
#include "Manager/OLWidgetManager.h"
#include "PictureCacheScreenshots.h"
#include "ServiceScreenshots.h"
#include "Share/HeadADView.h"


int OLRenderHeadADScreenshots(UIWindow& window, const std::function<bool(UIView*, const QString& name)>& save)
{
    OLFactory* f = OLFactory::GetInstance();
    OLWidgetManager* widgets = f->widgetManager();
    OLShareManager* shares = f->shareManager();
    if (!widgets || !shares)
        return 0;
    // Three banners of the family feed, our drawings as the service's pictures; one unread new comment.
    QList<OLHeadADPtr> banners;
    const QStringList drawings = {QStringLiteral("chat_photo_garden"), QStringLiteral("chat_photo_kite"), QStringLiteral("chat_photo_garden")};
    for (int i = 0; i < drawings.size(); ++i) {
        auto ad = std::make_shared<OLHeadAD>();
        ad->setPic(OLServedScreenshotPicture(drawings.at(i), CGSize(640, 230)));
        ad->setRole(0);
        ad->setAction(QStringLiteral(R"({"action":"showFamilySharePage:"})"));
        banners << ad;
    }
    // If writing or loading fails, the run ends with 0 before the comments or the window have been
    // touched.
    if (!OLSaveRecordListFile(banners, OLPersistentHelper::headADListPath()) || !widgets->loadHeadAD())
        return 0;
    auto entry = std::make_shared<OLRealTimeComment>();
    entry->commentId = QStringLiteral("9100001");
    entry->shareCategory = 2;
    entry->commentContent = QStringLiteral("照片拍得真好");
    entry->commentUserName = QStringLiteral("李娜");
    shares->addRealTimeComment(entry);

    auto* screen = new UIViewController;
    screen->setTitle(QStringLiteral("家庭圈"));
    window.setRootViewController(new UINavigationController(screen));
    window.makeKeyAndVisible();
    window.layoutTreeIfNeeded();
    // The width is read after the layout above, when the screen's view has its size on the window.
    HeadADView* header = HeadADView::createAdView(0, int(screen->view()->bounds().width()));
    screen->view()->addSubview(header);
    // The row's height stays 0 until the first picture's load completes. The result of the wait is
    // not looked at, so the window is saved even when the time runs out.
    OLScreenshotSpinUntil([header] { return header->rowHeight(QStringLiteral("headpic")) > 0; }, 5000);
    window.layoutTreeIfNeeded();
    const int count = save(&window, QStringLiteral("Share_HeadAD")) ? 1 : 0;
    window.setRootViewController(nullptr);
    // Otherwise a role 0 header made later would still count the fixture comment as unread.
    shares->clearRealTimeComments();
    return count;
}
