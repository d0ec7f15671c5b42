/*
 * Settles a search from the own number and the local buddy list where it can, asks the service
 * otherwise, and turns the outcome into one of the page's layouts. viewDidLoad has to run first,
 * because the layout methods write to the views it builds. m_searchSerial ties answers to
 * searches, and m_searchBuddy carries the person found to the detail and add buttons. Layout
 * methods switch visibility, while showBuddyInfo fills in portrait and name. The recommended strip
 * works beside the search and reports back through doShowUserInfo and doAddUser.
 */
#include "FYSearchViewController.h"

#include "Base/OLAsyncCallback.h"
#include "Base/OLError.h"
#include "Base/OLFactory.h"
#include "Base/OLLog.h"
#include "BuddyHeaderView.h"
#include "Common/OLBuddy+Ext.h"
#include "Common/UIImage+Stretch.h"
#include "ContactStyle.h"
#include "Manager/Model/OLAccount.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLBuddyManager.h"
#include "OrvaleFaceAppDelegate.h"
#include "Utils/OLServerConfig.h"
#include "uikit/UIRotationAnimation.h"
#include "uikit/UIWebImage.h"

using namespace ContactStyle::Search;

namespace {

const QString kRingKey = QStringLiteral("rotationAnimation");
const QString kNoSuchUser = QStringLiteral("ERROR_00001");
// Views kept in the middle whatever the page's width.
constexpr unsigned kCentred = UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin;

// Runs FN with the page when the answer belongs to the page's latest search.
template <class Fn>
OLAsyncCallback latest(FYSearchViewController* page, const quint64* serial, Fn fn)
{
    // The page is held weakly, as an answer may arrive after it has closed; the serial is copied
    // when asking.
    QPointer<FYSearchViewController> self(page);
    const quint64 asked = *serial;
    return OLAsyncCallback([self, serial, asked, fn](const OLAsyncResult& r) {
        // The test of self comes first because serial points into the page and can't be read once
        // the page is gone. With asked 1 and a second search begun, *serial is 2 and the first
        // answer is dropped.
        if (self && *serial == asked)
            fn(self.data(), r);
    });
}

} // namespace

FYSearchViewController::FYSearchViewController() = default;

FYSearchViewController::~FYSearchViewController() = default; // the ring's animation goes with its view

// Builds the views from top to bottom, puts the page in its idle state and starts a search if a
// text was set beforehand.
void FYSearchViewController::viewDidLoad()
{
    BaseUIViewController::viewDidLoad();
    setTitle(QStringLiteral("添加亲友"));
    initBackButton(this);
    view()->setBackgroundColor(OLPalette::background());
    // A view without a width yet is laid out as 320 wide; the autoresizing masks adapt the frames
    // when the width changes.
    const CGFloat w = view()->bounds().width() > 0 ? view()->bounds().width() : 320;
    const CGFloat m = ContactStyle::kMargin;
    // The page scrolls when the screen is too short for the strip.
    m_page = new UIScrollView(view()->bounds());
    m_page->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    view()->addSubview(m_page);

    m_searchBar = new SearchBarView(CGRect(m, kGap, w - 2 * m - kButtonHeight * 1.5 - kGap, kBarHeight));
    m_searchBar->setDelegate(this);
    m_searchBar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    m_page->addSubview(m_searchBar);
    auto* go = new UIButton(CGRect(w - m - kButtonHeight * 1.5, kGap, kButtonHeight * 1.5, m_searchBar->frame().height()));
    go->setTitle(QStringLiteral("搜索"), UIControlStateNormal);
    go->setTitleColor(OLPalette::accent(), UIControlStateNormal);
    go->titleLabel()->setFont(buttonFont());
    go->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
    m_page->addSubview(go);
    m_searchBar->setBtnSearch(go);

    const CGFloat portraitX = (w - kPortraitSide) / 2;
    m_portrait = new UIImageView(CGRect(portraitX, kPortraitTop, kPortraitSide, kPortraitSide));
    m_portrait->setImage(UIImage::imageNamed(QStringLiteral("contacthead_male_default")));
    m_portrait->layer()->setCornerRadius(kPortraitSide / 2);
    m_portrait->setClipsToBounds(true);
    m_portrait->layer()->setBorderColor(portraitBorder());
    m_portrait->layer()->setBorderWidth(0.5);
    m_portrait->setAutoresizingMask(kCentred);
    m_page->addSubview(m_portrait);
    m_ring = new UIImageView(CGRect(0, 0, kRingSide, kRingSide));
    m_ring->setImage(UIImage::imageNamed(QStringLiteral("RC_MatchingMask")));
    m_ring->setCenter(m_portrait->center());
    m_ring->setAutoresizingMask(kCentred);
    m_page->addSubview(m_ring);
    m_name = new UILabel(CGRect(m, kPortraitTop + kRingSide, w - 2 * m, kNameHeight));
    m_name->setFont(nameFont());
    m_name->setTextAlignment(NSTextAlignmentCenter);
    m_name->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    m_page->addSubview(m_name);
    // An untitled button over portrait and name, added after them so that it gets the touch.
    // kPortraitSide cancels out of the height, leaving kRingSide + kNameHeight, which puts its
    // bottom edge level with the name's.
    m_detail = new UIButton(CGRect(portraitX, kPortraitTop, kPortraitSide, kPortraitSide + kRingSide - kPortraitSide + kNameHeight));
    m_detail->addTarget(this, &FYSearchViewController::btnDetailClicked, UIControlEventTouchUpInside);
    m_detail->setAutoresizingMask(kCentred);
    m_page->addSubview(m_detail);
    m_tip = new UILabel(CGRect(m, m_name->frame().bottom() + kGap, w - 2 * m, kTipHeight));
    m_tip->setFont(tipFont());
    m_tip->setTextColor(tipColor());
    m_tip->setTextAlignment(NSTextAlignmentCenter);
    m_tip->setNumberOfLines(2);
    m_tip->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    m_page->addSubview(m_tip);
    m_add = new UIButton(CGRect((w - kButtonWidth) / 2, m_tip->frame().bottom() + kGap, kButtonWidth, kButtonHeight));
    m_add->setClipsToBounds(true);
    m_add->setBackgroundImage(stretchableImageByCenter(UIImage::imageNamed(QStringLiteral("round_btn_bg_orange"))),
                              UIControlStateNormal);
    m_add->setTitleColor(buttonTitle(), UIControlStateNormal);
    m_add->titleLabel()->setFont(buttonFont());
    m_add->addTarget(this, &FYSearchViewController::btnAddFriendClick, UIControlEventTouchUpInside);
    m_add->setAutoresizingMask(kCentred);
    m_page->addSubview(m_add);
    // Has to be kept before the first layout call, because layoutViews puts this image back when a
    // layout asks for the default.
    m_defaultImage = m_portrait->image();

    const CGFloat stripTop = m_add->frame().bottom() + 2 * kGap;
    m_recommended = new UIView(CGRect(0, stripTop, w, kStripHeight + kStripTitleHeight));
    m_recommended->setBackgroundColor(stripBackground());
    m_recommended->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    auto* heading = new UILabel(CGRect(m, 0, w / 2, kStripTitleHeight));
    heading->setFont(stripTitleFont());
    heading->setTextColor(tipColor());
    heading->setText(QStringLiteral("你可能认识的人"));
    m_recommended->addSubview(heading);
    m_change = new UIButton(CGRect(w - m - kButtonWidth / 2, 0, kButtonWidth / 2, kStripTitleHeight));
    m_change->setTitle(QStringLiteral("换一批"), UIControlStateNormal);
    m_change->setTitleColor(OLPalette::accent(), UIControlStateNormal);
    m_change->titleLabel()->setFont(stripTitleFont());
    m_change->addTarget(this, &FYSearchViewController::btnChangeRecommendedRelativesClicked, UIControlEventTouchUpInside);
    m_change->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
    m_recommended->addSubview(m_change);
    m_page->addSubview(m_recommended);
    m_page->setContentSize(CGSize(w, m_recommended->frame().bottom()));

    // The failed layout doubles as the idle state: default portrait, no ring, name or add button.
    // The tip is emptied as nothing was searched yet, though layout() already answers Failed.
    doSearchFailedLayout();
    m_tip->setText(QString());
    m_add->setHidden(true);
    // A text set before loading is searched at once; later, setSearchText just stores it. The
    // views must exist by now, since beginSearch changes them.
    if (!m_searchText.isEmpty()) {
        m_searchBar->textField()->setText(m_searchText);
        beginSearch();
    }
    initUIRecommendedRelativesCollection();
    // The ring turns for good (also while hidden).
    UIRotationAnimation::add(m_ring, kRingKey, 2.0, 10000000);
}

// Loads the strip from its storyboard and places it under the heading. If that fails, m_strip
// stays null, which its users test for.
void FYSearchViewController::initUIRecommendedRelativesCollection()
{
    const UIStoryboardPtr board = UIStoryboard::storyboardWithName(QStringLiteral("MayKnownRelatives"));
    UIViewController* made = board ? board->instantiateViewControllerWithIdentifier(QStringLiteral("RecommendedRelativesCollection")) : nullptr;
    m_strip = qobject_cast<RecommendedRelativesCollectionViewController*>(made);
    if (!m_strip) {
        // A controller of another class is of no use here and is deleted; deleting null does
        // nothing.
        delete made;
        return;
    }
    m_strip->setParent(this);
    const CGRect c = m_recommended->bounds();
    m_strip->view()->setFrame(CGRect(0, kStripTitleHeight, c.width(), c.height() - kStripTitleHeight));
    m_strip->view()->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    m_strip->setDelegate(this);
    m_recommended->addSubview(m_strip->view());
}

void FYSearchViewController::SearchBarViewSearch(SearchBarView*, const QString& text)
{
    m_searchText = text;
    beginSearch();
}

void FYSearchViewController::alert(const QString& text)
{
    if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared())
        app->showAlert(this, text);
}

// Tries the own number first, then the buddies already known, and returns as soon as one matches.
// Only an unmatched text is passed on to doSearch.
void FYSearchViewController::beginSearch()
{
    ++m_searchSerial; // answers of earlier searches are dropped from here on
    // Forgets the previous person, so that the detail and add handlers, which return without a
    // buddy, can't act on an old result.
    m_searchBuddy.reset();
    doSearchingLayout();
    OLAccountManager* accounts = OLFactory::GetInstance()->accountManager();
    const OLAccountPtr me = OLOwnAccountOf(accounts);
    // The check for an empty mobile keeps an account without a number from matching an empty
    // search text.
    if (me && !me->mobile().isEmpty() && m_searchText == me->mobile()) {
        const QString text = QStringLiteral("不能添加自己为亲友");
        doSearchFailedLayout();
        setSearchTipText(text);
        alert(text);
        return;
    }
    OLBuddyManager* buddies = OLFactory::GetInstance()->buddyManager();
    if (buddies)
        for (const OLBuddyPtr& b : buddies->buddyList()) {
            // The list is compared by mobile alone, so a user id that is no buddy's mobile goes on
            // to doSearch.
            if (!b || b->mobile() != m_searchText)
                continue;
            m_searchBuddy = b;
            // Comes before the layout: the already requested layout keeps this portrait and shows
            // the name, while the failed layout restores the default portrait and hides the name.
            showBuddyInfo();
            if (b->relationType() == OLBuddy::RelationWaiting || b->relationType() == OLBuddy::RelationStranger) {
                doAlreadyRequestedLayout();
            } else {
                // One arg() call replaces both markers in a single pass; with chained calls, a
                // marker inside the first value would be replaced by the second.
                const QString text = QStringLiteral("%1(%2)已经在您的亲友列表中了!").arg(b->mobile(), displayName(*b));
                doSearchFailedLayout();
                setSearchTipText(text);
                alert(text);
            }
            return;
        }
    doSearch();
}

// Asks in two steps. The detail request finds out whether a relation request is already waiting;
// on any other answer, a failure included, the search request decides. If the first can't be sent,
// the second follows directly.
void FYSearchViewController::doSearch()
{
    OLBuddyManager* buddies = OLFactory::GetInstance()->buddyManager();
    // Captures nothing and takes the page as a parameter, so the copy kept in the detail callback
    // holds no raw page pointer.
    const auto searchService = [](FYSearchViewController* page) {
        OLAccountManager* accounts = OLFactory::GetInstance()->accountManager();
        OLError error;
        const bool sent = accounts && accounts->asyncSearchBuddy(
                                          page->m_searchText,
                                          latest(page, &page->m_searchSerial,
                                                 [](FYSearchViewController* p, const OLAsyncResult& r) { p->queryBuddyCallback(r); }),
                                          &error);
        if (sent)
            return page->doSearchingLayout();
        // A text that is neither a mobile number nor a user id: said at once, nothing is asked.
        page->doSearchFailedLayout();
        const QString text = QStringLiteral("请输入正确的手机号或托维玛ID");
        page->setSearchTipText(text);
        page->alert(text);
    };
    const bool asked = buddies && buddies->asyncGetBuddyDetail(
                                      m_searchText,
                                      latest(this, &m_searchSerial,
                                             [searchService](FYSearchViewController* p, const OLAsyncResult& r) {
                                                 // value() gives a null pointer when the result holds
                                                 // another type, so b is tested as well as
                                                 // successed().
                                                 const OLBuddyPtr b = r.result().value<OLBuddyPtr>();
                                                 if (r.successed() && b && b->relationType() == OLBuddy::RelationWaiting) {
                                                     p->m_searchBuddy = b;
                                                     p->showBuddyInfo();
                                                     return p->doAlreadyRequestedLayout();
                                                 }
                                                 searchService(p);
                                             }),
                                      nullptr);
    if (!asked)
        searchService(this);
}

void FYSearchViewController::queryBuddyCallback(const OLAsyncResult& result)
{
    const auto found = result.result().value<OLSearchBuddyResultPtr>();
    if (result.successed() && found && found->buddy()) {
        // This layout leaves the portrait alone: it is still the default set by doSearchingLayout,
        // and showBuddyInfo passes it on as the fallback.
        doSearchSuccessedLayout();
        setSearchTipText(found->hasRelation() ? QStringLiteral("我们发现你和这个号码可能有亲友关系，你要找的是他吗?")
                                              : QStringLiteral("我们不能确定你和这个号码之间是否有亲友关系，你要找的是他吗?"));
        m_searchBuddy = found->buddy();
        showBuddyInfo();
        return;
    }
    // A successful answer without a buddy also gets here and is sorted by its server code like a
    // failure.
    if (result.error().serverCode() != kNoSuchUser) {
        // The service could not answer (network, a refused number...): its text, no invitation.
        doSearchFailedLayout();
        setSearchTipText(result.error().getDescription());
        return;
    }
    doInviteLayout();
    setSearchTipText(QStringLiteral("该用户还未注册托维玛，现在邀请他注册"));
    // Made on the spot with the searched text as its name, which btnAddFriendClick later sends as
    // the target of the request.
    m_searchBuddy = std::make_shared<OLBuddy>();
    m_searchBuddy->setName(m_searchText);
    showBuddyInfo();
}

// The one place where the layouts switch views on and off. With defaultPortrait false the current
// picture stays, which lets a portrait set by showBuddyInfo survive the change.
void FYSearchViewController::layoutViews(bool ring, bool defaultPortrait, bool name, bool detail, bool add)
{
    m_ring->setHidden(!ring);
    if (defaultPortrait)
        m_portrait->setImage(m_defaultImage);
    m_name->setHidden(!name);
    m_tip->setHidden(false);
    m_detail->setHidden(!detail);
    m_add->setHidden(!add);
}

void FYSearchViewController::doSearchingLayout()
{
    m_layout = Layout::Searching;
    layoutViews(true, true, false, false, false);
    m_add->setEnabled(true);
    setSearchTipText(kSearching);
}

void FYSearchViewController::doSearchSuccessedLayout()
{
    m_layout = Layout::Successed;
    layoutViews(false, false, true, true, true);
    m_add->setEnabled(true);
    m_add->setTitle(QStringLiteral("添加亲友"), UIControlStateNormal);
}

// Leaves the tip's text unchanged, so the caller has to replace the previous one.
void FYSearchViewController::doSearchFailedLayout()
{
    m_layout = Layout::Failed;
    layoutViews(false, true, false, false, false);
}

// Shares the add button with the found layout; the title differs, but the click handler decides by
// the buddy's isRegistered().
void FYSearchViewController::doInviteLayout()
{
    m_layout = Layout::Invite;
    layoutViews(false, true, true, false, true);
    m_add->setEnabled(true);
    m_add->setTitle(QStringLiteral("邀请注册"), UIControlStateNormal);
}

// Hides the add button so that the request isn't repeated; the person must already be filled in.
void FYSearchViewController::doAlreadyRequestedLayout()
{
    m_layout = Layout::AlreadyRequested;
    layoutViews(false, false, true, true, false);
    setSearchTipText(QStringLiteral("您已经添加TA为亲友了，请等待对方的验证"));
}

void FYSearchViewController::setSearchTipText(const QString& text) { m_tip->setText(text); }

// Fills portrait and name but not their visibility, which belongs to the layouts. Without a buddy
// both stay unchanged.
void FYSearchViewController::showBuddyInfo()
{
    if (!m_searchBuddy)
        return;
    // Only web addresses are loaded; anything else shows the picture shown before.
    OLShowBuddyPortrait(m_portrait, m_searchBuddy->portrait(), m_portrait->image());
    m_name->setText(displayName(*m_searchBuddy));
}

void FYSearchViewController::btnDetailClicked()
{
    if (!m_searchBuddy || !m_searchBuddy->isRegistered())
        return;
    if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared())
        app->showBuddyInfo(this, m_searchBuddy->friendId());
}

// Sends the request by friendId for a registered person, otherwise by the buddy's name, followed
// by the SMS. The waiting view goes up first, so answer and failed sending alike must take it
// down.
void FYSearchViewController::btnAddFriendClick()
{
    OLBuddyManager* buddies = OLFactory::GetInstance()->buddyManager();
    if (!m_searchBuddy || !buddies)
        return;
    OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared();
    if (app)
        app->showWaiting(this, QString());
    QPointer<FYSearchViewController> self(this);
    if (m_searchBuddy->isRegistered()) {
        // latest doesn't fit here: after a newer search it would drop the whole answer and leave
        // the waiting view up. The serial guards just the layout change; errors are still
        // reported.
        const quint64 asked = m_searchSerial;
        const bool sent = buddies->asyncRelationRequest(m_searchBuddy->friendId(), QString(), QString(),
                                                        OLAsyncCallback([self, asked](const OLAsyncResult& r) {
                                                            if (!self)
                                                                return;
                                                            if (OrvaleFaceAppDelegate* a = OrvaleFaceAppDelegate::shared())
                                                                a->hideWaiting(self);
                                                            if (!r.successed())
                                                                return self->handleAsyncError(r.error());
                                                            if (self->m_searchSerial == asked)
                                                                self->doAlreadyRequestedLayout();
                                                        }),
                                                        nullptr);
        // Nothing was sent, so the waiting view is taken down here instead of in the callback.
        if (!sent && app)
            app->hideWaiting(this);
        return;
    }
    // Invite: the request names the searched number; the invitation opens at once.
    const bool sent = buddies->asyncRelationRequest(m_searchBuddy->name(), QString(), QString(), OLAsyncCallback([self](const OLAsyncResult&) {
                                                        if (OrvaleFaceAppDelegate* a = OrvaleFaceAppDelegate::shared(); a && self)
                                                            a->hideWaiting(self);
                                                    }),
                                                    nullptr);
    if (!sent && app)
        app->hideWaiting(this);
    // Runs whether or not the request was sent, and doesn't wait for its answer.
    sendMFMessage();
}

void FYSearchViewController::btnChangeRecommendedRelativesClicked()
{
    if (m_strip)
        m_strip->requestMayknowList();
}

void FYSearchViewController::doShowUserInfo(const OLBuddyPtr& buddy)
{
    if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared(); app && buddy)
        app->showBuddyInfo(this, buddy->friendId());
}

// Adds a person from the strip. The search result isn't touched, so no serial is compared and a
// newer search doesn't matter.
void FYSearchViewController::doAddUser(const OLBuddyPtr& buddy)
{
    OLBuddyManager* buddies = OLFactory::GetInstance()->buddyManager();
    if (!buddies || !buddy)
        return;
    QPointer<FYSearchViewController> self(this);
    // Copied into the callback, so that the page opened after success belongs to the person asked
    // for.
    const QString id = buddy->friendId();
    buddies->asyncAddBuddy(id, OLAsyncCallback([self, id](const OLAsyncResult& r) {
                               if (!self)
                                   return;
                               if (!r.successed())
                                   return self->handleAsyncError(r.error());
                               if (self->m_strip)
                                   self->m_strip->updateMayknowListUI();
                               if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared())
                                   app->showBuddyInfo(self, id);
                           }),
                           nullptr);
}

// A null error carries nothing to tell and stays silent.
void FYSearchViewController::handleAsyncError(const OLError& error)
{
    if (!error.isNull())
        alert(error.getDescription());
}

// Where texts can't be sent an alert replaces the composer; the relation request started before it
// is not withdrawn.
void FYSearchViewController::sendMFMessage()
{
    if (MFMessageComposeViewController::canSendText())
        displaySMSComposerSheet();
    else
        alert(QStringLiteral("版本过低,不支持发送短信功能"));
}

void FYSearchViewController::displaySMSComposerSheet()
{
    auto* sheet = new MFMessageComposeViewController;
    sheet->setMessageComposeDelegate(this);
    // In an invitation the buddy's name is the searched text; without a buddy the text is taken
    // directly.
    sheet->setRecipients({m_searchBuddy ? displayName(*m_searchBuddy) : m_searchText});
    const OLServerConfig* config = OLServerConfig::ofSession();
    sheet->setBody(config ? config->getInvitationContent() : QString());
    presentViewController(sheet, true);
}

// The composer doesn't close itself, so it is dismissed here for every result, cancelled or not.
void FYSearchViewController::messageComposeViewControllerDidFinishWithResult(MFMessageComposeViewController* controller,
                                                                             MessageComposeResult result)
{
    if (result == MessageComposeResultCancelled)
        OLLog(OLLogLevelInfo, QStringLiteral("取消"));
    if (controller)
        controller->dismissViewControllerAnimated(true);
}
