#include "Dynamic/DynamicScreenshots.h"

#include "Dynamic/DynamicTextViewController.h"
#include "Dynamic/DynamicViewController.h"
#include "Dynamic/ui/WeiboCell.h"
#include "Dynamic/ui/WeiboCommentContentView.h"
#include "Share/PlayersScreenshots.h"
#include "uikit/UIKit.h"

#include <QTemporaryDir>

namespace {

// Eight comments of the demo family under the fixture's video post: more than the six a collapsed post shows.
void addFamilyComments(const OLSharePtr& share)
{
    const QList<QPair<QString, QString>> lines = {
        {QStringLiteral("王芳"), QStringLiteral("走得真稳！")}, {QStringLiteral("李娜"), QStringLiteral("小腿真有劲")},
        {QStringLiteral("张建国"), QStringLiteral("周末带来给爷爷看看")}, {QStringLiteral("王芳"), QStringLiteral("鞋子是新买的吗")},
        {QStringLiteral("张志明"), QStringLiteral("是的，学步鞋")}, {QStringLiteral("李娜"), QStringLiteral("下次拍长一点")},
        {QStringLiteral("张建国"), QStringLiteral("好好好")}, {QStringLiteral("王芳"), QStringLiteral("宝宝加油")}};
    QList<OLCommentPtr> comments;
    int id = 9500;
    for (const auto& [name, text] : lines) {
        auto c = std::make_shared<OLComment>();
        c->setCommentId(QString::number(++id));
        c->setName(name);
        c->setContent(text);
        comments << c;
    }
    share->setCommentList(comments);
    auto praise = std::make_shared<OLPraise>();
    praise->setTotal(5);
    share->setPraise(praise);
}

// The timeline over the fixture's posts, the video post on top.
DynamicViewController* showTimeline(UIWindow& window, const QString& folder)
{
    QList<OLSharePtr> shares = OLFixtureFamilyShares(3, folder);
    if (shares.isEmpty())
        return nullptr;
    addFamilyComments(shares.first());
    shares << OLFixtureFamilyShares(1, folder) << OLFixtureFamilyShares(2, folder);
    auto* page = new DynamicViewController;
    OLShowPushedOver(window, QStringLiteral("我的"), page);
    page->loadCommonShareDataFrom(shares);
    page->weiboView->LoadData();
    OLSettleScreenshot(window);
    return page;
}

WeiboCell* firstCell(DynamicViewController* page)
{
    return qobject_cast<WeiboCell*>(page->weiboView->cellForRowAtIndexPath(NSIndexPath(0, 0)));
}

// The first post's comment block in its cell.
WeiboCommentContentView* firstComments(DynamicViewController* page)
{
    WeiboCell* cell = firstCell(page);
    return cell && !cell->contentViews.isEmpty() ? qobject_cast<WeiboCommentContentView*>(cell->contentViews.last()) : nullptr;
}

// The video post's preview as the service would serve it: the fixture's drawing (the cells load web addresses only).
void showPreview(UIWindow& window, DynamicViewController* page)
{
    if (WeiboCell* cell = firstCell(page))
        for (WeiboContentView* v : cell->contentViews)
            if (auto* video = qobject_cast<WeiboVideoContentView*>(v))
                video->imgPreview->setImage(UIImage::imageNamed(QStringLiteral("chat_photo_kite")));
    OLSettleScreenshot(window);
}

} // namespace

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

    // The timeline: the video post with its comments collapsed (six and "展开"), then expanded, then the comment bar
    // up on the keyboard to answer one of them.
    const bool animations = UIView::animationsCompleteImmediately();
    UIView::setAnimationsCompleteImmediately(true);
    if (DynamicViewController* page = showTimeline(window, folder.path())) {
        showPreview(window, page);
        count += save(&window, QStringLiteral("Dynamic_DynamicViewController_video"));
        if (WeiboCommentContentView* comments = firstComments(page)) {
            comments->btnCommentExpandClicked();
            showPreview(window, page);
            count += save(&window, QStringLiteral("Dynamic_DynamicViewController_expanded"));
        }
        DynamicInputViewController* bar = page->inputViewController();
        const DynamicDataPtr post = page->datas().isEmpty() ? nullptr : page->datas().first();
        if (bar && post) {
            bar->showInputViewWithContent(QStringLiteral("回复王芳："),
                                          {ContentData::item(WeiboName::kObjectId, post->getData()->objectId())});
            if (bar->status() == DynamicInputViewController::kHidden) {
                // A window that is not the active one brings no keyboard: its notice as the layer gives it.
                const CGFloat h = UIApplication::keyboardHeight();
                const CGRect up(0, window.bounds().height() - h, window.bounds().width(), h);
                NSNotificationCenter::defaultCenter()->postNotificationName(UIKeyboardWillShowNotification, {},
                                                                            {{UIKeyboardFrameEndUserInfoKey, up}});
            }
            showPreview(window, page);
            count += save(&window, QStringLiteral("Dynamic_DynamicViewController_input"));
        }
    }
    UIView::setAnimationsCompleteImmediately(animations);

    window.setRootViewController(nullptr);
    return count;
}
