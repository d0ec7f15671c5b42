/*
 * Lays out one announcement row and answers its link button, keeping the base cell's viewExtend
 * strip with the comment and read buttons. The constructor builds the views once; each showUI
 * places and fills them from m_share, taking rectangles and strings from OLShareAnnouncement. A
 * tap runs btnGotoClicked, then the login pop-up when one is asked for, then doGoto. The show
 * methods read m_share unchecked, so a share must be set before they run.
 */
#include "Share/AnnouncementShareCell.h"

#include "Common/UIImageView+Indicator.h"
#include "OrvaleFaceAppDelegate.h"
#include "Share/OLFeedCommand.h"
#include "Share/OLShare+NewUI.h"
#include "Share/ShareStyle.h"
#include "Share/ui/ShareRowViews.h"

AnnouncementShareCell::AnnouncementShareCell(const QString& reuseIdentifier) : NewShareCell(reuseIdentifier)
{
    // The base cell's other views are hidden, not deleted. This runs before the new views are
    // added, so the loop cannot hide those.
    for (UIView* v : contentView()->subviews())
        if (v != viewSeprator && v != viewExtend)
            v->setHidden(true);
    viewBackground = new UIView;
    viewBackground->setBackgroundColor(ShareStyle::announcementBackground());
    lblTitle = ShareRowViews::richText(this, [this](const QString& href) { openLink(href); });
    lblAnnouncement = ShareRowViews::richText(this, [this](const QString& href) { openLink(href); });
    imgviewPicture = new UIImageView;
    imgviewPicture->setClipsToBounds(true);
    imgviewPicture->setContentMode(UIViewContentModeScaleAspectFill);
    btnGoto = new UIButton;
    btnGoto->titleLabel()->setFont(ShareStyle::shareFont());
    btnGoto->addTarget(this, [this](UIControl*) { btnGotoClicked(); }, UIControlEventTouchUpInside);
    // The background goes in first and the others follow, each right below viewExtend, so it ends
    // up behind them and the strip stays on top.
    contentView()->insertSubviewBelowSubview(viewBackground, viewExtend);
    for (UIView* v : QList<UIView*>{lblTitle, lblAnnouncement, imgviewPicture, btnGoto})
        contentView()->insertSubviewBelowSubview(v, viewExtend);
    btnComment->setTitleColor(ShareStyle::announcementText(), UIControlStateNormal);
    btnReadCount->setTitleColor(ShareStyle::announcementText(), UIControlStateNormal);
}

void AnnouncementShareCell::showSeprator() { viewSeprator->setFrame(OLShareAnnouncement::NewAnnouncementSeparateRect(*m_share)); }

void AnnouncementShareCell::showBackground()
{
    viewBackground->setFrame(OLShareAnnouncement::NewAnnouncementBackgroundRect(*m_share));
    // The flag is read here, so a change to it shows from the next showUI or showBackground on.
    if (m_showShareBackground)
        contentView()->setBackgroundColor(ShareStyle::announcementRowBackground());
}

void AnnouncementShareCell::showUI()
{
    const OLShare& s = *m_share;
    showSeprator();
    showBackground();
    lblTitle->setFrame(OLShareAnnouncement::NewAnnouncementTitleRect(s));
    lblTitle->setEdgeInsets(UIEdgeInsetsZero);
    lblTitle->setAttributedString(OLShareAnnouncement::NewAnnouncementTitleAttributedString(s));
    const CGRect text = OLShareAnnouncement::NewAnnouncementContentRect(s);
    lblAnnouncement->setFrame(text);
    // The text's own top inset, then the rest of its rectangle split above and below.
    const CGFloat spare = text.height() - OLShareAnnouncement::NewAnnouncementContentMsgHeight(s);
    // With a rectangle 100 high and a message 80 high, spare is 20 and the text starts 10 below
    // its usual top inset, which centres it.
    lblAnnouncement->setEdgeInsets(UIEdgeInsetsMake(ShareStyle::kRichTextTopInset + spare / 2, 0, 0, 0));
    lblAnnouncement->setAttributedString(OLShareAnnouncement::NewAnnouncementContentAttributedString(s));
    imgviewPicture->setFrame(OLShareAnnouncement::NewAnnouncementPictureRect(s));
    if (s.announcement() && !s.announcement()->picUrl().isEmpty())
        setImageWithURL(imgviewPicture, QUrl(s.announcement()->picUrl()), UIActivityIndicatorViewStyleGray);
    btnGoto->setFrame(OLShareAnnouncement::NewAnnouncementGotoRect(s));
    btnGoto->layer()->setCornerRadius(6);
    btnGoto->setClipsToBounds(true);
    btnGoto->setBackgroundColor(ShareStyle::gotoBackground());
    btnGoto->setTitle(OLShareAnnouncement::NewAnnouncementGetGotoTitle(s), UIControlStateNormal);
    btnGoto->setTitleColor(ShareStyle::gotoTitle(), UIControlStateNormal);
    showExtend();
}

// Fills the strip from the right: the comment button ends at the right edge and the read count
// ends where it starts. With a strip 300 wide, a comment button of 40 and a fitted read count of
// 60, the x values are 260 and 190.
void AnnouncementShareCell::showExtend()
{
    viewExtend->setFrame(OLShareAnnouncement::NewAnnouncementExtendRect(*m_share));
    for (UIView* v : viewExtend->subviews())
        v->setHidden(v != btnComment && v != btnReadCount);
    btnComment->setImage(UIImage::imageNamed(QStringLiteral("share_btn_comment_normal")), UIControlStateNormal);
    btnComment->setTitle(QString::number(m_share->commentCount()), UIControlStateNormal);
    // The width is measured from the image and title, so both are set before this; the fitted
    // height is then replaced by the strip's.
    btnComment->sizeToFit();
    const CGFloat h = viewExtend->frame().height();
    btnComment->setFrame(CGRectMake(viewExtend->frame().width() - btnComment->frame().width(), 0, btnComment->frame().width(), h));
    btnReadCount->setTitle(m_share->visits() > 0 ? QStringLiteral("%1人已读").arg(m_share->visits()) : QStringLiteral("阅读"),
                           UIControlStateNormal);
    btnReadCount->sizeToFit();
    // Ten points more than the fitted width keep the count apart from the comment button.
    const CGFloat w = btnReadCount->frame().width() + 10;
    btnReadCount->setFrame(CGRectMake(btnComment->frame().x() - w, 0, w, h));
}

void AnnouncementShareCell::btnGotoClicked()
{
    if (!m_share || !m_share->announcement())
        return;
    if (!m_share->announcement()->needLogin()) {
        doGoto();
        return;
    }
    OrvaleUIDelegate* nav = OrvaleFaceAppDelegate::shared();
    if (!nav)
        return;
    // Login may finish after the cell is gone, so the callback holds a guarded pointer and does
    // nothing once that is null.
    QPointer<AnnouncementShareCell> self(this);
    nav->tryLogin(owningScreen(), QStringLiteral("登录后就可以发布匿名信息，参与匿名讨论啦"), QStringLiteral("login_icon_share_anoynm"), [self] {
        if (self)
            self->doGoto();
    });
}

void AnnouncementShareCell::doGoto()
{
    // Tested again here, since m_share may have changed while the login pop-up was open.
    if (!m_share || !m_share->announcement())
        return;
    OLFeedCommand::run(OLFeedCommand::resolve(m_share->announcement()->gotoPageUrl()), OrvaleFaceAppDelegate::shared(), owningScreen());
}
