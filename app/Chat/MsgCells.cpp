/*
 * Draws the rows of a message list: a message type is turned into an identifier, the identifier
 * into a cell, and setMsg then has the cell fill itself from the message. Frames come ready from
 * the message's UI object, so the cells mostly copy them and choose pictures, texts and
 * visibility. Cells are reused, so updateUI must also reset what the last message left behind.
 * Taps go out through the delegate. The voice cell alone carries a longer state, from download
 * through playback to stop, guarded by a generation counter that makes late answers harmless.
 */
#include "MsgCells.h"
#include "Chat/ChatStyle.h"
#include "MessageItem.h"

#include "MsgHandler.h"

#include "Base/OLFactory.h"
#include "Common/OLBuddy+Ext.h"
#include "Common/OLStyle.h"
#include "Common/UIImageView+Indicator.h"
#include "Helper/OLPersistentHelper.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLBuddyManager.h"
#include "uikit/DTAttributedLabel.h"
#include "uikit/UIWebImage.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMenu>

namespace {
// Shared by the portraits and the share card's snapshot, so both kinds of picture keep the same
// thin edge.
const UIColor kPortraitBorder = ChatStyle::portraitBorder();

// The new view goes on top of the parent's earlier subviews, so the order of these calls in a
// constructor is the stacking order: backgrounds first, texts and masks later.
UIImageView* addImageView(UIView* parent)
{
    auto* v = new UIImageView;
    parent->addSubview(v);
    return v;
}

UILabel* addLabel(UIView* parent, const UIFont& font, const UIColor& color)
{
    auto* l = new UILabel;
    l->setFont(font);
    l->setTextColor(color);
    parent->addSubview(l);
    return l;
}

// With hidesWhenStopped set, stopAnimating also hides the spinner; that is why the code that stops
// it never calls setHidden on it.
UIActivityIndicatorView* addIndicator(UIView* parent)
{
    auto* v = new UIActivityIndicatorView(UIActivityIndicatorViewStyleGray);
    v->setHidesWhenStopped(true);
    parent->addSubview(v);
    return v;
}

// Web addresses load from the web; any other text is no picture of ours.
bool isWebAddress(const QString& s)
{
    return s.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) || s.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

// One list for all picture cells, built at the first call and handed out by reference so that
// setLocalPictureFolders can assign to it.
QStringList& localFolders()
{
    static QStringList folders;
    return folders;
}

// Holds an empty function until setFactory is called; MsgVoicePlayer::make tests for that and
// returns null.
MsgVoicePlayer::Factory& playerFactory()
{
    static MsgVoicePlayer::Factory f;
    return f;
}
} // namespace

// ---- time bar ----

TimeBarView::TimeBarView()
{
    viewBackground = new UIView;
    viewBackground->setBackgroundColor(ChatStyle::timeBarFill());
    viewBackground->layer()->setCornerRadius(2);
    viewBackground->setClipsToBounds(true);
    addSubview(viewBackground);
    lblTime = addLabel(this, ChatStyle::timeBarFont(), UIColor::whiteColor());
    lblTime->setTextAlignment(NSTextAlignmentCenter);
}

// Lays out at once instead of waiting for the next layout pass, as the label's width and the box
// behind it both depend on the new text.
void TimeBarView::setDisplayTime(const QString& text)
{
    m_displayTime = text;
    lblTime->setText(text);
    setNeedsLayout();
    layoutSubviews();
}

// Centres the label by the screen's width, or by the bar's own when the screen reports none, so
// the bar is expected to start at the row's left edge. A text 40 wide on a screen 320 wide gets x
// = 140, y = 20; the box, 6 wider at each side and 4 taller above and below, becomes x = 134, y =
// 16, 52 by 26.
void TimeBarView::layoutSubviews()
{
    UIView::layoutSubviews();
    const CGSize s = OLMessageUI::textSize(lblTime->text(), ChatStyle::kTimeBarTextSize);
    const CGFloat w = UIScreen::mainScreen()->bounds().width() > 0 ? UIScreen::mainScreen()->bounds().width() : bounds().width();
    lblTime->setFrame(CGRect((w - s.width()) / 2, 20, s.width(), 18));
    const CGRect f = lblTime->frame();
    viewBackground->setFrame(CGRect(f.x() - 6, f.y() - 4, f.width() + 12, f.height() + 8));
}

// ---- base ----

BaseMsgCell::BaseMsgCell(const QString& reuseIdentifier) : UITableViewCell(UITableViewCellStyleDefault, reuseIdentifier)
{
    setClipsToBounds(true);
    setSelectionStyle(UITableViewCellSelectionStyleNone);
    setBackgroundColor(UIColor::clearColor());
}

// A null message is stored but not drawn, so the row keeps its old look and the tap handlers,
// which test m_msg, stay quiet. Because of this check the updateUI methods use m_msg without
// testing it; they must not be called before a message is set.
void BaseMsgCell::setMsg(const OLMessageUIPtr& msg)
{
    m_msg = msg;
    if (m_msg)
        updateUI();
}

// The cap insets keep the bubble's corners at their own size while the middle stretches to the
// frame. Left and right bubbles use the same insets, so a new picture for either side has to fit
// them.
UIImage BaseMsgCell::bubbleImage(const QString& name)
{
    return UIImage::imageNamed(name).resizableImageWithCapInsets(getLeftImageEdgeInsets());
}

// Called once from a cell's constructor. The gesture handlers read m_msg when they fire, not when
// they are made, so a reused row reports the message it shows now.
UIImageView* BaseMsgCell::makePortrait()
{
    UIImageView* v = addImageView(contentView());
    v->setClipsToBounds(true);
    v->layer()->setBorderWidth(0.5);
    v->layer()->setBorderColor(kPortraitBorder);
    v->layer()->setCornerRadius(17);
    v->setUserInteractionEnabled(true);
    v->addGestureRecognizer(new UITapGestureRecognizer(this, [this](UIGestureRecognizer*) {
        if (m_delegate && m_msg)
            m_delegate->onTapPortraitForMsg(m_msg);
    }));
    v->addGestureRecognizer(new UILongPressGestureRecognizer(this, [this](UIGestureRecognizer* g) {
        // One report per press: the press's beginning, not its moves and end.
        if (g->state() == UIGestureRecognizerStateBegan && m_delegate && m_msg)
            m_delegate->onLongPressPortraitForMsg(m_msg);
    }));
    return v;
}

// Picks the address by sender. The account's own messages use its portrait, or its mask picture
// under the conditions below; other messages use the buddy's display portrait. With no account and
// no buddy the address stays empty and the placeholder is shown.
void BaseMsgCell::setPortraitImageForImageView(UIImageView* view)
{
    const OLMessage& m = *m_msg->message();
    QString address;
    OLFactory* f = OLFactory::GetInstance();
    const OLAccountPtr account = f->accountManager() ? f->accountManager()->account() : nullptr;
    if (account && m.fromId() == account->userId()) {
        address = account->portrait();
        if (m.role() == 1 && !account->maskPic().isEmpty()) {
            // The mask picture replaces the portrait only for role 1 and only if one is set. A
            // peer known to be a relative still sees the real portrait; a peer that is not found
            // counts as no relative and gets the mask.
            const OLBuddyPtr peer = f->buddyManager() ? f->buddyManager()->findBuddy(m.toId()) : nullptr;
            if (!peer || peer->relationType() != OLBuddy::RelationRelative)
                address = account->maskPic();
        }
    } else if (m_msg->buddy()) {
        address = displayPortrait(*m_msg->buddy());
    }
    const UIImage placeholder = UIImage::imageNamed(QStringLiteral("DefaultPortrait"));
    // Setting the placeholder in the other case matters for reused rows, which would otherwise
    // keep the portrait of the previous sender.
    if (isWebAddress(address))
        loadImageWithURL(view, QUrl(address), placeholder, 0, nullptr, nullptr);
    else
        view->setImage(placeholder);
}

// The bar is rebuilt at each update rather than adjusted. The pointer is cleared right after the
// delete because the early return for an empty frame, which means "no time above this row", leaves
// it as it is; the next update would delete it twice.
void BaseMsgCell::createTimeBarView()
{
    delete m_timeBar;
    m_timeBar = nullptr;
    const CGRect f = m_msg->timeBarFrame();
    if (CGRectIsEmpty(f))
        return;
    m_timeBar = new TimeBarView;
    m_timeBar->setFrame(f);
    contentView()->addSubview(m_timeBar);
    // Must follow setFrame: this call lays the bar out immediately and may fall back on the bar's
    // own width.
    m_timeBar->setDisplayTime(m_msg->displayTime());
}

// Follows the same pattern as the time bar: the old label goes first, so a row reused for a
// message without a name shows none.
void BaseMsgCell::createMemberDisplayNameView()
{
    delete m_memberName;
    m_memberName = nullptr;
    if (!m_msg->shouldShowMemberDisplayName())
        return;
    m_memberName = addLabel(contentView(), ChatStyle::memberNameFont(), ChatStyle::memberName());
    m_memberName->setFrame(m_msg->memberDisplayNameFrame());
    m_memberName->setText(m_msg->buddyDisplayName());
}

// Sets both marks on every call, since a reused row may still show the previous message's state.
// Failed shows the error mark, Sending runs the spinner, and any other status hides both.
void BaseMsgCell::applySendState(UIImageView* error, UIActivityIndicatorView* indicator)
{
    const int status = m_msg->message()->sendStatus();
    error->setFrame(m_msg->errorInfoFrame());
    error->setImage(UIImage::imageNamed(QStringLiteral("Chat_send_failed")));
    error->setHidden(status != OLMessageSendStatus::Failed);
    indicator->setFrame(m_msg->indicatorFrame());
    if (status == OLMessageSendStatus::Sending)
        indicator->startAnimating();
    else
        indicator->stopAnimating();
}

// ---- tip ----

TableTipMsgCell::TableTipMsgCell() : BaseMsgCell(QStringLiteral("TableTipMsgCell"))
{
    // Added before the label so that the text is drawn over the dark box.
    viewBackground = new UIView;
    viewBackground->setBackgroundColor(ChatStyle::timeBarFill());
    viewBackground->layer()->setCornerRadius(2);
    viewBackground->setClipsToBounds(true);
    contentView()->addSubview(viewBackground);
    lblTipMsg = addLabel(contentView(), ChatStyle::tipRowFont(), UIColor::whiteColor());
    lblTipMsg->setNumberOfLines(0);
    lblTipMsg->setTextAlignment(NSTextAlignmentCenter);
}

// The box is derived from the tip's frame with margins of 6 at the sides and 4 above and below: a
// tip at (60, 30) sized 200 by 20 gets a box at (54, 26) sized 212 by 28.
void TableTipMsgCell::updateUI()
{
    lblTipMsg->setFrame(m_msg->tipInfoFrame());
    const CGRect f = lblTipMsg->frame();
    viewBackground->setFrame(CGRect(f.x() - 6, f.y() - 4, f.width() + 12, f.height() + 8));
    createTimeBarView();
    lblTipMsg->setText(m_msg->message()->content());
}

// ---- text ----

TableTextCell::TableTextCell() : BaseMsgCell(QStringLiteral("TableTextCell"))
{
    imgViewPortrait = makePortrait();
    imgViewBk = addImageView(contentView());
    lblMsg = new DTAttributedLabel;
    // The top inset moves the text down inside its label; updateUI reads it back and adds it to
    // the height, so the value can be changed here alone.
    lblMsg->setEdgeInsets(UIEdgeInsetsMake(3, 0, 0, 0));
    lblMsg->setBackgroundColor(UIColor::clearColor());
    contentView()->addSubview(lblMsg);
    imgViewError = addImageView(contentView());
    indicatorSending = addIndicator(contentView());
    // The press is recognised on the whole row, not only on the bubble, though the menu is placed
    // by the bubble.
    addGestureRecognizer(new UILongPressGestureRecognizer(this, &TableTextCell::longPress));
    // The delegate is cast across to QObject and the method is called by name. A delegate that is
    // no QObject ignores the link, and a renamed or non-invokable "openTextLink" would fail only
    // at run time, with no compile error.
    lblMsg->setLinkHandler([this](const QString& href) {
        // Links of a text go to the chat screen, which opens web pages in the in-app page only.
        if (auto* d = dynamic_cast<QObject*>(m_delegate))
            QMetaObject::invokeMethod(d, "openTextLink", Q_ARG(QString, href));
    });
}

void TableTextCell::updateUI()
{
    imgViewPortrait->setFrame(m_msg->portraitFrame());
    imgViewBk->setFrame(m_msg->textTextBkFrame());
    // The text's measured height is its own (taken with no insets) and the label draws it below its top inset:
    // the frame is taller by the inset, or the last line's descenders and an emoticon's foot are cut off.
    CGRect text = m_msg->textTextFrame();
    // With the inset of 3 set in the constructor, a text measured 18 high gets a frame 21 high.
    text.setHeight(text.height() + lblMsg->edgeInsets().top);
    lblMsg->setFrame(text);
    applySendState(imgViewError, indicatorSending);
    createTimeBarView();
    createMemberDisplayNameView();
    setPortraitImageForImageView(imgViewPortrait);
    imgViewBk->setImage(bubbleImage(isSent() ? QStringLiteral("Cell_bk_right") : QStringLiteral("Cell_bk_left")));
    lblMsg->setAttributedString(m_msg->contentAttributedString());
}

// A long press reports several states; acting only on Began opens one menu per press.
void TableTextCell::longPress(UIGestureRecognizer* g)
{
    if (g->state() != UIGestureRecognizerStateBegan || !m_msg)
        return;
    m_menuRect = imgViewBk->frame();
    // A menu closed by the user deletes itself (WA_DeleteOnClose), so m_menu has to be a pointer
    // that turns null by then. Deleting null does nothing; a menu still open is replaced by the
    // new one.
    delete m_menu.data();
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The edit menu's look: white titles on the dark of toasts.
    auto rgba = [](const UIColor& c) { return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha()); };
    // The first arg call fills %1 and %2 together; each later call fills the lowest marker left,
    // so the font size must come third and the selection colour last.
    menu->setStyleSheet(QStringLiteral("QMenu { background: %1; border: none; padding: 2px; }"
                                       "QMenu::item { color: %2; padding: 8px 18px; font-size: %3px; }"
                                       "QMenu::item:selected { background: %4; }")
                            .arg(rgba(OLPalette::overlay()), rgba(OLPalette::onAccent()))
                            .arg(int(OLType::kFootnote))
                            .arg(rgba(OLPalette::textSecondary())));
    QAction* copy = menu->addAction(QStringLiteral("复制"));
    connect(copy, &QAction::triggered, this, [this] { onMenuCopy(); });
    m_menu = menu;
    // Above the bubble and centred on it, as an edit menu stands.
    const QRect r = imgViewBk->geometry();
    const QSize size = menu->sizeHint();
    // The bubble's geometry is relative to contentView, hence the mapping through it. With the
    // bubble's centre at x = 200 and its top at 100, a menu 60 by 36 opens at (170, 62), leaving a
    // gap of 2. popup returns at once, so the menu has to live on the heap beyond this method.
    menu->popup(contentView()->mapToGlobal(QPoint(r.center().x() - size.width() / 2, r.top() - size.height() - 2)));
}

// The cast of a null pointer gives null, so a menu that was never opened or has already deleted
// itself counts as not visible.
bool TableTextCell::isMenuVisible() const
{
    auto* menu = qobject_cast<QMenu*>(m_menu.data());
    return menu && menu->isVisible();
}

// Copies the text as it was typed: the font wrapping is taken off and the escapes are read back,
// so an escaped "<" reaches the clipboard as "<".
void TableTextCell::pasteCurrentText()
{
    if (m_msg)
        QApplication::clipboard()->setText(MessageItem::typedText(m_msg->message()->content()));
}

// ---- picture ----

TablePictureCell::TablePictureCell() : BaseMsgCell(QStringLiteral("TablePictureCell"))
{
    imgViewPortrait = makePortrait();
    imgViewPicture = addImageView(contentView());
    imgViewPicture->setClipsToBounds(true);
    // Aspect fill lets the picture run past its frame on one axis, which is why the view also
    // clips.
    imgViewPicture->setContentMode(UIViewContentModeScaleAspectFill);
    imgViewPicture->setUserInteractionEnabled(true);
    imgViewPicture->addGestureRecognizer(new UITapGestureRecognizer(this, [this](UIGestureRecognizer*) {
        if (m_delegate && m_msg)
            m_delegate->onPictureCellTapPictureForMsg(m_msg);
    }));
    // The mask lies over the picture, so it must not take touches; otherwise the tap handler of
    // the picture below would not fire.
    imgViewMask = addImageView(contentView());
    imgViewMask->setUserInteractionEnabled(false);
    imgViewError = addImageView(contentView());
    indicatorSending = addIndicator(contentView());
}

// Replaces the list for all picture cells at once. An empty list brings back the default folders.
void TablePictureCell::setLocalPictureFolders(const QStringList& folders) { localFolders() = folders; }

// Tells whether a local file lies inside one of the allowed folders. The canonical path has links
// and ".." resolved, so a path is judged by where it really ends; a file that does not exist has
// an empty one and is refused.
bool TablePictureCell::isAllowedLocalPicture(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonical.isEmpty())
        return false;
    QStringList folders = localFolders();
    // The defaults are worked out at each call, so a change in what userPath returns takes effect
    // without setting the list again.
    if (folders.isEmpty())
        folders = {QDir::tempPath() + QStringLiteral("/familyclient-chat"), OLPersistentHelper::userPath()};
    for (const QString& folder : folders) {
        const QString root = QFileInfo(folder).canonicalFilePath();
        // The added slash keeps "/data/pics" from matching "/data/pics2/a.jpg". The test for an
        // empty root is needed too: a missing folder resolves to an empty text, and with the slash
        // added that would match every absolute path.
        if (!root.isEmpty() && canonical.startsWith(root + QLatin1Char('/')))
            return true;
    }
    return false;
}

void TablePictureCell::updateUI()
{
    imgViewPortrait->setFrame(m_msg->portraitFrame());
    imgViewPicture->setFrame(m_msg->picturePictureViewFrame());
    imgViewMask->setFrame(imgViewPicture->frame());
    applySendState(imgViewError, indicatorSending);
    createTimeBarView();
    createMemberDisplayNameView();
    setPortraitImageForImageView(imgViewPortrait);
    const QString source = m_msg->message()->firstFrame();
    // A web address is fetched, a file in an allowed folder is read, and anything else clears the
    // view so that a reused row does not show the previous picture.
    if (isWebAddress(source))
        setImageWithURL(imgViewPicture, QUrl(source), UIActivityIndicatorViewStyleGray);
    else if (isAllowedLocalPicture(source))
        imgViewPicture->setImage(UIImage::imageWithContentsOfFile(source));
    else
        imgViewPicture->setImage(UIImage());
    imgViewMask->setImage(bubbleImage(isSent() ? QStringLiteral("Voice_mask_right") : QStringLiteral("Voice_mask_left")));
}

// ---- voice ----

void MsgVoicePlayer::setFactory(Factory factory) { playerFactory() = std::move(factory); }

// Returns null while no factory is set; play then treats the voice as not started.
std::unique_ptr<MsgVoicePlayer> MsgVoicePlayer::make() { return playerFactory() ? playerFactory()() : nullptr; }

TableVoiceCell::TableVoiceCell() : BaseMsgCell(QStringLiteral("TableVoiceCell"))
{
    imgViewPortrait = makePortrait();
    btnPlay = new UIButton;
    btnPlay->addTarget(this, &TableVoiceCell::btnPlayPressed, UIControlEventTouchUpInside);
    contentView()->addSubview(btnPlay);
    lblDuration = addLabel(contentView(), ChatStyle::voiceDurationFont(), UIColor::darkGrayColor());
    imgViewUnread = addImageView(contentView());
    imgViewUnread->setBackgroundColor(ChatStyle::unreadDot());
    imgViewUnread->layer()->setCornerRadius(2.5);
    imgViewError = addImageView(contentView());
    indicatorSending = addIndicator(contentView());
}

// Stopping here, while the button still exists, invalidates the timer, whose handler holds a bare
// pointer to this cell.
TableVoiceCell::~TableVoiceCell() { stopPlay(); }

// Without a handler, pressing play neither looks up nor downloads a voice file.
void TableVoiceCell::setMsgHandler(MsgHandler* handler) { m_handler = handler; }

void TableVoiceCell::prepareForReuse()
{
    // A reused row must not play on for the message it showed before.
    stopPlay();
    BaseMsgCell::prepareForReuse();
}

void TableVoiceCell::updateUI()
{
    // Any redraw ends playback or a pending download, even when the message is the same one.
    // setMsg has already stored the new message by now, so the picture stopPlay restores is for
    // the new message's side.
    if (m_isPlaying || m_willPlay)
        stopPlay();
    m_isPlaying = false;
    const OLMessage& m = *m_msg->message();
    imgViewPortrait->setFrame(m_msg->portraitFrame());
    btnPlay->setFrame(m_msg->voicePlayButtonFrame());
    lblDuration->setFrame(m_msg->voiceDurationFrame());
    indicatorSending->setFrame(m_msg->indicatorFrame());
    // The spinner also runs during a voice download. Setting it from the send status after
    // stopPlay ends a spinner left over from a cancelled download.
    if (m.sendStatus() == OLMessageSendStatus::Sending)
        indicatorSending->startAnimating();
    else
        indicatorSending->stopAnimating();
    imgViewUnread->setFrame(m_msg->voiceImgUnreadFrame());
    imgViewUnread->setHidden(m.isMediaPlayed());
    imgViewError->setFrame(m_msg->errorInfoFrame());
    imgViewError->setImage(UIImage::imageNamed(QStringLiteral("Chat_send_failed")));
    imgViewError->setHidden(m.sendStatus() != OLMessageSendStatus::Failed);
    const bool sent = isSent();
    btnPlay->setBackgroundImage(bubbleImage(sent ? QStringLiteral("Cell_bk_right") : QStringLiteral("Cell_bk_left")), UIControlStateNormal);
    btnPlay->setBackgroundImage(bubbleImage(sent ? QStringLiteral("Cell_bk_right_highlight") : QStringLiteral("Cell_bk_left_highlight")),
                                UIControlStateHighlighted);
    resumePlayButtonToDefaultImage();
    createTimeBarView();
    createMemberDisplayNameView();
    setPortraitImageForImageView(imgViewPortrait);
    // An unset length is shown as 0 rather than as the marker value; a length of 7 reads 7".
    const int length = m.mediaLength() == OLMessage::kUnsetLength ? 0 : m.mediaLength();
    lblDuration->setText(QStringLiteral("%1\"").arg(length));
    // Reads the button's width, so it has to come after the button's frame is set above.
    adjustWaveIconPos();
}

// The delegate hears of each press first, whether it starts or stops the voice. m_isPlaying is
// read only afterwards, so a delegate that stops other rows here must leave this one alone:
// stopped there, it would start again at once.
void TableVoiceCell::btnPlayPressed()
{
    if (m_delegate)
        m_delegate->onVoiceCellBeforePlay(this);
    if (m_isPlaying)
        stopPlay();
    else
        startDownloadAndPlay();
}

// Plays straight away when the handler already has a file for the message; otherwise it starts a
// download and leaves the playing to onDownloaded.
void TableVoiceCell::startDownloadAndPlay()
{
    if (!m_msg || !m_handler)
        return;
    const OLMessage& m = *m_msg->message();
    // A message without a messageTid is looked up by its local id. onDownloaded makes the same
    // choice on the message it receives, and the two must stay alike for the file to be found.
    const QString id = m.messageTid().isEmpty() ? m.localId() : m.messageTid();
    const QString path = m_handler->getMessageAudioById(id);
    if (!path.isEmpty()) {
        play(path);
        return;
    }
    // m_willPlay marks a download that should end in playback, and stopPlay clears it. The
    // disabled button keeps a second press from starting a second download. All this is set before
    // the request, so even an immediate answer finds it ready.
    m_willPlay = true;
    btnPlay->setEnabled(false);
    indicatorSending->startAnimating();
    QPointer<TableVoiceCell> self(this);
    // stopPlay and play both raise the counter, so an answer carrying an older number belongs to a
    // cancelled request. The guarded pointer covers a cell that was destroyed meanwhile.
    const quint64 generation = m_playGeneration;
    m_handler->asyncDownloadVoiceFile(m.content(), m_msg->message(), OLError(),
                                      [self, generation](bool ok, const OLMessagePtr& message, const OLError& error) {
                                          // A row reused for another message meanwhile drops the answer.
                                          if (self && self->m_playGeneration == generation)
                                              self->onDownloaded(ok, message, error);
                                      });
}

// Ends the waiting state first, whatever the result. A failure goes to the delegate; after a
// success the path is looked up again by id, and nothing plays if it is empty.
void TableVoiceCell::onDownloaded(bool success, const OLMessagePtr& message, const OLError& error)
{
    btnPlay->setEnabled(true);
    indicatorSending->stopAnimating();
    if (!success) {
        if (m_delegate)
            m_delegate->onVoiceCellDownloadVoiceFileError(error);
        return;
    }
    if (!m_willPlay || !message || !m_handler)
        return;
    const QString id = message->messageTid().isEmpty() ? message->localId() : message->messageTid();
    const QString path = m_handler->getMessageAudioById(id);
    if (!path.isEmpty())
        play(path);
}

// Starts a new player, and marks the message as played only once the start has worked.
void TableVoiceCell::play(const QString& path)
{
    m_player = MsgVoicePlayer::make();
    // Raised here as well, so that an end report from an earlier playback can no longer stop this
    // one.
    const quint64 generation = ++m_playGeneration;
    QPointer<TableVoiceCell> self(this);
    // The path stays UTF-8 from here to the file system.
    const bool started = m_player && m_player->startPlay(path, [self, generation] {
        // The end report is queued to the application's thread instead of handled in place:
        // stopPlay destroys the player, which must not happen inside the player's own callback.
        // The checks run when the queued call does, as the cell may be gone or reused by then.
        QMetaObject::invokeMethod(qApp, [self, generation] {
            if (self && self->m_playGeneration == generation)
                self->stopPlay();
        }, Qt::QueuedConnection);
    });
    // Covers both a missing player and a refused start. The message keeps its unread mark and the
    // button its default picture.
    if (!started) {
        m_player.reset();
        m_willPlay = false;
        return;
    }
    m_isPlaying = true;
    m_picIndex = 0;
    // Repeats every half second until stopPlay invalidates it; the default picture stays up until
    // the first tick.
    m_timer = NSTimer::scheduledTimerWithTimeInterval(0.5, this, [this](NSTimer*) { playTimerFunction(); }, true);
    if (m_handler)
        m_handler->asyncSetMessageAudioPlayed(m_msg->message());
    // The flag is also set on the message itself, so a later redraw keeps the dot hidden without
    // waiting for the handler's asynchronous call.
    m_msg->message()->setIsMediaPlayed(true);
    imgViewUnread->setHidden(true);
}

// The index runs 0, 1, 2 and back to 0, which shows the pictures ending in play1, play2 and play3
// in turn.
void TableVoiceCell::playTimerFunction()
{
    const QString name = isSent() ? QStringLiteral("Voice_right_play%1") : QStringLiteral("Voice_left_play%1");
    btnPlay->setImage(UIImage::imageNamed(name.arg(m_picIndex + 1)), UIControlStateNormal);
    m_picIndex = (m_picIndex + 1) % 3;
}

// Cancels both a running playback and a pending download. It can be called at any time and
// repeatedly: the timer and the player are tested before use and cleared afterwards.
void TableVoiceCell::stopPlay()
{
    m_willPlay = false;
    m_isPlaying = false;
    // Raised before the player is stopped, so that an end report set off by the stopping itself is
    // dropped.
    ++m_playGeneration;
    if (m_timer)
        m_timer->invalidate();
    m_timer = nullptr;
    if (m_player)
        m_player->stopPlay();
    m_player.reset();
    // A cell may be destroyed or prepared for reuse before it was ever given a message, and the
    // default picture depends on the message's side.
    if (m_msg)
        resumePlayButtonToDefaultImage();
    // Needed after a cancelled download: its answer is dropped, so onDownloaded will not enable
    // the button again.
    btnPlay->setEnabled(true);
}

void TableVoiceCell::resumePlayButtonToDefaultImage()
{
    btnPlay->setImage(UIImage::imageNamed(isSent() ? QStringLiteral("Voice_right_default") : QStringLiteral("Voice_left_default")),
                      UIControlStateNormal);
}

// Places the wave 15 points from the bubble's outer edge by giving the rest of the width to the
// opposite inset. For a button 100 wide, a sent message gets left 73 and right 15, which leaves
// exactly 12 points for the picture; a received one gets the mirror image.
void TableVoiceCell::adjustWaveIconPos()
{
    const CGFloat w = btnPlay->frame().width();
    const CGFloat i = 12; // the wave pictures are 12 points wide
    if (isSent())
        btnPlay->setImageEdgeInsets(UIEdgeInsetsMake(0, w - 15 - i, 0, 15));
    else
        btnPlay->setImageEdgeInsets(UIEdgeInsetsMake(0, 15, 0, w - 15 - i));
}

// ---- call record ----

TableChatHistoryCell::TableChatHistoryCell() : BaseMsgCell(QStringLiteral("TableChatHistoryCell"))
{
    imgViewPortrait = makePortrait();
    imgViewBk = addImageView(contentView());
    imgViewType = addImageView(contentView());
    lblTip = addLabel(contentView(), ChatStyle::historyTipFont(), ChatStyle::warmText());
}

// Unlike the text and picture rows, this one shows no error mark or spinner.
void TableChatHistoryCell::updateUI()
{
    createTimeBarView();
    createMemberDisplayNameView();
    setPortraitImageForImageView(imgViewPortrait);
    imgViewBk->setImage(bubbleImage(isSent() ? QStringLiteral("Cell_bk_right") : QStringLiteral("Cell_bk_left")));
    imgViewPortrait->setFrame(m_msg->portraitFrame());
    imgViewBk->setFrame(m_msg->chatBackgroundFrame());
    imgViewType->setFrame(m_msg->chatTypeIconFrame());
    lblTip->setFrame(m_msg->chatTextFrame());
    lblTip->setText(m_msg->getChatHistoryText());
    // The choice by type below lets only 9 to 12 and 50 to 53 reach this cell, so a single
    // comparison separates the video range from the audio one.
    const bool video = m_msg->message()->type() >= 50;
    const QString icon = video ? QStringLiteral("ChatHistory_video") : QStringLiteral("ChatHistory_audio");
    imgViewType->setImage(UIImage::imageNamed(isSent() ? icon + QStringLiteral("_right") : icon));
}

// ---- operation card ----

TableOperationCell::TableOperationCell() : BaseMsgCell(QStringLiteral("TableOperationCell"))
{
    viewBackground = new UIView;
    viewBackground->setBackgroundColor(UIColor::whiteColor());
    viewBackground->layer()->setCornerRadius(6);
    viewBackground->layer()->setBorderWidth(0.8);
    viewBackground->layer()->setBorderColor(ChatStyle::operationBorder());
    viewBackground->setClipsToBounds(true);
    contentView()->addSubview(viewBackground);
    lblTitle = addLabel(contentView(), ChatStyle::operationTitleFont(), ChatStyle::operationTitle());
    lblTitle->setNumberOfLines(0);
    lblPublishTime = addLabel(contentView(), ChatStyle::operationTimeFont(), ChatStyle::operationTime());
    lblPublishTime->setTextAlignment(NSTextAlignmentRight);
    imgViewContent = addImageView(contentView());
    imgViewContent->setContentMode(UIViewContentModeScaleAspectFill);
    imgViewContent->setClipsToBounds(true);
    lblContent = addLabel(contentView(), ChatStyle::operationContentFont(), ChatStyle::operationContent());
    lblContent->setNumberOfLines(0);
    // The bar is the only part that opens the link; taps on the title, picture or text do nothing
    // here. Its label and arrow are its own subviews and are placed in its coordinates.
    viewBottomBar = new UIView;
    contentView()->addSubview(viewBottomBar);
    lblReadAll = addLabel(viewBottomBar, ChatStyle::operationReadAllFont(), ChatStyle::operationTitle());
    lblReadAll->setText(QStringLiteral("阅读全文"));
    imgViewArrow = addImageView(viewBottomBar);
    imgViewArrow->setImage(UIImage::imageNamed(QStringLiteral("Chat_card_arrow")));
    // Only the size counts here; updateUI reads it back and works out the position.
    imgViewArrow->setFrame(CGRect(0, 0, 8, 13));
    viewBottomBar->addGestureRecognizer(new UITapGestureRecognizer(this, [this](UIGestureRecognizer*) {
        if (m_delegate && m_msg)
            m_delegate->onOperationLinkTapForMsg(m_msg);
    }));
}

void TableOperationCell::updateUI()
{
    createTimeBarView();
    const OLMessage& m = *m_msg->message();
    // A message with no server time shows an empty date; otherwise the milliseconds are turned
    // into a local date.
    lblPublishTime->setText(m.serverTime() == OLMessage::kUnsetTime ? QString()
                                                                    : QDateTime::fromMSecsSinceEpoch(m.serverTime()).toString(QStringLiteral("yyyy.MM.dd")));
    // The card may be missing. Title, text and picture are then emptied, so a reused row does not
    // show the previous card.
    const auto& card = m.businessChannelContent();
    lblTitle->setText(card ? card->title() : QString());
    lblContent->setText(card ? card->content() : QString());
    if (card && isWebAddress(card->picture()))
        setImageWithURL(imgViewContent, QUrl(card->picture()), UIActivityIndicatorViewStyleGray);
    else
        imgViewContent->setImage(UIImage());
    viewBackground->setFrame(m_msg->operationBackgroundFrame());
    lblTitle->setFrame(m_msg->operationTitleFrame());
    lblPublishTime->setFrame(m_msg->operationTimeFrame());
    lblContent->setFrame(m_msg->operationContentFrame());
    imgViewContent->setFrame(m_msg->operationImageFrame());
    viewBottomBar->setFrame(m_msg->operationBottomBarFrame());
    // Taken after the bar's frame is set. In a bar 280 by 40 the label is 260 wide, and the arrow,
    // 8 by 13, stands at x = 269, y = 13.5: 3 points from the right edge and centred in height.
    const CGRect bar = viewBottomBar->bounds();
    lblReadAll->setFrame(CGRect(0, 0, bar.width() - 20, bar.height()));
    const CGSize a = imgViewArrow->frame().size();
    imgViewArrow->setFrame(CGRect(bar.width() - a.width() - 3, (bar.height() - a.height()) / 2, a.width(), a.height()));
}

// ---- share card ----

TableShareLinkCell::TableShareLinkCell() : BaseMsgCell(QStringLiteral("TableShareLinkCell"))
{
    imgViewPortrait = makePortrait();
    imgViewBk = addImageView(contentView());
    lblTitle = addLabel(contentView(), ChatStyle::shareTitleFont(), ChatStyle::warmText());
    imgViewSnapshot = addImageView(contentView());
    imgViewSnapshot->setClipsToBounds(true);
    imgViewSnapshot->layer()->setBorderWidth(0.5);
    imgViewSnapshot->layer()->setBorderColor(kPortraitBorder);
    imgViewSnapshot->layer()->setCornerRadius(3);
    imgViewSnapshot->setContentMode(UIViewContentModeScaleAspectFill);
    imgViewPlay = addImageView(contentView());
    imgViewPlay->setImage(UIImage::imageNamed(QStringLiteral("ShareLink_play")));
    // Fixes the size once; updateUI only moves the centre.
    imgViewPlay->setFrame(CGRect(0, 0, 20, 20));
    lblContent = new DTAttributedLabel;
    lblContent->setBackgroundColor(UIColor::clearColor());
    contentView()->addSubview(lblContent);
    viewLine = new UIView;
    viewLine->setBackgroundColor(ChatStyle::shareSeparator());
    contentView()->addSubview(viewLine);
    lblViewDetail = addLabel(contentView(), ChatStyle::shareDetailFont(), ChatStyle::operationTime());
    lblViewDetail->setText(QStringLiteral("查看详情"));
    lblViewDetail->setTextAlignment(NSTextAlignmentRight);
    // The recogniser sits on the row itself, so a tap outside the bubble opens the share too.
    addGestureRecognizer(new UITapGestureRecognizer(this, [this](UIGestureRecognizer*) {
        if (m_delegate && m_msg)
            m_delegate->onShareLinkTapForMsg(m_msg);
    }));
}

void TableShareLinkCell::updateUI()
{
    createTimeBarView();
    createMemberDisplayNameView();
    setPortraitImageForImageView(imgViewPortrait);
    imgViewBk->setImage(bubbleImage(isSent() ? QStringLiteral("Cell_bk_right") : QStringLiteral("Cell_bk_left")));
    imgViewPortrait->setFrame(m_msg->portraitFrame());
    imgViewBk->setFrame(m_msg->shareBackgroundFrame());
    lblTitle->setFrame(m_msg->shareTitleFrame());
    imgViewSnapshot->setFrame(m_msg->shareSnapshotFrame());
    lblContent->setFrame(m_msg->shareContentFrame());
    // Depends on the snapshot's frame set just above. The play mark then starts hidden on each
    // update and is shown again only for a forwarded post of type 3.
    imgViewPlay->setCenter(imgViewSnapshot->center());
    imgViewPlay->setHidden(true);
    const OLMessage& m = *m_msg->message();
    const UIImage textPlaceholder = UIImage::imageNamed(QStringLiteral("ShareLink_text"));
    // Only web addresses are loaded. An empty address or a local path shows the given placeholder,
    // which also replaces a picture left from an earlier message.
    auto loadSnapshot = [this](const QString& address, const UIImage& placeholder) {
        if (isWebAddress(address))
            loadImageWithURL(imgViewSnapshot, QUrl(address), placeholder, 0, nullptr, nullptr);
        else
            imgViewSnapshot->setImage(placeholder);
    };
    // A missing question, or one with an empty title, takes the fixed title; a missing one also
    // yields an empty address and so the placeholder.
    if (m.type() == OLMessageType::ShareQuestion) {
        const auto& q = m.shareQuestion();
        lblTitle->setText(q && !q->title().isEmpty() ? q->title() : QStringLiteral("猜题"));
        loadSnapshot(q ? q->pic() : QString(), UIImage::imageNamed(QStringLiteral("question_guess")));
    } else {
        // The last title is the fallback for whatever type is neither of the two named ones, so a
        // new share type would get it until it has a case of its own.
        lblTitle->setText(m.type() == OLMessageType::ForwardBabyShare     ? QStringLiteral("秀宝宝，赢大奖")
                          : m.type() == OLMessageType::ForwardHotMomShare ? QStringLiteral("辣妈秀，赢大奖")
                                                                          : QStringLiteral("来自匿名圈的消息"));
        const auto& post = m.forward();
        // Such a post supplies its own first picture, and value(0) gives an empty text for an
        // empty list, which leads to the placeholder. Other posts, and messages without one, use
        // the message's first frame.
        if (post && post->type() == 3) {
            loadSnapshot(post->pictures().value(0), textPlaceholder);
            imgViewPlay->setHidden(false);
        } else {
            loadSnapshot(m.firstFrame(), textPlaceholder);
        }
    }
    const auto& text = m_msg->shareContentAttributedString();
    // An absent text is set as an empty string, since skipping the call would leave the previous
    // message's text in place.
    lblContent->setAttributedString(text ? *text : NSAttributedString());
    lblViewDetail->setFrame(m_msg->shareViewDetailFrame());
    viewLine->setFrame(m_msg->shareLineFrame());
}

// ---- choice by type ----

QString OLMsgCellIdentifier(int type)
{
    // These names must match the ones OLMakeMsgCell compares and the reuse identifiers the
    // constructors pass on. A new type needs its case here and, for a new kind of cell, there as
    // well; otherwise it ends as an empty placeholder row.
    if (type == OLMessageType::GroupStatus)
        return QStringLiteral("TableTipMsgCell");
    if (type == OLMessageType::Text)
        return QStringLiteral("TableTextCell");
    if (type == OLMessageType::Picture)
        return QStringLiteral("TablePictureCell");
    if (type == OLMessageType::Audio)
        return QStringLiteral("TableVoiceCell");
    // Both call ranges share one cell, which tells them apart by the type itself.
    if ((type >= 9 && type <= 12) || (type >= 50 && type <= 53))
        return QStringLiteral("TableChatHistoryCell");
    if (type == OLMessageType::BusinessChannel)
        return QStringLiteral("TableOperationCell");
    if (type >= 30 && type <= 33)
        return QStringLiteral("TableShareLinkCell");
    return QStringLiteral("TablePlaceholderCell");
}

UITableViewCell* OLMakeMsgCell(const QString& identifier)
{
    if (identifier == QLatin1String("TableTipMsgCell"))
        return new TableTipMsgCell;
    if (identifier == QLatin1String("TableTextCell"))
        return new TableTextCell;
    if (identifier == QLatin1String("TablePictureCell"))
        return new TablePictureCell;
    if (identifier == QLatin1String("TableVoiceCell"))
        return new TableVoiceCell;
    if (identifier == QLatin1String("TableChatHistoryCell"))
        return new TableChatHistoryCell;
    if (identifier == QLatin1String("TableOperationCell"))
        return new TableOperationCell;
    if (identifier == QLatin1String("TableShareLinkCell"))
        return new TableShareLinkCell;
    // An unknown identifier still gives a usable row. It is a plain UITableViewCell and not a
    // BaseMsgCell, so the caller must check the kind of cell before handing it a message.
    auto* cell = new UITableViewCell(UITableViewCellStyleDefault, QStringLiteral("TablePlaceholderCell"));
    cell->setSelectionStyle(UITableViewCellSelectionStyleNone);
    return cell;
}
