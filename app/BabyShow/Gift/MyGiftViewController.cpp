/*
 * Shows received or sent gifts in one table, with two buttons as tabs and a detail card over a
 * dimming mask. The selected state of the sent button is what decides which list is meant:
 * requestGifts reads it to pick the call, and the reply is checked against it again before the
 * table changes. Lists reach the table through showGifts, whether from a reply, from a tab change
 * that empties it or from a caller outside. A row's detail button comes back as a delegate call
 * that fills and opens the card, and a tap on the mask closes it.
 */
#include "MyGiftViewController.h"

#include "BabyShow/Gift/GiftCollectionViewCell.h"
#include "BabyShow/Gift/GiftStyle.h"
#include "Base/OLAsyncCallback.h"
#include "Base/OLFactory.h"
#include "Manager/OLGiftManager.h"
#include "uikit/UILayoutView.h"

#include <algorithm>

using namespace GiftStyle;

namespace {
const QString kCellId = QStringLiteral("cell");
// Null while there is no factory; requestGifts then asks for nothing and the list stays as it is.
OLGiftManager* giftManager() { return OLFactory::GetInstance() ? OLFactory::GetInstance()->giftManager() : nullptr; }
} // namespace

void MyGiftViewController::loadView() { setView(new UILayoutView([this] { layoutParts(); })); }

void MyGiftViewController::viewDidLoad()
{
    BaseUIViewController::viewDidLoad();
    setTitle(QStringLiteral("我的礼物"));
    initBackButton(this);
    view()->setBackgroundColor(pageBackground());
    // The tabs come first because the first request, made at their end, reads the sent button.
    initUIButtons();
    initUITables();
}

void MyGiftViewController::initUIButtons()
{
    m_viewTop = new UIView;
    m_viewTop->setBackgroundColor(tabBackground());
    view()->addSubview(m_viewTop);
    // Going through the addresses of the two members lets one loop create both buttons and give
    // them the same look and handler.
    for (UIButton** b : {&m_btnRecv, &m_btnSend}) {
        *b = UIButton::buttonWithType(UIButtonTypeCustom);
        (*b)->setBackgroundColor(tabBackground());
        (*b)->setTitleColor(tabTitle(), UIControlStateNormal);
        (*b)->setTitleColor(tabSelectedTitle(), UIControlStateSelected);
        (*b)->titleLabel()->setFont(tabFont());
        (*b)->addTarget(this, &MyGiftViewController::btnGiftToggled, UIControlEventTouchUpInside);
        m_viewTop->addSubview(*b);
    }
    m_btnRecv->setTitle(QStringLiteral("收到的礼物"), UIControlStateNormal);
    m_btnSend->setTitle(QStringLiteral("送出的礼物"), UIControlStateNormal);
    m_btnRecv->setSelected(true);
    // The sent button is still unselected, so this first request is for the received gifts.
    requestGifts();
}

void MyGiftViewController::initUITables()
{
    m_tableviewGift = new UITableView(CGRectZero, UITableViewStylePlain);
    m_tableviewGift->setDelegate(this);
    m_tableviewGift->setDataSource(this);
    // In a plain table, as UIKit has it, a footer without height keeps separator lines from being
    // drawn for rows that don't exist.
    m_tableviewGift->setTableFooterView(new UIView(CGRect(0, 0, 320, 0)));
    view()->addSubview(m_tableviewGift);
    // The order of adding is the order of stacking: the table, then the mask over it, then the
    // card over the mask. Adding the mask last would dim the card too.
    m_viewMask = new UIView;
    m_viewMask->setBackgroundColor(dimming());
    m_viewMask->setUserInteractionEnabled(true);
    m_viewMask->addGestureRecognizer(new UITapGestureRecognizer(this, [this](UIGestureRecognizer*) { GestureMaskClick(); }));
    m_viewMask->setHidden(true);
    view()->addSubview(m_viewMask);
    m_viewDetail = new UIView;
    m_viewDetail->setBackgroundColor(cardBackground());
    m_viewDetail->layer()->setCornerRadius(kCardCorner);
    m_detailPicture = new UIImageView;
    m_detailPicture->setContentMode(UIViewContentModeScaleAspectFit);
    m_detailTitle = new UILabel;
    m_detailTitle->setFont(rowTitleFont());
    m_detailTitle->setTextColor(titleColor());
    m_detailTitle->setTextAlignment(NSTextAlignmentCenter);
    m_detailContent = new UILabel;
    m_detailContent->setFont(descriptionFont());
    m_detailContent->setTextColor(descriptionColor());
    m_detailContent->setTextAlignment(NSTextAlignmentCenter);
    m_detailContent->setNumberOfLines(2);
    for (UIView* v : {static_cast<UIView*>(m_detailPicture), static_cast<UIView*>(m_detailTitle), static_cast<UIView*>(m_detailContent)})
        m_viewDetail->addSubview(v);
    m_viewDetail->setHidden(true);
    view()->addSubview(m_viewDetail);
}

void MyGiftViewController::layoutParts()
{
    // The card is built after the tabs, the table and the mask, so a layout pass before that has
    // nothing complete to place.
    if (!m_viewDetail)
        return;
    const CGRect b = view()->bounds();
    m_viewTop->setFrame(CGRect(0, 0, b.width(), kTabHeight));
    m_btnRecv->setFrame(CGRect(0, 0, b.width() / 2, kTabHeight));
    m_btnSend->setFrame(CGRect(b.width() / 2, 0, b.width() / 2, kTabHeight));
    // The table takes what is left under the tab bar; the maximum keeps its height from going
    // negative in a view lower than 44 points.
    static_cast<UIView*>(m_tableviewGift)->setFrame(CGRect(0, kTabHeight, b.width(), std::max<CGFloat>(0, b.height() - kTabHeight)));
    // The mask covers the tab bar as well as the table, so the whole screen is dimmed behind the
    // card.
    m_viewMask->setFrame(b);
    const CGFloat w = std::min<CGFloat>(b.width() - 2 * kMargin, kDetailPicture + 2 * kMargin + 40);
    // Picture 200, title 22 and two content lines of 22 make 266, plus a gap and two margins. The
    // two lines match the label's limit of two.
    const CGFloat h = kMargin + kDetailPicture + kGap + kTitleHeight + 2 * kLineHeight + kMargin;
    m_viewDetail->setFrame(CGRect((b.width() - w) / 2, std::max<CGFloat>(0, (b.height() - h) / 2), w, h));
    // A full-width card has 240 points between its margins, so the picture keeps its 200; a
    // narrower card shrinks it to a smaller square.
    const CGFloat side = std::min(kDetailPicture, w - 2 * kMargin);
    m_detailPicture->setFrame(CGRect((w - side) / 2, kMargin, side, side));
    m_detailTitle->setFrame(CGRect(kMargin, kMargin + side + kGap, w - 2 * kMargin, kTitleHeight));
    m_detailContent->setFrame(CGRect(kMargin, kMargin + side + kGap + kTitleHeight, w - 2 * kMargin, 2 * kLineHeight));
}

void MyGiftViewController::requestGifts()
{
    OLGiftManager* m = giftManager();
    if (!m)
        return;
    // Fixed at the time of asking and carried along with the reply, because the user may change
    // tabs while the request is under way.
    const bool sent = m_btnSend->isSelected();
    // The reply may come after the screen is gone; the QPointer then reads null and the reply is
    // ignored.
    QPointer<MyGiftViewController> self(this);
    const OLAsyncCallback done([self, sent](const OLAsyncResult& r) {
        if (self)
            self->CBReceptGift(r, sent);
    });
    OLError error;
    if (sent)
        m->asyncGetSendGiftList(kPageCount, -1, QString(), done, &error);
    else
        m->asyncGetMyGiftList(kPageCount, -1, QString(), done, &error);
}

// Say the received list is asked for and the user taps the sent tab before it comes: the reply
// carries false, the sent button is now selected, and the two differ. A failed request also leaves
// the table as it stands, which is empty after a tab change.
void MyGiftViewController::CBReceptGift(const OLAsyncResult& result, bool sent)
{
    // A reply for the tab that is no longer shown changes nothing.
    if (!result.successed() || sent != m_btnSend->isSelected())
        return;
    showGifts(result.result().value<QList<OLUserGiftPtr>>());
}

void MyGiftViewController::showGifts(const QList<OLUserGiftPtr>& list)
{
    m_giftList = list;
    // Null entries go before the table counts its rows, so each row has a gift to show.
    m_giftList.removeAll(nullptr);
    m_tableviewGift->reloadData();
}

void MyGiftViewController::btnGiftToggled(UIButton* sender)
{
    // Has to be read before the two calls below overwrite it. Tapping the tab already shown gives
    // false, and its list stays without a new request.
    const bool changed = !sender->isSelected();
    // Comparing with the sender selects exactly the tapped button and clears the other one.
    m_btnSend->setSelected(sender == m_btnSend);
    m_btnRecv->setSelected(sender == m_btnRecv);
    if (!changed)
        return;
    // Each tab shows its own list: the one shown goes until the tab's reply comes.
    showGifts({});
    // The selection is already the new one here, so the request is for the tab just opened.
    requestGifts();
}

NSInteger MyGiftViewController::tableViewNumberOfRowsInSection(UITableView*, NSInteger) { return NSInteger(m_giftList.size()); }

CGFloat MyGiftViewController::tableViewHeightForRowAtIndexPath(UITableView*, const NSIndexPath&) { return kRowHeight; }

UITableViewCell* MyGiftViewController::tableViewCellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath)
{
    // A row that scrolled away is reused when there is one; setUserGift then puts the new gift's
    // picture and texts over the old ones.
    auto* cell = qobject_cast<MyGiftViewCell*>(tableView->dequeueReusableCellWithIdentifier(kCellId));
    if (!cell)
        cell = new MyGiftViewCell(kCellId);
    cell->setAccessoryType(UITableViewCellAccessoryNone);
    cell->setUserGift(m_giftList.value(int(indexPath.row())));
    cell->setMyGiftDelegate(this);
    return cell;
}

void MyGiftViewController::tableViewDidSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath)
{
    // A tap on the row itself only loses its highlight; the card is opened by the row's detail
    // button.
    tableView->deselectRowAtIndexPath(indexPath, true);
}

void MyGiftViewController::MyGiftCellDetail(const OLUserGiftPtr& userGift)
{
    // Without a gift the card stays as it is, open or closed.
    if (!userGift)
        return;
    OLShowGiftPicture(m_detailPicture, userGift->gift() ? userGift->gift()->picUrl() : QString(),
                      UIImage::imageNamed(QStringLiteral("contacthead_male_default")));
    m_detailTitle->setText(userGift->title());
    m_detailContent->setText(userGift->content());
    // The card and the mask are shown and hidden together; a mask left alone would dim the screen
    // with nothing on it.
    m_viewDetail->setHidden(false);
    m_viewMask->setHidden(false);
}

void MyGiftViewController::GestureMaskClick()
{
    m_viewDetail->setHidden(true);
    m_viewMask->setHidden(true);
}
