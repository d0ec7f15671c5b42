// The timeline's video posting screen through the window: the 25-character limit (an input method's composition
// honoured) and its counter, new mode over a recorded file (its first picture shown; a file that is no movie
// cannot be sent), and forward mode reached from a video share's page with the share's words and picture.
#include "Dynamic/DynamicTextViewController.h"
#include "Helper/OLPersistentHelper.h"
#include "Manager/Model/OLShare.h"
#include "Share/SharePlayViewController.h"
#include "movie/OLTestMovie.h"

#include "ol_test_wait.h"
#include "screen_host.h"

#include <QDir>
#include <QFile>
#include <QInputMethodEvent>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Each test gets a fresh fixture, so a fresh folder and a fresh window. TearDown runs before the
// members are destroyed, so the data root is reset while the folder still exists.
class DynamicText : public ::testing::Test {
protected:
    // The host member is already built when this runs, but no posting screen is open yet, so
    // screens opened by a test find the temporary root.
    void SetUp() override { OLPersistentHelper::setDataRoot(data.path()); }
    void TearDown() override { OLPersistentHelper::setDataRoot(QString()); }
    QString path(const QString& name) const { return QDir(data.path()).filePath(name); }
    DynamicTextViewController* top() const { return shown.top<DynamicTextViewController>(); }
    // Passes no share, which puts the screen in new mode. Callers assert the returned pointer
    // before using it.
    DynamicTextViewController* openNew(const QString& file)
    {
        shown.delegate.showDynamicText(host, file, nullptr);
        window->layoutTreeIfNeeded();
        return top();
    }

    QTemporaryDir data;
    OLTestScreenHost shown;
    // These raw pointers are read out of the host, so they must stay declared below it: members
    // are initialised in declaration order.
    UIWindow* window = shown.window.get();
    UIViewController* host = shown.host;
    UINavigationController* nav = shown.nav;
};

TEST_F(DynamicText, TheTextStopsAt25ButNotWhileComposing)
{
    // A real one-second clip is written because the screen must decode a first picture from it and
    // leave the send button enabled.
    OLTestMovieSpec spec;
    spec.seconds = 1;
    spec.width = 160;
    spec.height = 120;
    ASSERT_TRUE(OLWriteTestMovie(path("clip.mp4"), spec));
    DynamicTextViewController* screen = openNew(path("clip.mp4"));
    ASSERT_TRUE(screen);
    EXPECT_TRUE(screen->isNewMode());
    EXPECT_EQ(screen->remainTextCount->text(), QStringLiteral("还可以输入25字"));
    EXPECT_FALSE(screen->fristImage->image().isNull()) << "the clip's first picture";
    EXPECT_TRUE(screen->btnSend->isEnabled());

    uitest::type(screen->textView, QStringLiteral("abcdefghij"));
    EXPECT_EQ(screen->remainTextCount->text(), QStringLiteral("还可以输入15字"));
    // Ten characters are already in, so only 15 of these 20 fit: k to y stay, z1234 is dropped,
    // and the counter reads 0 rather than a negative number.
    uitest::type(screen->textView, QStringLiteral("klmnopqrstuvwxyz1234"));
    EXPECT_EQ(screen->textView->text(), QStringLiteral("abcdefghijklmnopqrstuvwxy"));
    EXPECT_EQ(screen->remainTextCount->text(), QStringLiteral("还可以输入0字"));

    // Committed characters pass the limit while the input method still composes, and are cut when it ends.
    uitest::press(Qt::Key_Backspace);
    // The Backspace leaves 24 characters, a to x. The first constructor argument is preedit text,
    // which is shown but not yet part of the document.
    QInputMethodEvent composing(QStringLiteral("ni"), {});
    QApplication::sendEvent(screen->textView->editor(), &composing);
    // Commits one character, making 25, and leaves new preedit text, so the composition goes on.
    QInputMethodEvent partly(QStringLiteral("hao"), {});
    partly.setCommitString(QStringLiteral("你"));
    QApplication::sendEvent(screen->textView->editor(), &partly);
    // The second commit makes 26, one past the limit, with preedit text still pending.
    QInputMethodEvent more(QStringLiteral("ma"), {});
    more.setCommitString(QStringLiteral("好"));
    QApplication::sendEvent(screen->textView->editor(), &more);
    EXPECT_EQ(screen->textView->text().size(), 26) << "not cut while composing";
    // With no preedit text this event ends the composition. Its commit would make 27 characters,
    // and the cut keeps the first 25: the 24 letters and the first committed character.
    QInputMethodEvent done;
    done.setCommitString(QStringLiteral("吗"));
    QApplication::sendEvent(screen->textView->editor(), &done);
    EXPECT_EQ(screen->textView->text(), QStringLiteral("abcdefghijklmnopqrstuvwx你"));
}

TEST_F(DynamicText, AFileThatIsNoMovieCannotBeSent)
{
    // The name ends in mp4, so the refusal has to come from the content and not from the suffix.
    QFile junk(path("junk.mp4"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a movie at all");
    junk.close();
    DynamicTextViewController* screen = openNew(path("junk.mp4"));
    ASSERT_TRUE(screen);
    EXPECT_FALSE(screen->btnSend->isEnabled());
    uitest::tap(screen->btnSend);
    EXPECT_TRUE(uitest::alertMessages().isEmpty());
    EXPECT_EQ(nav->topViewController(), screen);
}

TEST_F(DynamicText, AVideoSharesPageForwardsItFromThePostingScreen)
{
    const QString cover = path("cover.png");
    // A square picture of a known size lets the size check below tell that the posting screen
    // shows this cover.
    QImage picture(160, 160, QImage::Format_RGB32);
    picture.fill(Qt::darkMagenta);
    ASSERT_TRUE(picture.save(cover));
    auto s = std::make_shared<OLShare>();
    s->setType(3);
    s->setContent(QStringLiteral("外婆家的院子"));
    s->setPictures({cover});
    s->setVideoUrl(QStringLiteral("http://127.0.0.1:1/share/yard.mp4"));
    auto* page = SharePlayViewController::controllerFromStoryboard();
    page->setShare(s);
    nav->pushViewController(page, false);
    window->layoutTreeIfNeeded();

    UIButton* forward = uitest::buttonTitled(window, QStringLiteral("转发"));
    ASSERT_TRUE(forward) << "the bar's forward button";
    uitest::tap(forward);
    DynamicTextViewController* screen = top();
    ASSERT_TRUE(screen);
    EXPECT_FALSE(screen->isNewMode());
    // Compares shared pointers, so the posting screen must hold the very share given to the page,
    // not an equal copy.
    EXPECT_EQ(screen->share(), s);
    EXPECT_EQ(screen->textView->text(), s->content());
    EXPECT_EQ(screen->fristImage->image().size(), QSize(160, 160));
    EXPECT_TRUE(screen->btnSend->isEnabled());
}

} // namespace
