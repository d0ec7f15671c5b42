/*
 * Builds its views once in the constructor and refills them from m_share in showUI, with frames
 * and texts worked out by OLShareForward and OLShareNewUI. A tap on the box goes through
 * forwardTapped, which chooses by the share's type between a fetch through the anonymous share
 * manager and opening the hot-mom page at once. The manager sits in one process-wide slot, so a
 * manager set there serves every cell.
 */
#include "Share/ForwardShareCell.h"

#include "Base/OLAsyncCallback.h"
#include "Base/OLFactory.h"
#include "Common/UIImageView+Indicator.h"
#include "Manager/OLAnonyShareManger.h"
#include "OrvaleFaceAppDelegate.h"
#include "Share/OLShare+NewUI.h"
#include "Share/ShareStyle.h"
#include "Share/ui/ShareRowViews.h"

namespace {
constexpr int kCategoryAnonymous = 7;
constexpr int kRoleHotMom = 20;

// Answers a reference to the static pointer, so that the setter and the reader work on the same
// slot.
OLAnonyShareManger*& managerSlot()
{
    static OLAnonyShareManger* manager = nullptr;
    return manager;
}

// A manager set by hand wins over the registry's. The answer is null when there is no registry,
// which showAnonyForward checks.
OLAnonyShareManger* anonyShares()
{
    if (managerSlot())
        return managerSlot();
    OLFactory* f = OLFactory::GetInstance();
    return f ? f->anonyShareManger() : nullptr;
}
} // namespace

// Null goes back to the registry's manager. The slot is a plain pointer that deletes nothing, so a
// manager set here has to live until it is replaced.
void ForwardShareCell::setAnonyShareManager(OLAnonyShareManger* manager) { managerSlot() = manager; }

ForwardShareCell::ForwardShareCell(const QString& reuseIdentifier) : NewShareCell(reuseIdentifier)
{
    // Runs before this class adds its own views, so it hides only what the base constructor put
    // there; a view added above this loop would be hidden too. The two spared views belong to the
    // rows showUI still draws through showSeprator and showExtent.
    for (UIView* v : contentView()->subviews())
        if (v != viewSeprator && v != viewExtend)
            v->setHidden(true);
    lblForwardComment = ShareRowViews::richText(this, [this](const QString& href) { openLink(href); });
    viewForwardBackground = new UIView;
    viewForwardBackground->setBackgroundColor(ShareStyle::forwardBox());
    viewForwardBackground->addGestureRecognizer(new UITapGestureRecognizer(this, [this](UIGestureRecognizer*) { forwardTapped(); }));
    imgForwardPic = new UIImageView;
    imgForwardPic->setContentMode(UIViewContentModeScaleAspectFill);
    imgForwardPic->setClipsToBounds(true);
    // Picture and text take no touches, so that a tap on either reaches the box's recognizer.
    imgForwardPic->setUserInteractionEnabled(false);
    lblForwardContent = new DTAttributedLabel;
    lblForwardContent->setLayoutFrameHeightIsConstrainedByBounds(true);
    lblForwardContent->setUserInteractionEnabled(false);
    viewForwardBackground->addSubview(imgForwardPic);
    viewForwardBackground->addSubview(lblForwardContent);
    contentView()->addSubview(lblForwardComment);
    contentView()->addSubview(viewForwardBackground);
}

void ForwardShareCell::showUI()
{
    showSeprator();
    showCommentContent();
    showForwardContent();
    showExtent();
}

void ForwardShareCell::showCommentContent()
{
    lblForwardComment->setFrame(OLShareForward::NewShareForwardCommentRect(*m_share));
    lblForwardComment->setEdgeInsets(UIEdgeInsetsMake(ShareStyle::kRichTextTopInset, 0, 0, 0));
    lblForwardComment->setAttributedString(OLShareNewUI::NewContentAttributedString(*m_share));
}

void ForwardShareCell::showForwardContent()
{
    const CGRect box = OLShareForward::NewShareForwardContentRect(*m_share);
    viewForwardBackground->setFrame(box);
    imgForwardPic->setFrame(CGRectMake(10, 10, 60, 60));
    const CGFloat pictureWidth = imgForwardPic->frame().width();
    // The text starts 5 right of the picture and keeps 10 free at the right edge: in a box 300
    // wide it starts at 75, is 215 wide and ends at 290.
    lblForwardContent->setFrame(CGRectMake(pictureWidth + 15, 10, box.width() - pictureWidth - 25, box.height() - 20));
    const UIImage placeholder = UIImage::imageNamed(QStringLiteral("ShareLink_text"));
    const OLSharePtr& inner = m_share->forwardShare();
    if (inner && !inner->pictures().isEmpty())
        setImageWithURL(imgForwardPic, QUrl(inner->pictures().first()), placeholder, UIActivityIndicatorViewStyleGray);
    else
        imgForwardPic->setImage(placeholder);
    lblForwardContent->setEdgeInsets(UIEdgeInsetsZero);
    lblForwardContent->setAttributedString(OLShareForward::forwardContentAttributeString(*m_share));
}

void ForwardShareCell::forwardTapped()
{
    if (!m_share)
        return;
    if (m_share->type() == 40)
        showAnonyForward();
    else if (m_share->type() == 41)
        showHotmomForward();
}

void ForwardShareCell::showAnonyForward()
{
    OrvaleUIDelegate* nav = OrvaleFaceAppDelegate::shared();
    OLAnonyShareManger* shares = anonyShares();
    const OLSharePtr inner = m_share->forwardShare();
    if (!nav || !shares || !inner)
        return;
    // The answer may come after the screen has gone or the cell shows another share, so the
    // callback holds a guarded pointer to the screen and nothing of the cell.
    QPointer<UIViewController> screen(owningScreen());
    nav->showWaiting(screen, QString());
    shares->asyncGetShareInfo(inner->shareId(), kCategoryAnonymous, true, OLAsyncCallback([screen](const OLAsyncResult& r) {
        OrvaleUIDelegate* nav = OrvaleFaceAppDelegate::shared();
        if (!nav)
            return;
        nav->hideWaiting(screen);
        // A failed request and a successful one without a share both end as null, and so in the
        // same alert.
        const OLSharePtr found = r.successed() ? r.result().value<OLSharePtr>() : nullptr;
        if (found)
            nav->showShareInfo(screen, found);
        else
            nav->showAlert(screen, QStringLiteral("此动态可能已经被移除!"));
    }));
}

void ForwardShareCell::showHotmomForward()
{
    OrvaleUIDelegate* nav = OrvaleFaceAppDelegate::shared();
    const OLSharePtr inner = m_share->forwardShare();
    if (!nav || !inner)
        return;
    // Set on the forwarded share itself, not on a copy, so other holders of this share see the
    // role as well. It comes before the page is opened with it.
    inner->setRole(kRoleHotMom);
    nav->showHotMomPage(owningScreen(), inner);
}
