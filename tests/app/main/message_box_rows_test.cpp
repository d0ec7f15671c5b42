// The message tab as the demo user sees it against devserver's fixture box, tapped through the window: every
// row names someone and says something; a chat entry names the sender as the contacts list does (never the
// sender's user id) and shows the chat text without its markup tags.
#include "main_fixture.h"

#include "Chat/MessageBoxCell.h"
#include "Common/OLBuddy+Ext.h"
#include "Manager/Model/OLBuddy.h"
#include "Manager/Model/OLLoginAccount.h"
#include "Manager/OLBuddyManager.h"
#include "Manager/OLMessageInfo.h"
#include "Share/MessageBoxViewController.h"
#include "Share/ShareViewController.h"

#include <QJsonObject>

#include "qstring_print.h"

namespace {

class MessageBoxRowsTest : public maintest::MainScreenFixture {
protected:
    // The demo user signed in on the fixture family; answers the fixture's answer (its "people" by key).
    QJsonObject demoSignedIn()
    {
        const QJsonObject demo = h.server()->postJson(QStringLiteral("/test/fixtures/demo"), QJsonObject{});
        OLError error;
        EXPECT_TRUE(logintest::AppHarness::login()->asyncLogin(
            OLLoginAccount::initWithPassport(demo.value("passport").toString(), demo.value("password").toString()), &error));
        EXPECT_TRUE(waitStatus(OLLoginStatus::LoggedIn));
        oltest::waitUntil([this] { return delegate->mainViewController() != nullptr; }, 15000);
        return demo;
    }
    struct Row {
        QString friendId, name, content;
        int type = 0;
    };
    // The rows as drawn: each scrolled into view as a finger would, its labels read.
    static QList<Row> shownRows(MessageBoxViewController* box)
    {
        QList<Row> rows;
        UITableView* table = box->tableView();
        for (NSInteger i = 0; i < table->numberOfRowsInSection(0); ++i) {
            const NSIndexPath at = NSIndexPath::indexPathForRow(i, 0);
            table->scrollToRowAtIndexPath(at, UITableViewScrollPositionMiddle, false);
            table->layoutTreeIfNeeded();
            auto* cell = qobject_cast<MessageBoxCell*>(table->cellForRowAtIndexPath(at));
            if (!cell || !cell->messageInfo()) {
                ADD_FAILURE() << "row " << i << " is not drawn";
                continue;
            }
            rows << Row{cell->messageInfo()->friendId, cell->labelName->text(),
                        QString(cell->labelContent->attributedString().string()), cell->messageInfo()->type};
        }
        return rows;
    }
};

TEST_F(MessageBoxRowsTest, EveryEntryNamesItsSenderAndShowsItsWordsWithoutMarkup)
{
    const QJsonObject demo = demoSignedIn();
    FYMainViewController* home = delegate->mainViewController();
    ASSERT_TRUE(home);
    auto* share = qobject_cast<ShareViewController*>(home->shareListController());
    ASSERT_TRUE(share);
    uitest::tap(share->btnMessage());
    auto* box = qobject_cast<MessageBoxViewController*>(share->messageController());
    ASSERT_TRUE(box);
    // The fixture box (the service's welcome, the photo request, the points, a relation request, a changed
    // relation, a group application and review, the chats) is there once the mother's chat entry is.
    const QString mother = demo.value("people").toObject().value("mother").toString();
    ASSERT_TRUE(oltest::waitUntil([&] {
        for (const OLMessageInfoPtr& e : box->messageInfoList())
            if (e->type == 655 && e->friendId == mother)
                return true;
        return false;
    }, 15000)) << box->tableView()->numberOfRowsInSection(0) << " rows";
    EXPECT_GE(box->tableView()->numberOfRowsInSection(0), 8);
    OLBuddyManager* buddies = OLFactory::GetInstance()->buddyManager();
    ASSERT_TRUE(oltest::waitUntil([&] { return buddies->findBuddy(mother) != nullptr; }, 15000));
    oltest::drainEvents(); // the contacts' arrival reaches the page

    bool sawMother = false;
    for (const Row& row : shownRows(box)) {
        SCOPED_TRACE(QStringLiteral("%1 from %2: %3 / %4").arg(row.type).arg(row.friendId, row.name, row.content).toStdString());
        EXPECT_FALSE(row.name.trimmed().isEmpty()) << "every row names someone";
        EXPECT_FALSE(row.content.trimmed().isEmpty()) << "every row says something";
        EXPECT_FALSE(row.content.contains(QLatin1Char('<'))) << "markup is never shown as text";
        if (row.type == 655 || row.type == 600 || row.type == 608) {
            EXPECT_FALSE(row.name.contains(row.friendId)) << "a person is named, not numbered";
        }
        if (row.type == 655 && row.friendId == mother) {
            sawMother = true;
            EXPECT_EQ(row.name, displayName(*buddies->findBuddy(mother)));
            EXPECT_TRUE(row.content.startsWith(QStringLiteral("晚上视频吗？"))) << "the last chat text, its emoticon drawn";
        }
    }
    EXPECT_TRUE(sawMother) << "the chat with the mother has its entry";
}

} // namespace
