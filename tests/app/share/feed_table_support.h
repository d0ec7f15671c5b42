/*
 * Builds share and comment records in memory, puts a table on a 320 by 568 window and turns what
 * the table does into lines of text. A test makes records with share(), hands them over with
 * show(), acts on the window, then compares listDelegate.calls or navigation.routes with the
 * strings it expects. SetUp opens a table with default settings; a test that needs others calls
 * open() again with a setup function. Both recorders only append, so a test with several rounds
 * clears them in between.
 */
#pragma once
// The share list table on a window for the table and inline-comment tests: records of shares and comments, a
// delegate that records what the table asks, and the application's navigation recorded instead of followed.
#include "Common/BaseViewController.h"
#include "Main/OLStoryboards.h"
#include "OrvaleFaceAppDelegate.h"
#include "Share/NSString+OLShare.h"
#include "Share/NewShareListViewController.h"

#include "ol_test_wait.h"
#include "pull_driving.h"
#include "ui_driving.h"

#include <gtest/gtest.h>

#include <QScroller>
#include <functional>

namespace feedtable {

// The action sheet shown last, or null.
inline UIActionSheet* topSheet()
{
    const QList<UIActionSheet*> sheets = UIActionSheet::visibleSheets();
    return sheets.isEmpty() ? nullptr : sheets.last();
}

// open() gives kOwn to the table as its own user, while share() falls back to kOther, so records
// belong to someone else unless a test passes kOwn.
inline const QString kOwn = QStringLiteral("1001");
inline const QString kOther = QStringLiteral("2002");

inline OLSharePtr share(int role, int comments = 0, const QString& author = kOther, int type = 1)
{
    // The counter lives as long as the process, so ids are unique across tests but depend on what
    // ran before. Expected strings should be built from shareId(), not from fixed numbers.
    static int next = 1;
    auto s = std::make_shared<OLShare>();
    s->setRole(role);
    s->setType(type);
    s->setShareId(QString::number(next++));
    s->setObjectId(s->shareId());
    s->setUserId(author);
    s->setName(QStringLiteral("妈妈"));
    s->setContent(QStringLiteral("今天去公园"));
    QList<OLCommentPtr> list;
    for (int i = 0; i < comments; ++i) {
        auto c = std::make_shared<OLComment>();
        c->setShare(s);
        // Ids count from 0 and rows from 1: share 7 with two comments gets "7-0" and "7-1", with
        // rows "1" and "2".
        c->setCommentId(QStringLiteral("%1-%2").arg(s->shareId()).arg(i));
        c->setUserId(kOther);
        c->setName(QStringLiteral("B"));
        c->setContent(QStringLiteral("真好看 %1").arg(i));
        c->setRows(QString::number(i + 1));
        list.append(c);
    }
    s->setCommentList(list);
    s->setCommentCount(comments);
    return s;
}

// What the table asked of its screen, one line each.
class RecordingListDelegate : public ShareListViewControllerDelegate {
public:
    QStringList calls;
    // These switches are the answers given back to the table, and a test may flip them before it
    // taps. The questions themselves leave no line in calls.
    bool prepareDetail = true;
    bool prepareComment = true;
    bool takesPraise = true;
    // A null record becomes "-", so a line keeps its number of fields: text "hi" on share 5 with
    // no comment gives "comment 5 - hi".
    static QString idOf(const OLSharePtr& s) { return s ? s->shareId() : QStringLiteral("-"); }
    static QString idOf(const OLCommentPtr& c) { return c ? c->commentId() : QStringLiteral("-"); }
    void requestShareList() override { calls << QStringLiteral("refresh"); }
    void requestMoreShareList() override { calls << QStringLiteral("more"); }
    void showChatInputBar(bool shown) override { calls << QStringLiteral("bar %1").arg(shown ? "on" : "off"); }
    bool answersDeleteShare() const override { return true; }
    void deleteShare(const OLSharePtr& s) override { calls << "delete " + idOf(s); }
    bool answersPraiseShare() const override { return takesPraise; }
    void praiseShare(const OLSharePtr& s) override { calls << "praise " + idOf(s); }
    bool commentShare(const OLSharePtr& s, const OLCommentPtr& c, const QString& text) override
    {
        calls << QStringLiteral("comment %1 %2 %3").arg(idOf(s), idOf(c), text);
        return true;
    }
    bool prepareCommentShare(const OLSharePtr&, const OLCommentPtr&) override { return prepareComment; }
    void deleteShareComment(const OLSharePtr& s, const OLCommentPtr& c) override { calls << "delete " + idOf(s) + " " + idOf(c); }
    void reportShare(const OLSharePtr& s, const OLCommentPtr& c) override { calls << "report " + idOf(s) + " " + idOf(c); }
    void blockShare(const OLSharePtr& s, const OLCommentPtr& c) override { calls << "block " + idOf(s) + " " + idOf(c); }
    void voteShare(const OLSharePtr& s) override { calls << "vote " + idOf(s); }
    bool prepareShowShareDetail(const OLSharePtr&) override { return prepareDetail; }
    void showShareDetail(const OLSharePtr& s) override { calls << "detail " + idOf(s); }
};

// The navigation the table takes, recorded.
class RecordingNavigation : public OrvaleFaceAppDelegate {
public:
    QStringList routes;
    void showShare(UIViewController*, const QString& userId, const OLSharePtr& s, int category) override
    {
        // An empty user id still leaves its space: share 5 with category 7 gives "share  5 7",
        // with two spaces. The overload without a category writes "shares" and the user id only.
        routes << QStringLiteral("share %1 %2 %3").arg(userId, RecordingListDelegate::idOf(s)).arg(category);
    }
    void showWebView(UIViewController*, const QString& url, const QString&) override { routes << "web " + url; }
    void showShare(UIViewController*, const QString& userId, const OLSharePtr&) override { routes << "shares " + userId; }
    void tryLogin(UIViewController*, const QString& title, const QString&, OLBlock block) override
    {
        routes << "login " + title;
        // The block runs at once, as if the login had succeeded, so what follows it is recorded
        // after the "login" line.
        if (block)
            block();
    }
};

class TableFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        UIView::setAnimationsCompleteImmediately(true);
        OLRegisterStoryboards();
        window = std::make_unique<UIWindow>(CGRect(0, 0, 320, 568));
        navigation.setWindow(window.get());
        UIApplication::sharedApplication()->setDelegate(&navigation);
        window->makeKeyAndVisible();
        open();
    }
    // A new table on the window, configured by SETUP before it appears.
    void open(const std::function<void(NewShareListViewController*)>& setup = {})
    {
        // A second open() overwrites this pointer, so one copied earlier still refers to the
        // former table.
        table = new NewShareListViewController;
        table->setOwnUserId(kOwn);
        table->setDelegate(&listDelegate);
        // Runs after the defaults, so it can override them, and before the first layout, so the
        // rows are built with its settings.
        if (setup)
            setup(table);
        window->setRootViewController(new UINavigationController(table));
        window->layoutTreeIfNeeded();
    }
    void TearDown() override
    {
        uitest::dismissAlerts();
        UIApplication::sharedApplication()->setDelegate(nullptr);
        // The window is declared before the recorders and would outlive them if left to the
        // destructor, so it is torn down here while they still exist.
        window.reset();
        // Objects released with deleteLater() wait for an event loop; this deletes them now,
        // before the fixture's members go.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void show(const QList<OLSharePtr>& shares)
    {
        table->setShareList(shares);
        // Lays out at once, so that cells can be looked up as soon as show() returns.
        window->layoutTreeIfNeeded();
    }
    // The types of the rows, as a text: "0112" for a share, its order row and two comments.
    QString rowTypes() const
    {
        // One character stands for one row only while the types are single digits.
        QString t;
        for (const OFShareItem& item : table->shareCommentList())
            t += QString::number(item.type);
        return t;
    }
    // The row of COMMENT scrolled into view, ready for a tap.
    NSIndexPath rowOf(const OLCommentPtr& comment) const
    {
        const QList<OFShareItem>& rows = table->shareCommentList();
        for (int i = 0; i < rows.size(); ++i)
            if (rows.at(i).comment == comment)
                return NSIndexPath(0, i);
        return {};
    }

    // The same 320 as the window's width, so heights a test computes itself agree with those of
    // the table.
    OLShareLayoutScope width{nullptr, 320};
    std::unique_ptr<UIWindow> window;
    RecordingNavigation navigation;
    RecordingListDelegate listDelegate;
    NewShareListViewController* table = nullptr;
};

} // namespace feedtable
