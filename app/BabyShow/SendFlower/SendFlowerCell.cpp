/*
 * Fills a flower list's row from its record and opens a chat from it. A list screen turns a
 * fetch's result into records with listOfAnswer and asks dequeue for each row, which looks up the
 * signed-in user and calls setFlower; the record stored there is what a later tap on the chat
 * button reads.
 */
#include "SendFlowerCell.h"

#include "Common/UIImageView+Indicator.h"
#include "Base/OLAsyncResult.h"
#include "Base/OLFactory.h"
#include "Manager/Model/OLAccount.h"
#include "Manager/Model/OLBuddy.h"
#include "Manager/OLAccountManager.h"
#include "Main/FYMainViewController.h"
#include "OrvaleFaceAppDelegate.h"
#include "Utils/OLLibUtils.h"

#include <QUrl>

SendFlowerCell::SendFlowerCell(const QString& reuseIdentifier) : SendFlowerRowCell(reuseIdentifier)
{
    chatButton()->addTarget(this, &SendFlowerCell::btnChatClick, UIControlEventTouchUpInside);
}

bool SendFlowerCell::showsChat(const OLFlower& flower, const QString& ownUserId)
{
    // With own id 30000, a record from 30000 to 31001 shows the button and one from 31001 to 30000
    // does not. With nobody signed in the own id is empty and the button stays hidden.
    return !ownUserId.isEmpty() && flower.userId() == ownUserId && flower.friendId() != ownUserId;
}

void SendFlowerCell::setFlower(const OLFlowerPtr& flower, const QString& ownUserId)
{
    m_flower = flower;
    if (!flower)
        return;
    const OLBuddyPtr& buddy = flower->buddy();
    nameLabel()->setText(buddy ? buddy->name() : QString());
    const UIImage placeholder = UIImage::imageNamed(QStringLiteral("DefaultPortrait"));
    if (buddy && !buddy->portrait().isEmpty())
        setImageWithURL(headImageView(), QUrl(buddy->portrait()), placeholder, UIActivityIndicatorViewStyleGray);
    else
        headImageView()->setImage(placeholder);
    contentLabel()->setText(OLLibUtils::dateFromServer(flower->lastUpdateAt()).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    // Set both ways on each fill, because a reused row still carries the state of its former
    // record.
    chatButton()->setHidden(!showsChat(*flower, ownUserId));
    countLabel()->setText(QStringLiteral("+%1").arg(flower->todaySendToFriendCount()));
    setNeedsLayout();
}

SendFlowerCell* SendFlowerCell::dequeue(UITableView* table, const OLFlowerPtr& flower)
{
    static const QString kId = QStringLiteral("SendFlowerCell");
    auto* cell = qobject_cast<SendFlowerCell*>(table->dequeueReusableCellWithIdentifier(kId));
    if (!cell)
        cell = new SendFlowerCell(kId);
    OLAccountManager* accounts = OLFactory::GetInstance()->accountManager();
    const OLAccountPtr account = accounts ? accounts->account() : nullptr;
    cell->setFlower(flower, account ? account->userId() : QString());
    return cell;
}

void SendFlowerCell::btnChatClick()
{
    OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared();
    if (!app || !m_flower)
        return;
    // The buddy's id comes first; the record's own friendId serves only when there is no buddy.
    const QString friendId = m_flower->buddy() ? m_flower->buddy()->friendId() : m_flower->friendId();
    if (!friendId.isEmpty())
        app->makeChatUserId(app->mainViewController(), friendId);
}

std::optional<QList<OLFlowerPtr>> SendFlowerCell::listOfAnswer(UIViewController* screen, const OLAsyncResult& result)
{
    if (!result.successed()) {
        if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared())
            app->handleUIError(screen, &result.error());
        // No value means failure, which lets the caller keep its old list; an empty list is a
        // success and replaces it.
        return std::nullopt;
    }
    QList<OLFlowerPtr> list = result.result().value<QList<OLFlowerPtr>>();
    // Null records are dropped here, so the screen's row count covers only rows that can be
    // filled.
    list.removeAll(nullptr);
    return list;
}
