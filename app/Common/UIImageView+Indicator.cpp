/*
 * Loads web pictures into image views while keeping one indicator per view and painting a gray
 * tile on failure. The setImageWithURL forms funnel into loadWithIndicator, which adds the
 * indicator, starts the load and, on completion, runs the caller's block, sets the tile if needed
 * and removes the indicator. The indicator is reached through a holder object that is a child of
 * the view, so no state is needed in the view class. Adding and starting are queued, and both
 * steps look the indicator up again when they run, so a removal in between cancels them.
 */
#include "UIImageView+Indicator.h"

#include "Helper/OLPersistentHelper.h"

#include <QPainter>
#include <QTimer>

namespace {

// Holds a view's indicator: owns it while it is not a subview (the queued step has not added it yet).
class IndicatorHolder : public QObject {
public:
    // The class has no Q_OBJECT, so findChild cannot tell it from another QObject child by type.
    // The name alone identifies it, and no other direct child of the view may carry it.
    explicit IndicatorHolder(QObject* view) : QObject(view) { setObjectName(QStringLiteral("ol.activityIndicator")); }
    ~IndicatorHolder() override { release(); }
    void release()
    {
        // An indicator with a parent is deleted by that parent; only one without a parent belongs
        // to the holder.
        if (indicator && !indicator->parent())
            delete indicator.data();
        indicator = nullptr;
    }
    // Turns null by itself when the indicator is destroyed first, for instance along with the
    // view's other children, so release cannot delete it twice.
    QPointer<UIActivityIndicatorView> indicator;
};

IndicatorHolder* holderOf(const UIImageView* view, bool create)
{
    // Only direct children are searched, otherwise the holder of an image view nested inside this
    // one could be returned.
    auto* h = view->findChild<IndicatorHolder*>(QStringLiteral("ol.activityIndicator"), Qt::FindDirectChildrenOnly);
    if (!h && create)
        h = new IndicatorHolder(const_cast<UIImageView*>(view));
    return h;
}

// Runs FN on the main queue unless VIEW has gone by then.
void onMainQueue(UIImageView* view, std::function<void(UIImageView*)> fn)
{
    QPointer<UIImageView> weak(view);
    // A delay of zero runs FN from the event loop, after the current call has returned. With the
    // view as context, Qt also drops the call when the view is destroyed.
    QTimer::singleShot(0, view, [weak, fn = std::move(fn)] {
        if (weak)
            fn(weak);
    });
}

} // namespace

// The shorter side of the view sets the scale and the picture keeps its proportions. A 40 by 40
// picture in a 100 by 60 view becomes 50 by 50 at (25, 5); in a 60 by 100 view it lands at (5,
// 25).
CGRect failedImageRect(const CGSize& view, const CGSize& picture)
{
    const CGFloat w = view.width(), h = view.height();
    const CGFloat pw = picture.width(), ph = picture.height();
    // Written as a negated test so that a NaN side is refused along with zero and negative ones;
    // it also protects the divisions below.
    if (!(w > 0 && h > 0 && pw > 0 && ph > 0))
        return CGRectZero;
    CGFloat dw, dh;
    if (w > h) {
        dh = h - 10;
        dw = dh * pw / ph;
    } else {
        dw = w - 10;
        dh = dw * ph / pw;
    }
    // A deciding side of 10 points or less has nothing left after the margins.
    if (!(dw > 0 && dh > 0))
        return CGRectZero;
    return CGRect((w - dw) / 2, (h - dh) / 2, dw, dh);
}

UIImage createFailedImage(const CGSize& view, const UIImage& failed)
{
    // Returns before a context is begun, so each begin below keeps its matching end.
    if (!(view.width() > 0 && view.height() > 0))
        return {};
    // The context can be opaque because the gray fill covers the whole tile.
    UIGraphicsBeginImageContextWithOptions(view, true, 0);
    QPainter* p = UIGraphicsGetCurrentContext();
    p->fillRect(QRectF(QPointF(0, 0), view), UIColor::lightGrayColor());
    const CGRect r = failedImageRect(view, failed.size());
    if (!r.isEmpty())
        failed.drawInRect(p, r);
    // The picture has to be taken while the context is still current.
    UIImage out = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return out;
}

UIImage createFailedImage(const UIImageView* view, const UIImage& failed)
{
    return view ? createFailedImage(view->bounds().size(), failed) : UIImage();
}

UIImage sharedFailedImage()
{
    static const UIImage failed = UIImage::imageNamed(QStringLiteral("failedImage"));
    return failed;
}

void OLInstallWebImageCache()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    // The folder is given as a function, not as a fixed path, so the user is looked up each time
    // it is called and a change of login is followed. An empty string stands for no user.
    UIWebImageManager::sharedManager()->setDiskFolderSource([] {
        const QString user = OLPersistentHelper::userPath();
        return user.isEmpty() ? QString() : user + QStringLiteral("/WebImages");
    });
    // The hook is set for the class, not for one view, so it also gets views without an indicator;
    // updateActivityIndicatorFrame returns early for those.
    UIImageView::setLayoutExtension([](UIImageView* v) { updateActivityIndicatorFrame(v); });
}

// --- indicator

UIActivityIndicatorView* activityIndicator(const UIImageView* view)
{
    IndicatorHolder* h = view ? holderOf(view, false) : nullptr;
    return h ? h->indicator.data() : nullptr;
}

void setActivityIndicator(UIImageView* view, UIActivityIndicatorView* indicator)
{
    if (!view)
        return;
    IndicatorHolder* h = holderOf(view, true);
    // Without this return, release could delete the very indicator that is about to be stored.
    if (h->indicator == indicator)
        return;
    h->release();
    h->indicator = indicator;
}

void updateActivityIndicatorFrame(UIImageView* view)
{
    UIActivityIndicatorView* ind = activityIndicator(view);
    if (!ind)
        return;
    const CGSize s = ind->bounds().size();
    // Only the size of the frame counts, since the indicator is placed in the view's own
    // coordinates: a 20 by 20 indicator in a 100 by 60 view goes to (40, 20).
    const CGRect f = view->frame();
    ind->setFrame(CGRect((f.width() - s.width()) / 2, (f.height() - s.height()) / 2, s.width(), s.height()));
}

void addActivityIndicatorWithStyle(UIImageView* view, UIActivityIndicatorViewStyle style)
{
    if (!view)
        return;
    OLInstallWebImageCache();
    if (!activityIndicator(view)) {
        auto* ind = new UIActivityIndicatorView(style);
        // Centring is left to updateActivityIndicatorFrame, so automatic resizing is switched off.
        ind->setAutoresizingMask(UIViewAutoresizingNone);
        setActivityIndicator(view, ind);
        updateActivityIndicatorFrame(view);
        // Added on the main queue, reading the indicator of that moment: one removed meanwhile is not added.
        onMainQueue(view, [](UIImageView* v) {
            if (UIActivityIndicatorView* current = activityIndicator(v))
                v->addSubview(current);
        });
    }
    // Stands outside the test above, so an indicator that is already there is started again too.
    onMainQueue(view, [](UIImageView* v) {
        if (UIActivityIndicatorView* current = activityIndicator(v))
            current->startAnimating();
    });
}

void removeActivityIndicator(UIImageView* view)
{
    IndicatorHolder* h = view ? holderOf(view, false) : nullptr;
    if (!h || !h->indicator)
        return;
    UIActivityIndicatorView* ind = h->indicator;
    // Cleared first, so that queued steps still waiting find no indicator and do nothing.
    h->indicator = nullptr;
    ind->removeFromSuperview();
    ind->setParent(nullptr);
    // Deletion waits for the event loop, so code still running on the indicator can finish; being
    // detached from its parent, it is not deleted with the view meanwhile.
    ind->deleteLater();
}

// --- loading forms

void setImageWithURL(UIImageView* view, const QUrl& url, UIActivityIndicatorViewStyle style)
{
    setImageWithURL(view, url, UIImage(), UIWebImageRetryFailed, nullptr, nullptr, style);
}

void setImageWithURL(UIImageView* view, const QUrl& url, const UIImage& placeholder, UIActivityIndicatorViewStyle style)
{
    setImageWithURL(view, url, placeholder, UIWebImageRetryFailed, nullptr, nullptr, style);
}

void setImageWithURL(UIImageView* view, const QUrl& url, const UIImage& placeholder, unsigned options,
                     UIActivityIndicatorViewStyle style)
{
    setImageWithURL(view, url, placeholder, options, nullptr, nullptr, style);
}

void setImageWithURL(UIImageView* view, const QUrl& url, UIWebImageCompleted completed, UIActivityIndicatorViewStyle style)
{
    setImageWithURL(view, url, UIImage(), UIWebImageRetryFailed, nullptr, std::move(completed), style);
}

void setImageWithURL(UIImageView* view, const QUrl& url, const UIImage& placeholder, UIWebImageCompleted completed,
                     UIActivityIndicatorViewStyle style)
{
    setImageWithURL(view, url, placeholder, UIWebImageRetryFailed, nullptr, std::move(completed), style);
}

void setImageWithURL(UIImageView* view, const QUrl& url, const UIImage& placeholder, unsigned options,
                     UIWebImageCompleted completed, UIActivityIndicatorViewStyle style)
{
    setImageWithURL(view, url, placeholder, options, nullptr, std::move(completed), style);
}

void setImageWithURL(UIImageView* view, const QUrl& url, const UIImage& placeholder, unsigned options,
                     UIWebImageProgress progress, UIWebImageCompleted completed, UIActivityIndicatorViewStyle style)
{
    // The shorter forms end here with their defaults filled in, and this one adds the shared
    // failed picture.
    setImageWithURL(view, url, placeholder, options, std::move(progress), std::move(completed), style, sharedFailedImage());
}

namespace {
void loadWithIndicator(UIImageView* view, const QUrl& url, const UIImage& placeholder, unsigned options,
                       UIWebImageProgress progress, UIWebImageCompleted completed, UIActivityIndicatorViewStyle style,
                       bool withFailedTile, const UIImage& failedImage)
{
    if (!view)
        return;
    // A picture held in memory shows inside the call: no indicator to add and take away again.
    if (UIWebImageManager::sharedManager()->imageFromMemoryCacheForKey(url.toString()).isNull())
        addActivityIndicatorWithStyle(view, style);
    // The load may outlive the view, so the completion block holds only a weak pointer to it.
    QPointer<UIImageView> weak(view);
    loadImageWithURL(view, url, placeholder, options, std::move(progress),
                     [weak, completed = std::move(completed), withFailedTile, failedImage](const UIImage& image, const QString& error,
                                                                                        UIImageCacheType type) {
                         if (completed)
                             completed(image, error, type);
                         // Checked after the caller's block, which may itself have destroyed the
                         // view; that block runs even when the view is already gone.
                         if (!weak)
                             return;
                         // Set after the caller's block, so on failure the tile replaces whatever
                         // picture that block gave the view.
                         if (image.isNull() && withFailedTile)
                             weak->setImage(createFailedImage(weak.data(), failedImage));
                         removeActivityIndicator(weak);
                     });
}
} // namespace

void setImageWithURL(UIImageView* view, const QUrl& url, const UIImage& placeholder, unsigned options,
                     UIWebImageProgress progress, UIWebImageCompleted completed, UIActivityIndicatorViewStyle style,
                     const UIImage& failedImage)
{
    // The shared failed picture may be missing from the resources: the tile is then plain gray.
    loadWithIndicator(view, url, placeholder, options, std::move(progress), std::move(completed), style, true, failedImage);
}

void setImageForShowWithURL(UIImageView* view, const QUrl& url, UIWebImageCompleted completed, UIActivityIndicatorViewStyle style)
{
    loadWithIndicator(view, url, UIImage(), UIWebImageRetryFailed, nullptr, std::move(completed), style, false, UIImage());
}
