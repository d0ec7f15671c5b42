// The baby-show screen's own "发布" through the window against devserver, reached from the home screen as a person
// reaches it: a picture that is gone before the upload reads it is said in the alert and the screen stays; an
// upload whose answer comes after the user left the screen changes nothing: no toast, and the own entries are not
// pushed onto the stack the user went back to.
#include "contest_home.h"
#include "composer_steps.h"

#include "BabyShow/MyBaby/ContestPublish.h"
#include "BabyShow/MyBaby/MyBabyVC.h"
#include "Common/UIViewController+ShareText.h"
#include "Manager/OLBabyShareManger.h"
#include "album/OLAlbumPicker.h"
#include "uikit/UIToastView.h"

#include <QDir>
#include <QJsonArray>
#include <QTemporaryDir>

namespace {

class BabyShowPublish : public contesttest::ContestHomeFixture {
protected:
    void SetUp() override
    {
        ContestHomeFixture::SetUp();
        ShareText::setAlbumPicker(&album);
    }
    void TearDown() override
    {
        ShareText::setAlbumPicker(nullptr);
        ContestHomeFixture::TearDown();
    }
    QString picture(const QString& name) { return uitest::albumPhoto(dir.path(), name, QColor(120, 180, 240)); }
    // "发布" on the screen, the album's picture and TEXT in the composer, up to before sending.
    ShareTextViewController* compose(BabyShowVC* show, const QString& file, const QString& text)
    {
        album.next = {file};
        uitest::tap(show->btnPublish());
        auto* composer = waitForPushed<ShareTextViewController>();
        return uitest::composePicturePost(composer, text) ? composer : nullptr;
    }
    bool ownEntriesOnStack() const
    {
        for (UIViewController* vc : stack()->viewControllers())
            if (qobject_cast<MyBabyVC*>(vc))
                return true;
        return false;
    }
    QStringList holding()
    {
        QStringList out;
        for (const QJsonValue& v : h.server()->postJson(QStringLiteral("/test/feed/hold"), QJsonObject{}).value("holding").toArray())
            out << v.toString();
        return out;
    }

    OLScriptedAlbumPicker album;
    QTemporaryDir dir;
};

TEST_F(BabyShowPublish, APictureGoneBeforeTheUploadIsSaidAndTheScreenStays)
{
    FYMainViewController* home = signIn();
    ASSERT_TRUE(home);
    BabyShowVC* show = babyShowFromHome(home);
    ASSERT_TRUE(show && show->btnPublish());
    EXPECT_EQ(show->btnPublish()->currentTitle(), QStringLiteral("发布"));
    ShareTextViewController* composer = compose(show, picture(QStringLiteral("gone.png")), QStringLiteral("照片没有了"));
    ASSERT_TRUE(composer);
    // The composed copy is deleted before the upload reads it.
    for (const QString& f : QDir(ShareText::composeFolder()).entryList(QDir::Files))
        QFile::remove(QDir(ShareText::composeFolder()).filePath(f));
    uitest::tap(composer->btnSend);
    ASSERT_TRUE(oltest::waitUntil([&] { return !uitest::alertMessages().isEmpty(); })) << "the refused upload is said";
    EXPECT_FALSE(uitest::alertMessages().first().isEmpty());
    EXPECT_TRUE(oltest::waitUntil([&] { return stack()->topViewController() == show; })) << "back on the contest";
    EXPECT_FALSE(ownEntriesOnStack());
    EXPECT_TRUE(UIToastView::toastsIn(window).isEmpty());
}

TEST_F(BabyShowPublish, AnUploadAnsweredAfterTheScreenIsLeftChangesNothing)
{
    FYMainViewController* home = signIn();
    ASSERT_TRUE(home);
    BabyShowVC* show = babyShowFromHome(home);
    ASSERT_TRUE(show);
    UIViewController* under = stack()->viewControllers().value(stack()->viewControllers().size() - 2);
    ASSERT_TRUE(under);

    // The service keeps the upload's answer until the user has gone back.
    h.server()->postJson(QStringLiteral("/test/feed/hold"), QJsonObject{{"endpoint", "UploadPicture"}});
    ShareTextViewController* composer = compose(show, picture(QStringLiteral("left.png")), QStringLiteral("离开了"));
    ASSERT_TRUE(composer);
    uitest::tap(composer->btnSend);
    ASSERT_TRUE(oltest::waitUntil([&] { return stack()->topViewController() == show; }));
    ASSERT_TRUE(oltest::waitUntil([&] { return holding().contains(QStringLiteral("UploadPicture")); }, 20000)) << "the upload reached the service";
    QPointer<BabyShowVC> left(show);
    uitest::tapBack(show);
    ASSERT_TRUE(oltest::waitUntil([&] { return stack()->topViewController() == under; }));
    h.server()->postJson(QStringLiteral("/test/feed/hold"), QJsonObject{{"endpoint", "UploadPicture"}, {"release", true}});

    // The entry is made just before the answer goes: once the service lists it to its author, the answer is out.
    OLBabyShareManger* contests = OLFactory::GetInstance()->babyShareManger();
    const OLChannelPara own = OLChannelPara::initWith(4, 1, myId());
    ASSERT_TRUE(oltest::waitUntil([&] {
        bool answered = false;
        contests->asyncGetShareListChannelRefresh(200, own, OLAsyncCallback([&](const OLAsyncResult&) { answered = true; }));
        oltest::waitUntil([&] { return answered; });
        return contests->getShareListChannel(own).size() == 1;
    }, 20000));
    oltest::drainEvents();
    EXPECT_EQ(stack()->topViewController(), under);
    EXPECT_FALSE(ownEntriesOnStack()) << "nothing pushed onto the stack the user went back to";
    if (left) {
        EXPECT_TRUE(UIToastView::toastsIn(left->view()).isEmpty());
    }
    EXPECT_TRUE(UIToastView::toastsIn(window).isEmpty());
    EXPECT_TRUE(uitest::alertMessages().isEmpty());
}

} // namespace
