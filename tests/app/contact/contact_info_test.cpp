// A person's profile page offscreen, on a window in a navigation stack over a record the test hands, with the
// layer's fake clock stepping the animations: the picture wall's slideshow (a change every 4.15 s, none for a
// single picture, the pan's four steps, a stop while another page covers it and the next picture when it shows
// again, a tap opening the picture viewer at the picture on show), the flower button's total and wiggle from the counters' answer, and the praise effect tapped on the header.
#include "contact_pages.h"

#include "Base/OLAsyncResult.h"
#include "Contact/ContactInfoViewController.h"
#include "Contact/ReportViewController.h"
#include "Manager/Model/OLFlower.h"
#include "Utils/OLServerConfig.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {

OLBuddyPtr stranger()
{
    auto b = std::make_shared<OLBuddy>();
    b->setFriendId(QStringLiteral("30001"));
    b->setName(QStringLiteral("王建国"));
    b->setMobile(QStringLiteral("13900001111"));
    b->setGender(1);
    return b;
}

OLAsyncResult pictures(int count)
{
    OLPicWallList list;
    for (int i = 0; i < count; ++i) {
        auto p = std::make_shared<OLPicWall>();
        p->setId(i + 1);
        p->setUrl(QStringLiteral("http://127.0.0.1:9/wall/%1.png").arg(i));
        list.append(p);
    }
    return OLAsyncResult::success(QVariant::fromValue(list));
}

class ContactInfoPage : public contacttest::PagesWindow {
protected:
    ContactInfoPage() : PagesWindow(true) {}
    // The profile page of B, opened from its scene and pushed as the dial pad pushes it.
    ContactInfoViewController* open(const OLBuddyPtr& b) { return PagesWindow::open<ContactInfoViewController>("Contact", "ContactInfoView", b); }
};

TEST_F(ContactInfoPage, TheWallChangesEveryFourPointOneFiveSecondsAndResumesWithTheNextPicture)
{
    const struct {
        const char* name;
        int pictures;
        QList<int> shownAfterEachChange; // the picture on show after each further 4.15 s
    } cases[] = {
        {"one picture stays without a cross-fade", 1, {0, 0, 0}},
        {"two pictures alternate", 2, {1, 0, 1}},
        {"three pictures go round", 3, {1, 2, 0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ContactInfoViewController* page = open(stranger());
        ASSERT_TRUE(page);
        page->cbAsyncGetPicList(pictures(c.pictures));
        ASSERT_FALSE(page->picWallPause());
        EXPECT_EQ(page->curPicIndex(), 0);
        UIView* back = page->headerView(ContactInfoViewController::TagWallBack);
        for (const int expected : c.shownAfterEachChange) {
            UIClock::advance(4149);
            const int before = page->curPicIndex();
            UIClock::advance(1);
            EXPECT_EQ(page->curPicIndex(), expected) << "shown before: " << before;
            if (c.pictures == 1) {
                EXPECT_EQ(back->presentationAlpha(), 0) << "a single picture never fades";
            }
        }
        nav->popToRootViewControllerAnimated(false);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(ContactInfoPage, TheWallPansInFourStepsAndStopsWhileCoveredThenShowsTheNextPicture)
{
    ContactInfoViewController* page = open(stranger());
    ASSERT_TRUE(page);
    page->cbAsyncGetPicList(pictures(3));
    UIView* wall = page->wallView();
    EXPECT_EQ(page->directionIndex(), 0);
    UIClock::advance(5000);
    EXPECT_EQ(page->directionIndex(), 1);
    EXPECT_EQ(wall->presentationTransform(), CGAffineTransformMakeTranslation(-50, 0)) << "the first step pans left";
    UIClock::advance(5000);
    EXPECT_EQ(page->directionIndex(), 2);
    EXPECT_EQ(wall->presentationTransform(), CGAffineTransformMakeTranslation(-50, -50));
    EXPECT_EQ(page->curPicIndex(), 2) << "10 s: two changes";

    // Another page covers the profile: nothing moves however long it stays.
    nav->pushViewController(new UIViewController, false);
    EXPECT_TRUE(page->picWallPause());
    UIClock::advance(60000);
    EXPECT_EQ(page->curPicIndex(), 2);
    EXPECT_EQ(page->directionIndex(), 2);

    // Back on the profile the slideshow goes on with the next picture, once (no second loop from before).
    nav->popViewControllerAnimated(false);
    EXPECT_FALSE(page->picWallPause());
    UIClock::advance(4150);
    EXPECT_EQ(page->curPicIndex(), 0);
    UIClock::advance(4150);
    EXPECT_EQ(page->curPicIndex(), 1);
}

// A tap on the wall opens the picture viewer at the picture on show, with the page numbers.
TEST_F(ContactInfoPage, ATapOnTheWallOpensTheViewerAtThePictureOnShow)
{
    ContactInfoViewController* page = open(stranger());
    ASSERT_TRUE(page);
    page->cbAsyncGetPicList(pictures(3));
    UIClock::advance(4150);
    ASSERT_EQ(page->curPicIndex(), 1);
    window->layoutTreeIfNeeded();
    uitest::tap(page->headerView(ContactInfoViewController::TagWall), QPoint(100, 60)); // left of the portrait as the wall pans
    UIViewController* viewer = nav->topViewController();
    ASSERT_NE(viewer, page) << "the wall opens the viewer";
    EXPECT_EQ(viewer->property("curPageIndex").toInt(), 1);
    EXPECT_TRUE(viewer->property("showPageIndex").toBool());
    const QVariantList shown = viewer->property("picWallList").toList();
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(shown.at(1).toString(), QStringLiteral("http://127.0.0.1:9/wall/1.png"));
}

// The counters' answer sets the flower button's total; the button wiggles (on the stepped clock) while the flowers
// sent to the person today are fewer than the service's "flowerCountOneUser", and rests at identity otherwise.
TEST_F(ContactInfoPage, TheFlowerButtonShowsTheTotalAndWigglesWhileAFlowerMayStillBeSent)
{
    const struct {
        const char* name;
        qint64 sentToPerson, onePerPerson;
        bool wiggles;
    } cases[] = {
        {"none sent, one allowed", 0, 1, true},
        {"one sent, one allowed", 1, 1, false},
        {"one sent, three allowed", 1, 3, true},
        {"three sent, three allowed", 3, 3, false},
        {"no limit configured", 0, 0, false},
    };
    const OLServerConfig* session = OLServerConfig::ofSession();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OLServerConfig config(QJsonObject{{"flowerCountOneUser", c.onePerPerson}});
        OLServerConfig::setSession(&config);
        ContactInfoViewController* page = open(stranger());
        ASSERT_TRUE(page);
        auto count = std::make_shared<OLFlowerCount>();
        count->setUserId(QStringLiteral("30001"));
        count->setTotal(1234567890123);
        count->setSendCountToUser(c.sentToPerson);
        page->asyncGetUserFlowerCountCallback(OLAsyncResult::success(QVariant::fromValue(QList<OLFlowerCountPtr>{count})));
        auto* flower = qobject_cast<UIButton*>(page->headerView(ContactInfoViewController::TagFlower));
        EXPECT_EQ(flower->titleForState(UIControlStateNormal), QStringLiteral("1234567890123"));
        EXPECT_EQ(page->isFlowerWiggling(), c.wiggles);
        UIClock::advance(300);
        EXPECT_EQ(flower->presentationTransform() != CGAffineTransformIdentity, c.wiggles) << "half way through a swing";
        // A failed or empty answer changes nothing.
        page->asyncGetUserFlowerCountCallback(OLAsyncResult::success(QVariant::fromValue(QList<OLFlowerCountPtr>{})));
        EXPECT_EQ(page->isFlowerWiggling(), c.wiggles);
        EXPECT_EQ(flower->titleForState(UIControlStateNormal), QStringLiteral("1234567890123"));
        nav->popToRootViewControllerAnimated(false);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    OLServerConfig::setSession(session);
}

TEST_F(ContactInfoPage, PraiseGrowsTurnsIntoAFaceAndShowsThePlusOneForAMoment)
{
    ContactInfoViewController* page = open(stranger());
    ASSERT_TRUE(page);
    auto* praise = qobject_cast<UIImageView*>(page->headerView(ContactInfoViewController::TagPraise));
    UIView* plusOne = page->headerView(ContactInfoViewController::TagPraiseLabel);
    ASSERT_TRUE(praise && plusOne);
    EXPECT_TRUE(plusOne->isHidden());
    uitest::tap(praise);
    UIClock::advance(300);
    EXPECT_GT(praise->presentationTransform().a, 1.0) << "the thumb grows";
    EXPECT_TRUE(plusOne->isHidden());
    UIClock::advance(300);
    EXPECT_EQ(praise->transform(), CGAffineTransformIdentity);
    EXPECT_EQ(praise->image().pixmap().toImage(), UIImage::imageNamed(QStringLiteral("emoji_0")).pixmap().toImage()) << "the face";
    EXPECT_FALSE(plusOne->isHidden()) << "+1 shows as the face appears";
    UIClock::advance(400);
    EXPECT_TRUE(plusOne->isHidden());
    EXPECT_EQ(plusOne->transform(), CGAffineTransformIdentity);
}

} // namespace

// The report page's answer on a stepped clock: the tip is drawn over the page while it shows and is gone a second
// (and its fade) later; a failure keeps the page, a success closes it once the tip has gone.
class ReportPage : public contacttest::PagesWindow {
protected:
    ReportPage() : PagesWindow(true) {}
    // The window's pixels in the middle of the page, where the tip shows.
    QImage middle() const
    {
        const QImage all = window->grab().toImage();
        return all.copy(all.width() / 4, all.height() / 2 - 40, all.width() / 2, 80);
    }
};

TEST_F(ReportPage, TheAnswersTipIsDrawnOverThePageForASecond)
{
    auto person = std::make_shared<OLBuddy>();
    person->setFriendId(QStringLiteral("20001"));
    auto* report = open<ReportViewController>("Contact", "ReportViewController", person);
    ASSERT_TRUE(report);
    const QImage bare = middle();

    // No buddy manager here: the report cannot start, and "举报失败" shows.
    uitest::tap(report->reportButton());
    ASSERT_EQ(report->tip(), QStringLiteral("举报失败"));
    UIClock::advance(400); // shown with its fade-in
    EXPECT_NE(middle(), bare) << "the tip is drawn over the page";
    UIClock::advance(ReportViewController::kTipMs + 400);
    EXPECT_TRUE(report->tip().isEmpty());
    EXPECT_EQ(middle(), bare) << "and gone after its second";
    EXPECT_EQ(nav->topViewController(), report) << "a failure keeps the page";

    report->asyncReportCallback(OLAsyncResult::success());
    UIClock::advance(400);
    EXPECT_NE(middle(), bare);
    UIClock::advance(ReportViewController::kTipMs + 400);
    EXPECT_NE(nav->topViewController(), report) << "a success closes the page once the tip has gone";
}
