#include "ChatScreenshots.h"

#include "ChatInputViewController.h"
#include "GroupVC.h"
#include "RecordTipImpl.h"

#include "Helper/OLPersistentHelper.h"
#include "Manager/Model/OLQuestion.h"

#include <QCoreApplication>
#include <QDateTime>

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
    list << picture;
    list << row(OLMessageType::Text, false, QStringLiteral("看这个 https://example.org 电话 13800138000 :/大笑:/玫瑰"), 130);
    list << row(OLMessageType::Text, false, QStringLiteral("<img src='x' width='9999'> <b>原样显示</b>"), 131);
    list << row(OLMessageType::GroupStatus, false, QStringLiteral("你们已经是好友了，开始聊天吧"), 200);
    return list;
}

} // namespace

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
    window.setRootViewController(nullptr);
    OLPersistentHelper::setCurrentUserId(previousUser);
    return count;
}
