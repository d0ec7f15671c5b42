#include "ChatScreenshots.h"

#include "AnonyChatTipViewController.h"
#include "ChatEmotionViewController.h"
#include "ChatInputViewController.h"
#include "ChatViewController.h"
#include "FixedStickerList.h"
#include "GroupVC.h"
#include "MessageBoxCell.h"
#include "RecordTipImpl.h"
#include "SurpriseViewController.h"

#include "Base/OLFactory.h"
#include "Common/BaseViewController.h"
#include "Helper/OLPersistentHelper.h"
#include "Manager/Model/OLNormalBuddyList.h"
#include "Manager/Model/OLQuestion.h"
#include "Manager/OLGroupGameManager.h"
#include "Manager/OLGroupManager.h"
#include "ServiceScreenshots.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QTextStream>

#include <algorithm>

namespace {

OLMessagePtr row(int type, bool mine, const QString& content, qint64 minutesAgo)
{
    auto m = std::make_shared<OLMessage>();
    m->setType(type);
    m->setRole(1);
    m->setFromId(mine ? QStringLiteral("10001") : QStringLiteral("20002"));
    m->setToId(mine ? QStringLiteral("20002") : QStringLiteral("10001"));
    m->setContent(content);
    m->setServerTime(QDateTime::currentMSecsSinceEpoch() - minutesAgo * 60000);
    m->setMessageTid(QStringLiteral("shot%1").arg(minutesAgo));
    return m;
}

// One of our photos (resources/images) as a picture message's file: a JPEG in the chat's temporary folder, where
// picture rows read local pictures from.
QString photoFile(const QString& name)
{
    const QString folder = QDir::tempPath() + QStringLiteral("/familyclient-chat");
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/scene-") + name + QStringLiteral(".jpg");
    if (!QFileInfo::exists(path))
        UIImage::imageNamed(name).pixmap().save(path, "JPEG", 85);
    return path;
}

// Newest first, as a page comes.
OLMessageList history()
{
    OLMessageList list;
    list << row(OLMessageType::Text, true, QStringLiteral("好的，周末见:/微笑"), 1);
    auto voice = row(OLMessageType::Audio, false, QString(), 2);
    voice->setMediaLength(12);
    list << voice;
    auto card = row(OLMessageType::BusinessChannel, false, QString(), 5);
    auto content = std::make_shared<OLBusinessChannelContent>();
    content->setTitle(QStringLiteral("家庭相册上线啦"));
    content->setContent(QStringLiteral("把全家的照片放在一起，随时翻看。"));
    content->setLinkUrl(QStringLiteral("https://example.org/album"));
    card->setBusinessChannelContent(content);
    list << card;
    auto share = row(OLMessageType::ForwardBabyShare, true, QString(), 8);
    share->setForward(std::make_shared<OLShare>());
    list << share;
    auto missed = row(52, false, QString(), 50);
    list << missed;
    auto call = row(10, true, QString(), 52);
    call->setMediaLength(185);
    list << call;
    auto picture = row(OLMessageType::Picture, false, QString(), 120);
    picture->setImgWidth(400);
    picture->setImgHeight(300);
    picture->setFirstFrame(photoFile(QStringLiteral("chat_photo_garden")));
    list << picture;
    list << row(OLMessageType::Text, false, QStringLiteral("看这个 https://example.org 电话 13800138000 :/大笑:/玫瑰"), 130);
    list << row(OLMessageType::Text, false, QStringLiteral("<img src='x' width='9999'> <b>原样显示</b>"), 131);
    list << row(OLMessageType::GroupStatus, false, QStringLiteral("你们已经是好友了，开始聊天吧"), 200);
    return list;
}

// Message-box entries: a relation request, a stranger's chat with unread messages, a group chat, a notice.
QList<OLMessageInfoPtr> boxEntries()
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    auto entry = [now](int type, const QString& name, qint64 minutesAgo) {
        auto e = std::make_shared<OLMessageInfo>();
        e->type = type;
        e->friendId = QStringLiteral("2000%1").arg(type);
        e->friendName = name;
        e->createAt = now - minutesAgo * 60000;
        return e;
    };
    auto request = entry(600, QStringLiteral("李娟"), 3);
    auto chat = entry(655, QStringLiteral("王芳"), 20);
    chat->maskName = QStringLiteral("小雨");
    chat->msgUnread = 3;
    chat->chatMessage = std::make_shared<OLMessage>();
    chat->chatMessage->setType(OLMessageType::Text);
    chat->chatMessage->setContent(QStringLiteral("周末一起去公园吗:/微笑"));
    auto group = entry(625, QString(), 90);
    group->message = std::make_shared<OLGroupMessageInfo>();
    group->message->toGroupName = QStringLiteral("张家亲友群");
    group->message->fromUserName = QStringLiteral("张伟");
    group->message->type = 4;
    group->msgUnread = 1;
    auto notice = entry(601, QStringLiteral("托维玛团队"), 60 * 26);
    notice->content = QStringLiteral("欢迎来到托维玛，和家人一起分享生活:/太阳");
    notice->msgRead = true;
    return {request, chat, group, notice};
}

// The one-to-one chat's rows, oldest first: every kind from both sides.
QList<OLMessagePtr> oneToOneRows()
{
    QList<OLMessagePtr> rows;
    auto add = [&rows](int type, bool mine, const QString& content, qint64 minutesAgo) {
        rows.append(row(type, mine, content, minutesAgo));
        return rows.last();
    };
    add(8, false, QString(), 300);
    add(OLMessageType::Text, false, QStringLiteral("<font>周末带孩子回家吃饭吗？:/微笑</font>"), 240);
    add(OLMessageType::Text, true, MessageItem::wrappedText(QStringLiteral("好呀，<b>一定</b>回去！电话 13800138000")), 239);
    auto voiceIn = add(OLMessageType::Audio, false, QString(), 200);
    voiceIn->setMediaLength(8);
    auto voiceOut = add(OLMessageType::Audio, true, QString(), 199);
    voiceOut->setMediaLength(34);
    voiceOut->setSendStatus(OLMessageSendStatus::Failed);
    auto picIn = add(OLMessageType::Picture, false, QString(), 150);
    picIn->setImgWidth(400);
    picIn->setImgHeight(300);
    picIn->setFirstFrame(photoFile(QStringLiteral("chat_photo_garden")));
    auto picOut = add(OLMessageType::Picture, true, QString(), 149);
    picOut->setImgWidth(300);
    picOut->setImgHeight(400);
    picOut->setFirstFrame(photoFile(QStringLiteral("chat_photo_kite")));
    // Video messages show their first pictures.
    add(OLMessageType::Video, false, QString(), 120)->setFirstFrame(photoFile(QStringLiteral("chat_photo_kite")));
    add(OLMessageType::Video, true, QString(), 119)->setFirstFrame(photoFile(QStringLiteral("chat_photo_garden")));
    add(10, false, QString(), 90)->setMediaLength(75);
    add(52, true, QString(), 89);
    auto card = add(OLMessageType::BusinessChannel, false, QString(), 60);
    auto content = std::make_shared<OLBusinessChannelContent>();
    content->setTitle(QStringLiteral("家庭相册上线啦"));
    content->setContent(QStringLiteral("把全家的照片放在一起，\n 随时翻看。"));
    content->setLinkUrl(QStringLiteral("https://example.org/album"));
    content->setPicture(photoFile(QStringLiteral("chat_photo_garden")));
    card->setBusinessChannelContent(content);
    add(OLMessageType::Surprise, false, QStringLiteral("rose"), 30);
    add(OLMessageType::Surprise, true, QStringLiteral("heart"), 29);
    add(OLMessageType::Text, false, QStringLiteral("看 https://example.org/album :/大笑"), 2);
    return rows;
}

// The application's own stickers, for the sticker rows' logos and the picker (never changes, so one serves all).
FixedStickerList& appStickers()
{
    static FixedStickerList stickers;
    return stickers;
}

// The one-to-one chat with "妈妈", as its opener hands it over (before its view loads, which names her in the bar).
void chatWithMother(ChatViewController* chat)
{
    auto mother = std::make_shared<OLBuddy>();
    mother->setFriendId(QStringLiteral("20002"));
    mother->setName(QStringLiteral("妈妈"));
    setBuddy(chat, mother);
    chat->setStickerSource(&appStickers());
}

// The chat holding every row kind from both sides (a sent picture uploading); its view is loaded (a caller puts it
// on a navigation stack first, so that the rows take the stack's size).
void fillOneToOneChat(ChatViewController* chat)
{
    chat->view();
    for (const OLMessagePtr& m : oneToOneRows()) {
        const MessageItemPtr item = chat->appendMessage(m);
        if (m->isSend() && m->type() == OLMessageType::Picture)
            item->setProgress(0.4f);
    }
    chat->reloadMessages();
}

// The one-to-one chat as WINDOW's root on a navigation stack of its own, filled, at its newest rows.
void showOneToOneChat(ChatViewController* chat, UIWindow& window)
{
    chatWithMother(chat);
    auto* nav = new UINavigationController(chat);
    window.setRootViewController(nav);
    window.makeKeyAndVisible();
    fillOneToOneChat(chat);
    QCoreApplication::processEvents();
    UITableView* table = chat->tableView();
    table->setContentOffset(CGPoint(0, std::max<CGFloat>(0, table->contentSize().height() - table->frame().height())));
}

} // namespace

bool OLShowChatScene(UIViewController* made, UIWindow& window)
{
    if (auto* chat = qobject_cast<ChatViewController*>(made)) {
        showOneToOneChat(chat, window);
        return true;
    }
    if (auto* keyboard = qobject_cast<ChatEmotionViewController*>(made)) {
        // The keyboard as a person meets it: under the chat's input bar, opened with the face button.
        keyboard->deleteLater();
        auto* chat = new ChatViewController;
        showOneToOneChat(chat, window);
        chat->inputController()->onFaceButton();
        ChatEmotionViewController* opened = ChatEmotionViewController::ChatEmotionViewControllerInstance();
        OLScreenshotSpinUntil([opened] { return !opened->emotionViews().isEmpty(); }, 3000);
        return true;
    }
    if (auto* tip = qobject_cast<RecordTipViewController*>(made)) {
        // The recording overlay over the chat, its level half up, where hold-to-talk shows it.
        auto* chat = new ChatViewController;
        showOneToOneChat(chat, window);
        tip->setParent(chat);
        UIView* panel = tip->view();
        const CGRect b = chat->view()->bounds();
        panel->setClipsToBounds(true);
        panel->layer()->setCornerRadius(6);
        panel->setFrame(CGRect(b.width() / 2 - 80, b.height() / 2 - 82.5, 160, 165));
        chat->view()->addSubview(panel);
        tip->showEnterTip();
        tip->updateLevelMeter(0.5);
        return true;
    }
    if (auto* picker = qobject_cast<SurpriseViewController*>(made)) {
        // The sticker picker over the chat's more panel, as its sticker button opens it, over our stickers.
        picker->setSurpriseManager(&appStickers());
        auto* chat = new ChatViewController;
        showOneToOneChat(chat, window);
        chat->inputController()->setSurprisePage(picker);
        chat->inputController()->onMoreButton();
        chat->inputController()->showSurprisePage();
        return true;
    }
    return false;
}

int OLRenderOneToOneChatScreenshots(UIWindow& window, const std::function<bool(UIView*, const QString& name)>& save)
{
    int count = 0;
    auto* chat = new ChatViewController;
    chatWithMother(chat);
    window.setRootViewController(new UINavigationController(chat));
    fillOneToOneChat(chat);
    QCoreApplication::processEvents();
    UITableView* table = chat->tableView();
    const CGFloat total = table->contentSize().height();
    const CGFloat page = table->frame().height();
    int shot = 0;
    for (CGFloat y = 0; y < total; y += page) {
        table->setContentOffset(CGPoint(0, std::min(y, std::max<CGFloat>(0, total - page))));
        QCoreApplication::processEvents();
        count += save(&window, QStringLiteral("Chat_one_to_one_rows_%1").arg(++shot));
    }
    chat->inputController()->onMoreButton();
    count += save(&window, QStringLiteral("Chat_one_to_one_more_panel"));
    chat->inputController()->onTextButton();
    NSTextCheckingResult phone{NSTextCheckingTypeLink, NSMakeRange(0, 11), QUrl(QStringLiteral("tel:13800138000")), {}};
    chat->attributedLabelShouldFollowLink(nullptr, phone);
    count += save(&window, QStringLiteral("Chat_one_to_one_link_sheet"));
    for (UIActionSheet* sheet : UIActionSheet::visibleSheets())
        sheet->dismissWithClickedButtonIndex(sheet->cancelButtonIndex(), false);
    window.setRootViewController(nullptr);
    return count;
}

int OLRenderChatScreenshots(UIWindow& window, const std::function<bool(UIView*, const QString& name)>& save)
{
    const QString previousUser = OLPersistentHelper::currentUserId();
    OLPersistentHelper::setCurrentUserId(QStringLiteral("10001"));
    int count = 0;
    auto* chat = new GroupVC;
    chat->setToID(QStringLiteral("20002"));
    auto* nav = new UINavigationController(chat);
    window.setRootViewController(nav);
    chat->view();
    chat->setTitle(QStringLiteral("妈妈"));
    chat->onGetMsgList(history());
    // The first chat with a stranger: the anonymous tip, then the banner once it is confirmed.
    QElapsedTimer waited;
    waited.start();
    while (!chat->anonyChatTip() && waited.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (AnonyChatTipViewController* tip = chat->anonyChatTip()) {
        count += save(&window, QStringLiteral("Chat_anonymous_tip"));
        tip->btnConfirmClicked();
    }
    QCoreApplication::processEvents();
    count += save(&window, QStringLiteral("Chat_person_rows"));
    chat->tableView()->setContentOffset(CGPoint(0, 0));
    count += save(&window, QStringLiteral("Chat_person_rows_top"));

    ChatInputViewController* input = chat->inputVC();
    input->onFaceButton();
    QCoreApplication::processEvents();
    count += save(&window, QStringLiteral("Chat_input_emoticons"));
    input->onMoreButton();
    count += save(&window, QStringLiteral("Chat_input_more"));
    input->onVoiceButton();
    count += save(&window, QStringLiteral("Chat_input_voice"));

    RecordTipImpl* rec = chat->recordTipImpl();
    chat->startRecord();
    rec->tipVC()->updateLevelMeter(0.5);
    count += save(&window, QStringLiteral("Chat_recording_meter"));
    rec->tipVC()->showTimingTip(7);
    count += save(&window, QStringLiteral("Chat_recording_countdown"));
    rec->tipVC()->showShortTimeTip();
    count += save(&window, QStringLiteral("Chat_recording_too_short"));
    chat->cancelRecord();
    input->onTextButton();

    // A group chat: the header with the quiz summary.
    auto* group = new GroupVC;
    group->setToID(QStringLiteral("7001"));
    group->setForGroup(true);
    nav->pushViewController(group, false);
    group->view();
    auto score = std::make_shared<OLQuestion>();
    score->setGroupScore(120);
    score->setGroupRank(3);
    score->setGroupCount(58);
    score->setUserCount(1024);
    group->showGroupQuesionInfo(score);
    count += save(&window, QStringLiteral("Chat_group_header"));

    // The message box's rows.
    auto* box = new UIViewController;
    box->setTitle(QStringLiteral("消息盒子"));
    nav->pushViewController(box, false);
    CGFloat y = 0;
    for (const OLMessageInfoPtr& e : boxEntries()) {
        auto* cell = new MessageBoxCell;
        cell->setFrame(CGRect(0, y, window.bounds().width(), MessageBoxCell::kRowHeight));
        box->view()->addSubview(cell);
        cell->setMessageInfo(e);
        cell->layoutSubviews();
        y += MessageBoxCell::kRowHeight + 1;
    }
    QCoreApplication::processEvents();
    count += save(&window, QStringLiteral("Chat_message_box_rows"));
    window.setRootViewController(nullptr);
    count += OLRenderOneToOneChatScreenshots(window, save);
    OLPersistentHelper::setCurrentUserId(previousUser);
    return count;
}

namespace {

void report(const QString& what)
{
    QTextStream(stderr) << "chat screenshots with the service's data: " << what << "\n";
}

// The row of the first message of TYPE (oldest first), -1 when none is loaded.
int rowOfType(const GroupVC* chat, int type)
{
    const QList<OLMessageUIPtr>& rows = chat->messageList();
    for (int i = 0; i < rows.size(); ++i)
        if (rows[i]->message()->type() == type)
            return i;
    return -1;
}

// The last row of a text the peer sent, -1 when none is loaded.
int lastPeerTextRow(const GroupVC* chat)
{
    const QList<OLMessageUIPtr>& rows = chat->messageList();
    for (int i = int(rows.size()) - 1; i >= 0; --i)
        if (rows[i]->message()->type() == OLMessageType::Text && !rows[i]->message()->isSend())
            return i;
    return -1;
}

// Scrolls the chat so that ROW starts at the top of the table (as far as the content allows).
void scrollRowToTop(GroupVC* chat, int row)
{
    UITableView* table = chat->tableView();
    const CGRect r = table->rectForRowAtIndexPath(NSIndexPath::indexPathForRow(row, 0));
    const CGFloat bottom = std::max<CGFloat>(0, table->contentSize().height() - table->frame().height());
    table->setContentOffset(CGPoint(0, std::clamp<CGFloat>(r.y(), 0, bottom)));
    // The rows come into view now: their pictures load from the service.
    OLScreenshotSpinUntil([] { return false; }, 3000);
}

// A press of the mouse held on VIEW at P for MS (the long-press recognizers see it as a finger held there).
void pressAndHold(UIView* view, const QPointF& p, int ms)
{
    QMouseEvent press(QEvent::MouseButtonPress, p, view->mapToGlobal(p), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &press);
    OLScreenshotSpinUntil([] { return false; }, ms);
}

void release(UIView* view, const QPointF& p)
{
    QMouseEvent up(QEvent::MouseButtonRelease, p, view->mapToGlobal(p), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &up);
}

// The person chat with "妈妈": the newest rows, the copy menu, the shared posts and quiz question paged in, the
// emoticon keyboard with a key held.
int renderMotherChat(UIWindow& window, const std::function<bool(UIView*, const QString& name)>& save)
{
    OLBuddyPtr mother;
    for (const OLBuddyPtr& b : OLNormalBuddyList::getInstance().buddy_list().list())
        if (b->alias() == QStringLiteral("妈妈"))
            mother = b;
    if (!mother) {
        report(QStringLiteral("no relative called 妈妈"));
        return 0;
    }
    int count = 0;
    auto* chat = new GroupVC;
    chat->setToID(mother->friendId());
    chat->setForGroup(false);
    window.setRootViewController(new UINavigationController(chat));
    chat->view();
    if (!OLScreenshotSpinUntil([chat] { return !chat->messageList().isEmpty(); }, 20000)) {
        report(QStringLiteral("no history"));
        return 0;
    }
    chat->scrollToBottomWithAnimated(false);
    count += save(&window, QStringLiteral("Chat_person_history_newest"));

    // The copy menu: a long press on the peer's last text. The menu is a window of its own; the shot shows it
    // where it stands over the chat.
    const int textRow = lastPeerTextRow(chat);
    auto* cell = textRow < 0 ? nullptr
                             : qobject_cast<TableTextCell*>(chat->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(textRow, 0)));
    if (cell) {
        const QPointF at = cell->imgViewBk->frame().center();
        pressAndHold(cell, at, 800);
        QMenu* menu = cell->findChild<QMenu*>();
        if (menu && menu->isVisible()) {
            auto* shown = new QLabel(&window);
            shown->setPixmap(menu->grab());
            shown->move(window.mapFromGlobal(menu->pos()));
            shown->resize(menu->size());
            shown->show();
            shown->raise();
            count += save(&window, QStringLiteral("Chat_copy_menu"));
            delete shown;
            menu->close();
        } else {
            report(QStringLiteral("no copy menu"));
        }
        release(cell, at);
    }

    // Older pages until the oldest shared post is in, then the posts and the quiz question in view.
    // (A pull still under way refuses another: it is asked again.)
    for (int tries = 0; rowOfType(chat, OLMessageType::ForwardBabyShare) < 0 && tries < 12; ++tries) {
        const auto before = chat->messageList().size();
        chat->requestMoreMessageList();
        OLScreenshotSpinUntil([chat, before] { return chat->messageList().size() > before; }, 5000);
    }
    if (rowOfType(chat, OLMessageType::ForwardBabyShare) < 0 || rowOfType(chat, OLMessageType::ForwardAnonyShare) < 0)
        report(QStringLiteral("no shared posts in %1 rows").arg(chat->messageList().size()));
    if (const int row = rowOfType(chat, OLMessageType::ForwardBabyShare); row >= 0) {
        scrollRowToTop(chat, row);
        count += save(&window, QStringLiteral("Chat_person_history_shared_post"));
    }
    if (const int row = rowOfType(chat, OLMessageType::ForwardAnonyShare); row >= 0) {
        scrollRowToTop(chat, row);
        count += save(&window, QStringLiteral("Chat_person_history_posts_and_quiz"));
    }

    // The emoticon keyboard over the newest rows, a reply begun and a key of the second row held.
    chat->scrollToBottomWithAnimated(false);
    ChatInputViewController* input = chat->inputVC();
    input->textView->insertText(QStringLiteral("好呀，八点视频"));
    input->onFaceButton();
    ChatEmotionViewController* keyboard = ChatEmotionViewController::ChatEmotionViewControllerInstance();
    if (OLScreenshotSpinUntil([keyboard] { return keyboard->emotionViews().size() > keyboard->column() + 2; }, 5000)) {
        EmoView* key = keyboard->emotionViews().at(keyboard->column() + 2);
        UIScrollView* area = keyboard->emoScrollView();
        // Key frames are in the key area's coordinates (its first page shows).
        const QPointF at = key->frame().center();
        pressAndHold(area, at, 500);
        if (!keyboard->previewEmo())
            key->showEmoPreview();
        count += save(&window, QStringLiteral("Chat_input_emoticon_preview"));
        release(area, at);
        key->hideEmoPreview();
    } else {
        report(QStringLiteral("no emoticon keys"));
    }
    input->onTextButton();
    window.setRootViewController(nullptr);
    return count;
}

// The family group: member names over their rows, the quiz summary, and the answer button waiting for the next
// question once the user answered the current one.
int renderFamilyGroup(UIWindow& window, const std::function<bool(UIView*, const QString& name)>& save)
{
    OLFactory* registry = OLFactory::GetInstance();
    OLGroupManager* groups = registry->groupManager();
    OLGroupGameManager* game = registry->groupGameManager();
    OLGroupPtr family;
    for (const OLGroupPtr& g : groups ? groups->getMyGroupsList() : OLGroupList())
        if (g->name() == QStringLiteral("张家亲友群"))
            family = g;
    if (!family || !game) {
        report(QStringLiteral("no family group"));
        return 0;
    }
    // The current question, answered as the question screen answers it; a second run finds it answered already.
    bool fetched = false, answered = false;
    game->AsyncQesGetQuestion(family->Id(), OLAsyncCallback([&fetched](const OLAsyncResult&) { fetched = true; }));
    OLScreenshotSpinUntil([&fetched] { return fetched; }, 20000);
    const OLQuestionPtr question = game->lastQuestion();
    if (!question) {
        report(QStringLiteral("no current question"));
        return 0;
    }
    const QString option = question->items().isEmpty() ? QStringLiteral("A") : question->items().first()->option();
    game->AsyncQesAnswer(family->Id(), question->Id(), question->thisTime(), option,
                         OLAsyncCallback([&answered](const OLAsyncResult&) { answered = true; }));
    OLScreenshotSpinUntil([&answered] { return answered; }, 20000);
    question->setHasAnswered(true);

    auto* chat = new GroupVC;
    chat->setToID(family->Id());
    chat->setForGroup(true);
    window.setRootViewController(new UINavigationController(chat));
    chat->view();
    OLScreenshotSpinUntil([chat] { return !chat->messageList().isEmpty() && chat->isAnswerWaiting() &&
                            chat->lblGroupInfo()->text().contains(QStringLiteral("群排名")); },
            20000);
    chat->scrollToBottomWithAnimated(false);
    const int count = save(&window, QStringLiteral("Chat_group_quiz_waiting"));
    window.setRootViewController(nullptr);
    return count;
}

} // namespace

int OLRenderServiceChatScreenshots(UIWindow& window, const std::function<bool(UIView*, const QString& name)>& save)
{
    return renderMotherChat(window, save) + renderFamilyGroup(window, save);
}
