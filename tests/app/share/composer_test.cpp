// The share composer through the window: the counter and the 140-character limit (an input method's
// composition honoured), the refusals, the kinds handed over by mode, forward mode, the picture grid with its
// limit and add tile, the photo from the front camera at 640 x 480, and deleting a picture in the viewer. The opener is a plain screen that records what it
// receives; pictures come from the scripted album over files of a temporary folder.
#include "Common/UIViewController+ShareText.h"
#include "Helper/OLPersistentHelper.h"
#include "Main/OLStoryboards.h"
#include "Manager/Model/OLShare.h"
#include "OrvaleFaceAppDelegate.h"
#include "Share/ShareTextViewController.h"
#include "VideoRecord/CVideoFile.h"
#include "Chat/ChatEmotionViewController.h"
#include "Chat/OLImagePicker.h"
#include "capture/OLTestMovieCaptureSession.h"
#include "album/OLAlbumPicker.h"
#include "movie/OLTestMovie.h"

#include "ol_test_wait.h"
#include "ui_driving.h"

#include <QDir>
#include <QInputMethodEvent>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Stands in for a screen that opens the composer. It keeps the kind and a copy of the record for
// each call, in order, so a test can look at them after the composer is gone.
class Receiver : public UIViewController, public ShareTextViewDelegate {
public:
    QList<QPair<int, ShareTextDataObject>> received;
    // A null record is stored as an empty one, so that it shows as wrong values in a test and not
    // as a crash.
    void publish(int kind, const ShareTextDataObject* data) override { received.append({kind, data ? *data : ShareTextDataObject()}); }
};

// Sets up a user with a data folder of its own, a navigation with the receiver at its root, and
// nine picture files for the scripted album. ComposerWidths below reuses all of it with other
// window sizes.
class Composer : public ::testing::Test {
protected:
    void SetUp() override
    {
        UIView::setAnimationsCompleteImmediately(true);
        OLRegisterStoryboards();
        // The compose folder lies under the user's path, so root and user are set before any
        // composer opens. Pictures stored by a test then end up in its temporary folder.
        OLPersistentHelper::setDataRoot(data.path());
        OLPersistentHelper::setCurrentUserId(QStringLiteral("10001"));
        // windowSize() is virtual and is called from SetUp, not from a constructor, so the
        // override of a derived fixture is the one that answers.
        window = std::make_unique<UIWindow>(CGRect(CGPoint(0, 0), windowSize()));
        delegate.setWindow(window.get());
        UIApplication::sharedApplication()->setDelegate(&delegate);
        host = new Receiver;
        nav = new UINavigationController(host);
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        ShareText::setAlbumPicker(&album);
        // Nine files are just enough to fill the grid to its limit. The widths run from 200 to
        // 208, so a size tells which picture it came from, and the hues from 0 to 320 stay within
        // the range fromHsv() accepts.
        for (int i = 0; i < 9; ++i) {
            const QString path = QDir(pictures.path()).filePath(QStringLiteral("p%1.png").arg(i));
            QImage picture(200 + i, 100, QImage::Format_RGB32);
            picture.fill(QColor::fromHsv(i * 40, 200, 220));
            // A failed assertion in SetUp makes the framework skip the test body, so no test runs
            // on a partial set of files.
            ASSERT_TRUE(picture.save(path));
            files.append(path);
        }
    }
    void TearDown() override
    {
        uitest::dismissAlerts();
        // The picker is a member of this fixture, and the pointer held by the composer's code must
        // not outlive it.
        ShareText::setAlbumPicker(nullptr);
        UIApplication::sharedApplication()->setDelegate(nullptr);
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        OLPersistentHelper::setCurrentUserId(QString());
        OLPersistentHelper::setDataRoot(QString());
    }

    virtual CGSize windowSize() const { return CGSize(320, 568); }
    // Null whenever another kind of screen is on top, such as the opener or the picture viewer.
    // The waits and checks below rely on that.
    ShareTextViewController* composer() const { return qobject_cast<ShareTextViewController*>(nav->topViewController()); }
    // The plain settings record: a hint and the receiver. Tests change further fields on the
    // returned pointer before they open the composer with it.
    ShareTextViewParamPtr record(const QString& hint = QStringLiteral("说点什么吧～"))
    {
        auto p = std::make_shared<ShareTextViewParam>();
        p->placeHolder = hint;
        p->delegate = host;
        return p;
    }
    // The composer is on top as soon as the call returns, so unlike openPictures() this needs no
    // wait, only a layout before the first tap.
    ShareTextViewController* openText(const ShareTextViewParamPtr& p)
    {
        ShareText::doNewText(host, p);
        window->layoutTreeIfNeeded();
        return composer();
    }
    // Opens the composer through the album with the first COUNT pictures of the folder.
    ShareTextViewController* openPictures(int count, const ShareTextViewParamPtr& p)
    {
        // The scripted album answers with whatever stands in next, so it is set before the album
        // is asked.
        album.next = files.mid(0, count);
        ShareText::doNewPicture(host, p);
        // The composer comes up only after the album has answered, hence the wait. EXPECT is used
        // because ASSERT can't return from a function with a result; on a timeout the caller gets
        // null and asserts on that.
        EXPECT_TRUE(oltest::waitUntil([&] { return composer() != nullptr; }));
        window->layoutTreeIfNeeded();
        return composer();
    }
    // Returns the text of every toast found on the screen, so a comparison with a one-element list
    // also proves that no second message was shown.
    static QStringList toasts(UIViewController* screen)
    {
        QStringList out;
        for (UIToastView* t : UIToastView::toastsIn(screen->view()))
            out.append(t->text());
        return out;
    }
    // Goes through the add tile and its sheet as a user would. Set album.next before the call, and
    // wait for the tiles afterwards, because the pictures arrive later.
    void chooseFromAlbum(ShareTextViewController* c)
    {
        uitest::tap(c->btnAddTile);
        ASSERT_FALSE(UIActionSheet::visibleSheets().isEmpty());
        uitest::tapSheetButton(UIActionSheet::visibleSheets().last(), QStringLiteral("从手机相册选择"));
    }

    // Separate from the pictures folder, so that a stored copy can be told from the album's
    // original by its path.
    QTemporaryDir data;
    QTemporaryDir pictures;
    QStringList files;
    OLScriptedAlbumPicker album;
    std::unique_ptr<UIWindow> window;
    OrvaleFaceAppDelegate delegate;
    Receiver* host = nullptr;
    UINavigationController* nav = nullptr;
};

TEST_F(Composer, CounterAndTheLimitOf140)
{
    ShareTextViewController* c = openText(record());
    ASSERT_TRUE(c);
    EXPECT_EQ(c->mediaType(), 1) << "a fresh record starts in text mode";
    EXPECT_TRUE(c->isPlaceHolderShowing());
    EXPECT_EQ(c->textView->text(), QStringLiteral("说点什么吧～"));
    // The text view holds the hint as its text at this point, yet the counter shows the full 140
    // and getContents() is empty.
    EXPECT_EQ(c->remainTextCount->text(), "140") << "the hint does not count";
    EXPECT_TRUE(c->getContents().isEmpty());

    // 139 characters leave 1. The two typed next would make 141, so "b" is kept, "c" is cut and
    // the counter stands at 0.
    uitest::type(c->textView, QString(139, QLatin1Char('a')));
    EXPECT_EQ(c->remainTextCount->text(), "1");
    uitest::type(c->textView, QStringLiteral("bc"));
    EXPECT_EQ(c->getContents().size(), 140) << "the 141st character is cut";
    EXPECT_EQ(c->remainTextCount->text(), "0");

    // With an input method composing, committed characters may pass the limit until the composition ends.
    uitest::press(Qt::Key_Backspace);
    // The backspace removed the "b", which leaves 139 letters and room for exactly one more
    // character.
    ASSERT_EQ(c->getContents().size(), 139);
    // Only a preedit string: "ni" is shown as being composed but is not yet part of the text.
    QInputMethodEvent composing(QStringLiteral("ni"), {});
    QApplication::sendEvent(c->textView->editor(), &composing);
    QInputMethodEvent partly(QStringLiteral("hao"), {});
    // One event commits a character and carries the next preedit, so the composition goes on. This
    // commit brings the text to 140 and the next one to 141.
    partly.setCommitString(QStringLiteral("你"));
    QApplication::sendEvent(c->textView->editor(), &partly);
    QInputMethodEvent more(QStringLiteral("ma"), {});
    more.setCommitString(QStringLiteral("好"));
    QApplication::sendEvent(c->textView->editor(), &more);
    EXPECT_EQ(c->getContents().size(), 141) << "not cut while composing";
    // An event without a preedit string ends the composition. Its commit would make 142
    // characters, so the cut to 140 now happens: the 139 letters and "你" stay, "好" and "吗" are
    // dropped.
    QInputMethodEvent done;
    done.setCommitString(QStringLiteral("吗"));
    QApplication::sendEvent(c->textView->editor(), &done);
    EXPECT_EQ(c->getContents().size(), 140);
    EXPECT_EQ(c->getContents().right(1), QStringLiteral("你"));
}

TEST_F(Composer, TextPostsAndTheirRefusals)
{
    {
        ShareTextViewController* c = openText(record());
        // Blanks alone count as no content, so the send is refused just as for an empty text.
        uitest::type(c->textView, QStringLiteral("   "));
        uitest::tap(c->btnSend);
        EXPECT_EQ(toasts(c), QStringList{QStringLiteral("请输入一些内容吧")});
        EXPECT_EQ(composer(), c) << "a refused send stays";
        // The part between the two # signs is expected as the topic and the remainder as the
        // message, with the signs in neither of them.
        c->setContents(QStringLiteral("#周末#去公园玩了"));
        uitest::tap(c->btnSend);
        ASSERT_EQ(host->received.size(), 1);
        EXPECT_EQ(host->received.first().first, 1);
        const ShareTextDataObject& d = host->received.first().second;
        EXPECT_EQ(d.shareType, 1);
        EXPECT_EQ(d.topic, QStringLiteral("周末"));
        EXPECT_EQ(d.msgContent, QStringLiteral("去公园玩了"));
        EXPECT_FALSE(d.publishBothShare);
        // The composer leaves the navigation after the send, not within it. Without this wait the
        // next one would be opened while the first is still on top.
        EXPECT_TRUE(oltest::waitUntil([&] { return nav->topViewController() == host; })) << "a send closes the composer";
    }
    // Offered the anonymous check (the family feed's composer), text alone is refused whatever it says.
    ShareTextViewParamPtr p = record();
    p->bShowShareToAnonym = true;
    ShareTextViewController* c = openText(p);
    uitest::type(c->textView, QStringLiteral("今天天气真好"));
    uitest::tap(c->btnSend);
    EXPECT_EQ(toasts(c), QStringList{QStringLiteral("暂不支持只发文字，添加一段视频或图片吧")});
    // The one record is that of the first post; the refused one added nothing.
    EXPECT_EQ(host->received.size(), 1);
    EXPECT_TRUE(c->btnShareToAnonym->isHidden()) << "the also-publish checks stay hidden in text mode";
}

// The check for the other feed is visible in picture mode, and tapping it is what sets
// publishBothShare in the record.
TEST_F(Composer, PicturePostCarriesItsFilesSizeAndBothFeedsFlag)
{
    ShareTextViewParamPtr p = record();
    p->bShowShareToAnonym = true;
    ShareTextViewController* c = openPictures(3, p);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->mediaType(), 2);
    ASSERT_EQ(c->imageTiles.size(), 3);
    EXPECT_FALSE(c->btnShareToAnonym->isHidden());
    uitest::tap(c->btnShareToAnonym);
    uitest::type(c->textView, QStringLiteral("公园"));
    uitest::tap(c->btnSend);
    ASSERT_EQ(host->received.size(), 1);
    EXPECT_EQ(host->received.first().first, 2);
    const ShareTextDataObject& d = host->received.first().second;
    EXPECT_EQ(d.shareType, 2);
    EXPECT_EQ(d.msgContent, QStringLiteral("公园"));
    EXPECT_TRUE(d.publishBothShare);
    ASSERT_EQ(d.pictures.size(), 3);
    // Both sides are compared as canonical paths, because a temporary folder may be reached
    // through a symbolic link.
    const QString folder = QFileInfo(ShareText::composeFolder()).canonicalFilePath();
    EXPECT_EQ(folder, QFileInfo(QDir(OLPersistentHelper::userPath()).filePath(QStringLiteral("compose"))).canonicalFilePath());
    for (const QString& stored : d.pictures)
        EXPECT_EQ(QFileInfo(stored).canonicalPath(), folder) << stored.toStdString() << ": stored inside the compose folder";
    // The three pictures are 200, 201 and 202 wide, so this value can only come from the first.
    EXPECT_EQ(d.pictureSize, QSizeF(200, 100)) << "the first picture's size";
}

TEST_F(Composer, GridOffersWhatIsLeftOfTheLimitAndHidesItsAddTileAtIt)
{
    ShareTextViewController* c = openPictures(3, record());
    ASSERT_TRUE(c && c->btnAddTile);
    // limits records what the album was offered on each call. With nothing in the grid that is the
    // full nine.
    EXPECT_EQ(album.limits, QList<int>{9});
    EXPECT_FALSE(c->btnAddTile->isHidden());
    // Two more files on top of three: the album is offered 9 - 3 = 6 and the grid grows to five.
    album.next = files.mid(3, 2);
    chooseFromAlbum(c);
    ASSERT_TRUE(oltest::waitUntil([&] { return c->imageTiles.size() == 5; }));
    EXPECT_EQ(album.limits.last(), 6);
    EXPECT_FALSE(c->btnAddTile->isHidden());
    // The four files left, from index 5 to 8. The offer is 9 - 5 = 4, and taking all of them fills
    // the grid.
    album.next = files.mid(5);
    chooseFromAlbum(c);
    ASSERT_TRUE(oltest::waitUntil([&] { return c->imageTiles.size() == 9; }));
    EXPECT_EQ(album.limits.last(), 4);
    EXPECT_TRUE(c->btnAddTile->isHidden()) << "nine pictures: nothing more to add";
    // Rows of three, the second row one tile and a gap lower.
    EXPECT_EQ(c->imageTiles.at(3)->frame().top(), c->imageTiles.at(0)->frame().bottom() + 5);
    EXPECT_EQ(c->imageTiles.at(3)->frame().left(), c->imageTiles.at(0)->frame().left());
}

// "拍照" opens the application's camera screen on the front camera asking for 640 x 480 (the stand-in camera's own
// pictures are larger), and the photo joins the grid at that size; without a front camera the rear one takes it.
TEST_F(Composer, ThePhotoIsTakenWithTheFrontCameraAt640By480)
{
    // Each round opens and gives up its own composer. The second leaves the camera without a front
    // device and expects the rear one, with the same picture size.
    for (const bool frontCamera : {true, false}) {
        SCOPED_TRACE(frontCamera ? "front and rear" : "rear only");
        OLTestMovieCaptureSession::Options options;
        options.width = 1280;
        options.height = 720;
        options.frontCamera = frontCamera;
        // The session belongs to the code that asked the factory for it. The QPointer lets the
        // test look at it without owning it, and turns null if it is deleted.
        QPointer<OLTestMovieCaptureSession> session;
        // The factory captures this round's locals by reference, so it must be taken out again
        // before the round ends, as the last statement does.
        OLCaptureSession::setFactory([&] {
            auto made = std::make_unique<OLTestMovieCaptureSession>(options);
            session = made.get();
            return made;
        });
        // The camera is reached through the add tile of a grid, so the round starts with one
        // picture from the album and the photo becomes the second.
        ShareTextViewController* c = openPictures(1, record());
        ASSERT_TRUE(c && c->btnAddTile);
        uitest::tap(c->btnAddTile);
        ASSERT_FALSE(UIActionSheet::visibleSheets().isEmpty());
        uitest::tapSheetButton(UIActionSheet::visibleSheets().last(), QStringLiteral("拍照"));
        // The camera screen may have been presented by the navigation controller or by the
        // composer itself, so both are asked.
        UIViewController* up = nav->presentedViewController() ? nav->presentedViewController() : c->presentedViewController();
        auto* camera = qobject_cast<OLCameraPickerViewController*>(up);
        ASSERT_TRUE(camera) << "the camera screen is up";
        // The shutter is tapped only once the preview has delivered a picture. Starting the
        // session can take a while, hence the longer limit of 20 seconds.
        ASSERT_TRUE(oltest::waitUntil([&] { return !camera->currentPicture().isNull(); }, 20000)) << "the preview runs";
        ASSERT_TRUE(session);
        // Looks at the last camera used. On an empty list value() gives a default instead of
        // failing on the index.
        EXPECT_EQ(session->camerasUsed().value(session->camerasUsed().size() - 1),
                  frontCamera ? OLCaptureDevicePositionFront : OLCaptureDevicePositionBack);
        EXPECT_EQ(session->pictureSizePresets(), QList<QSize>{QSize(640, 480)});
        EXPECT_EQ(camera->currentPicture().size(), QSize(640, 480));
        uitest::tap(camera->btnShutter);
        ASSERT_TRUE(oltest::waitUntil([&] { return c->images().size() == 2; }));
        EXPECT_EQ(c->images().last().image.pixmap().size(), QSize(640, 480));
        // The file is loaded again from disk, since it is what a post carries; the picture held in
        // memory could have the right size while the file has not.
        EXPECT_EQ(QImage(c->images().last().fileUrl).size(), QSize(640, 480));
        // Given up, for the next round.
        uitest::tapBack(c);
        // A composer that holds pictures asks before it closes, so leaving takes the back button
        // and then the confirming entry of the sheet.
        ASSERT_FALSE(UIActionSheet::visibleSheets().isEmpty());
        uitest::tapSheetButton(UIActionSheet::visibleSheets().last(), QStringLiteral("确定要放弃发布吗？"));
        ASSERT_TRUE(oltest::waitUntil([&] { return nav->topViewController() == host; }));
        OLCaptureSession::setFactory({});
    }
}

TEST_F(Composer, DeletingTheSecondOfThreeInTheViewerKeepsTheOrder)
{
    ShareTextViewController* c = openPictures(3, record());
    ASSERT_TRUE(c && c->imageTiles.size() == 3);
    // The stored paths identify the pictures. They are noted before the deletion, so that the
    // remaining ones can be compared by position.
    QStringList before;
    for (const ShareImageObject& e : c->images())
        before.append(e.fileUrl);
    uitest::tap(c->imageTiles.at(1));
    ASSERT_NE(nav->topViewController(), c) << "the viewer opens";
    // The page index counts from 0, so the second tile opens page 1.
    EXPECT_EQ(nav->topViewController()->property("curPageIndex").toInt(), 1);
    uitest::tapTitled(nav->navigationBar(), QStringLiteral("删除"));
    // The test only taps the delete button; the viewer closes by itself, and the composer
    // underneath must already have one tile less.
    ASSERT_TRUE(oltest::waitUntil([&] { return nav->topViewController() == c; }));
    ASSERT_EQ(c->imageTiles.size(), 2);
    QStringList after;
    for (const ShareImageObject& e : c->images())
        after.append(e.fileUrl);
    EXPECT_EQ(after, (QStringList{before.at(0), before.at(2)}));
}

// Deleting the last picture must not turn the post into a text post: the mode stays 2, and the
// send is refused with the message about pictures.
TEST_F(Composer, APicturePostWithEveryPictureRemovedIsRefused)
{
    ShareTextViewController* c = openPictures(1, record());
    ASSERT_TRUE(c && c->imageTiles.size() == 1);
    uitest::tap(c->imageTiles.at(0));
    uitest::tapTitled(nav->navigationBar(), QStringLiteral("删除"));
    ASSERT_TRUE(oltest::waitUntil([&] { return nav->topViewController() == c; }));
    EXPECT_TRUE(c->imageTiles.isEmpty());
    EXPECT_EQ(c->mediaType(), 2) << "picture mode stays";
    uitest::tap(c->btnSend);
    // No text was typed either, but the toast expected below names the missing picture.
    EXPECT_TRUE(host->received.isEmpty());
    EXPECT_EQ(toasts(c), QStringList{QStringLiteral("请至少添加一张图片")});
    EXPECT_EQ(composer(), c);
}

TEST_F(Composer, ForwardModeHandsTheShareToTheBlockAloneOrAsKind4)
{
    auto share = std::make_shared<OLShare>();
    share->setType(3);
    share->setVideoUrl(QStringLiteral("http://127.0.0.1/v/1.mp4"));
    share->setFileSize(4096);
    share->setHorizontalPixel(480);
    share->setVerticalPixel(480);
    // The delegate is set in both rounds. Only then does the round with the block show that the
    // block takes the record in place of the delegate, not in addition to it.
    for (const bool withBlock : {false, true}) {
        SCOPED_TRACE(withBlock ? "with a forward block" : "to the delegate");
        host->received.clear();
        QList<ShareTextDataObject> forwarded;
        // Built from the storyboard and pushed by hand, since ShareText's helpers open the
        // composer with a settings record and a forward has none.
        auto* c = qobject_cast<ShareTextViewController*>(
            UIStoryboard::storyboardWithName(QStringLiteral("Share"))->instantiateViewControllerWithIdentifier(QStringLiteral("ShareTextView")));
        ASSERT_TRUE(c);
        c->setDelegate(host);
        c->setShare(share);
        if (withBlock)
            c->setForwardBlock([&forwarded](const ShareTextDataObject& d) { forwarded.append(d); });
        nav->pushViewController(c, false);
        window->layoutTreeIfNeeded();
        // Having a share to forward is what sets this mode apart; the button's title and the hint
        // differ from those of a new post.
        EXPECT_FALSE(c->isNewMode());
        EXPECT_EQ(c->btnSend->currentTitle(), QStringLiteral("完成"));
        EXPECT_TRUE(c->isPlaceHolderShowing());
        EXPECT_EQ(c->textView->text(), QStringLiteral("写点什么吧，有助于帮你拉票！"));
        EXPECT_FALSE(c->btnPlay->isHidden()) << "a video share shows its thumbnail and play button";
        uitest::type(c->textView, QStringLiteral("投我一票"));
        uitest::tap(c->btnSend);
        const QList<ShareTextDataObject> got = withBlock ? forwarded : QList<ShareTextDataObject>{};
        if (withBlock) {
            EXPECT_TRUE(host->received.isEmpty()) << "the block alone receives";
            ASSERT_EQ(forwarded.size(), 1);
        } else {
            ASSERT_EQ(host->received.size(), 1);
            EXPECT_EQ(host->received.first().first, 4);
        }
        // From here on both ways are checked alike: the typed text is the message, while type,
        // address, file size and pixel size are those of the share.
        const ShareTextDataObject d = withBlock ? forwarded.first() : host->received.first().second;
        EXPECT_EQ(d.shareType, 3);
        EXPECT_EQ(d.msgContent, QStringLiteral("投我一票"));
        EXPECT_EQ(d.videoFile, share->videoUrl());
        EXPECT_EQ(d.videoFileSize, 4096);
        EXPECT_EQ(d.videoPixelSize, QSizeF(480, 480));
        EXPECT_TRUE(d.videoFirstFrameFile.isEmpty()) << "a share without pictures has no first frame";
        // The composer has to be off the navigation before the next round, and before the list its
        // block refers to goes out of scope.
        ASSERT_TRUE(oltest::waitUntil([&] { return nav->topViewController() == host; }));
    }
}

// What the opener receives for each way in: the kind is the mode (0 for a composer opened without a settings
// record, 4 for a forward), and the record carries that mode's media.
TEST_F(Composer, KindsHandedOverByMode)
{
    // A real movie of 2 seconds at 240 x 240 is written, because length and pixel size are
    // expected back in the record although the test never passes them to the composer.
    const QString clip = QDir(pictures.path()).filePath(QStringLiteral("clip.mp4"));
    OLTestMovieSpec spec;
    spec.seconds = 2;
    spec.width = 240;
    spec.height = 240;
    ASSERT_TRUE(OLWriteTestMovie(clip, spec));
    // A picture share. Its row in the table expects the share's type 2 but no pictures in the
    // record.
    auto forwarded = std::make_shared<OLShare>();
    forwarded->setType(2);
    forwarded->setPictures({files.first()});
    // kind is what publish() receives first, and shareType is the field inside the record. They
    // agree for the three modes opened with a record and differ otherwise: 0 with -1 when there is
    // no record, 4 with the share's own type for a forward.
    const struct {
        const char* name;
        std::function<ShareTextViewController*()> open;
        int kind;
        int shareType;
        int pictures;
        QString videoFile;
    } cases[] = {
        {"without a record", [&] {
             auto* c = qobject_cast<ShareTextViewController*>(UIStoryboard::storyboardWithName(QStringLiteral("Share"))
                                                                  ->instantiateViewControllerWithIdentifier(QStringLiteral("ShareTextView")));
             c->setDelegate(host);
             nav->pushViewController(c, false);
             return c;
         }, 0, -1, 0, QString()},
        {"text", [&] { return openText(record()); }, 1, 1, 0, QString()},
        {"pictures", [&] { return openPictures(2, record()); }, 2, 2, 2, QString()},
        {"a clip", [&] {
             // mediaType must be set before opening, as the list of files alone is the same
             // argument whatever they are. The clip's path is expected unchanged in videoFile.
             auto p = record();
             p->mediaType = 3;
             return ShareText::openComposer(host, p, {clip});
         }, 3, 3, 0, clip},
        {"a forward", [&] {
             auto* c = qobject_cast<ShareTextViewController*>(UIStoryboard::storyboardWithName(QStringLiteral("Share"))
                                                                  ->instantiateViewControllerWithIdentifier(QStringLiteral("ShareTextView")));
             c->setDelegate(host);
             c->setShare(forwarded);
             nav->pushViewController(c, false);
             return c;
         }, 4, 2, 0, QString()},
    };
    // The rows share one navigation and one receiver, so each round clears the records first and
    // waits for the opener to be on top at the end.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host->received.clear();
        ShareTextViewController* composerShown = c.open();
        ASSERT_TRUE(composerShown);
        window->layoutTreeIfNeeded();
        // Every row gets the same text, so that none of them is refused for being empty.
        uitest::type(composerShown->textView, QStringLiteral("周末"));
        uitest::tap(composerShown->btnSend);
        ASSERT_EQ(host->received.size(), 1);
        EXPECT_EQ(host->received.first().first, c.kind);
        const ShareTextDataObject& d = host->received.first().second;
        EXPECT_EQ(d.shareType, c.shareType);
        EXPECT_EQ(d.pictures.size(), c.pictures);
        EXPECT_EQ(d.videoFile, c.videoFile);
        // Only the clip row fills these fields. The first frame's path is derived from the clip's,
        // so the expectation uses the same function.
        if (c.kind == 3) {
            EXPECT_EQ(d.videoLength, 2);
            EXPECT_EQ(d.videoPixelSize, QSizeF(240, 240));
            EXPECT_EQ(d.videoFirstFrameFile, CVideoFile::firstFramePathFor(clip));
        }
        ASSERT_TRUE(oltest::waitUntil([&] { return nav->topViewController() == host; }));
    }
}

TEST_F(Composer, BackAsksBeforeGivingThePostUpAndDeletesItsPictures)
{
    ShareTextViewController* c = openPictures(2, record());
    ASSERT_TRUE(c && c->images().size() == 2);
    // Noted now, because the composer is gone by the time the file is checked.
    const QString stored = c->images().first().fileUrl;
    ASSERT_TRUE(QFile::exists(stored));
    uitest::tapBack(c);
    ASSERT_FALSE(UIActionSheet::visibleSheets().isEmpty());
    // Cancelling the sheet leaves the composer as it was, so a second tap on back asks again.
    uitest::tapSheetButton(UIActionSheet::visibleSheets().last(), QStringLiteral("取消"));
    EXPECT_EQ(composer(), c);
    uitest::tapBack(c);
    uitest::tapSheetButton(UIActionSheet::visibleSheets().last(), QStringLiteral("确定要放弃发布吗？"));
    ASSERT_TRUE(oltest::waitUntil([&] { return nav->topViewController() == host; }));
    // Giving up deletes the copy in the compose folder. The check after it makes sure that the
    // original, which belongs to the album, is not touched.
    EXPECT_FALSE(QFile::exists(stored)) << "a post given up takes its stored pictures with it";
    EXPECT_TRUE(QFile::exists(files.first())) << "the album's own file stays";
    EXPECT_TRUE(host->received.isEmpty());
}

// Files of the compose folder a day old go at start; newer ones (a post still uploading) and files elsewhere stay.
TEST_F(Composer, DayOldComposerFilesAreSwept)
{
    const QString folder = ShareText::composeFolder();
    const QString old = QDir(folder).filePath(QStringLiteral("old.jpg"));
    const QString fresh = QDir(folder).filePath(QStringLiteral("fresh.jpg"));
    for (const QString& path : {old, fresh}) {
        // The file object closes at the end of each pass, so both files are written out before the
        // age of one is changed.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    QFile f(old);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // 25 hours, an hour past the limit, keeps the result clear of the boundary. Only the
    // modification time is moved back, and Qt needs the file open for that.
    ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-25 * 3600), QFileDevice::FileModificationTime));
    // Closed before the sweep, as some platforms refuse to delete a file that is still open.
    f.close();
    ShareText::sweepComposeFolder();
    EXPECT_FALSE(QFile::exists(old));
    EXPECT_TRUE(QFile::exists(fresh));
    EXPECT_TRUE(QFile::exists(files.first()));
}

} // namespace

// The shared emoticon panel in the composer at the phones' widths: its keys are laid out across the composer, shown
// in the window, and a tapped key's code lands in the text.
class ComposerWidths : public Composer, public ::testing::WithParamInterface<CGSize> {
protected:
    // SetUp of the base asks for this when it creates the window, so the whole fixture runs at the
    // size of the parameter.
    CGSize windowSize() const override { return GetParam(); }
};

TEST_P(ComposerWidths, AnEmoticonKeyTappedInThePanelLandsInTheText)
{
    ShareTextViewController* c = openText(record());
    ASSERT_TRUE(c);
    // Text typed beforehand shows that a key adds its code behind what is there and doesn't
    // replace it.
    uitest::type(c->textView, QStringLiteral("周末"));
    uitest::tap(c->btnFace);
    // The panel is one shared instance, which the composer takes into its own container. The
    // superview check below confirms that this composer has it now.
    ChatEmotionViewController* keys = ChatEmotionViewController::ChatEmotionViewControllerInstance();
    ASSERT_TRUE(keys);
    // The keys are not there as soon as the panel opens, so the test waits until there is more
    // than one before it measures or taps.
    ASSERT_TRUE(oltest::waitUntil([&] { return keys->emotionViews().size() > 1; })) << "the keys are built";
    EXPECT_EQ(keys->view()->superview(), c->viewEmoitonContainer);
    EXPECT_EQ(keys->view()->frame().width(), GetParam().width()) << "the panel spans the composer";
    EXPECT_EQ(keys->emoScrollView()->frame().width(), GetParam().width());
    EXPECT_GE(keys->column(), 7) << "a row of keys across the width";
    EmoView* first = keys->emotionViews().first();
    // A null target view means window coordinates, which is what the window's bounds can be
    // compared with.
    const CGRect inWindow = first->convertRectToView(first->bounds(), nullptr);
    EXPECT_TRUE(window->bounds().contains(inWindow)) << "the first key is in the window";
    uitest::tap(first);
    // The description is read from the key itself, so the test holds whichever emoticon comes
    // first.
    EXPECT_EQ(c->textView->text(), QStringLiteral("周末") + first->getEmoDescription());
}

// The suffix makes names such as "w320". Test names must be unique within the suite, so another
// size with a width already listed would need a different suffix.
INSTANTIATE_TEST_SUITE_P(Phones, ComposerWidths, ::testing::Values(CGSize(320, 568), CGSize(375, 667), CGSize(414, 896)),
                         [](const ::testing::TestParamInfo<CGSize>& info) { return "w" + std::to_string(int(info.param.width())); });
