// The feed manager's refusals before anything is sent: each gives its operation's code and "参数无效！" through
// the out-parameter and sends nothing (no endpoint is configured here, so a request that went out would fail
// with an empty message instead).
#include "Manager/OLShareManager.h"

#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Runs a table of manager calls that must be refused on their arguments alone, one row per
// operation and missing argument. Each row wraps its call in a function that takes the manager and
// the error object, so calls with different signatures share one loop. The loop expects false, the
// row's code and the common message; the message is what tells a refusal from a failed request.
TEST(ShareManagerRefusals, BeforeSending)
{
    QTemporaryDir dir;
    // The directory is new and empty, so this path is well formed but has no file behind it.
    const QString missing = dir.filePath(QStringLiteral("missing.png"));
    auto noPictures = std::make_shared<OLShare>();
    // Id and category are filled in, which leaves the missing pictures as the reason for the
    // refusal.
    noPictures->setShareId(QStringLiteral("5"));
    noPictures->setCategory(20);
    struct Case {
        const char* name;
        qint64 code;
        std::function<bool(OLShareManager&, OLError*)> start;
    };
    const Case cases[] = {
        {"contest forward without pictures", OLShareError::Forward,
         [&](OLShareManager& m, OLError* e) { return m.asyncAddBabyShareForward(noPictures, {}, e); }},
        {"contest forward of nothing", OLShareError::Forward,
         [](OLShareManager& m, OLError* e) { return m.asyncAddBabyShareForward(nullptr, {}, e); }},
        {"picture post without its file", OLShareError::PicturePost,
         [&](OLShareManager& m, OLError* e) { return m.asyncAddSharePictures(0, QString(), {missing}, 1, 1, false, false, {}, e); }},
        {"video post without its video", OLShareError::VideoPost,
         [&](OLShareManager& m, OLError* e) { return m.asyncAddShareVideo(QString(), missing, 1, 1, 1, missing, false, {}, e); }},
        {"post deletion without an id", OLShareError::DeleteShare,
         [](OLShareManager& m, OLError* e) { return m.asyncDeleteShare(QString(), {}, e); }},
        {"comment deletion without an id", OLShareError::DeleteComment,
         [](OLShareManager& m, OLError* e) { return m.asyncDeleteComment(QString(), {}, e); }},
        {"praise of a post without its author", OLShareError::Praise,
         [](OLShareManager& m, OLError* e) { return m.asyncPraiseShare(QString(), QStringLiteral("9"), {}, e); }},
        {"praise of nobody", OLShareError::Praise, [](OLShareManager& m, OLError* e) { return m.asyncPraiseUser(QString(), {}, e); }},
        {"praise withdrawn from no post", OLShareError::CancelPraise,
         [](OLShareManager& m, OLError* e) { return m.asyncCancelPraiseShare(QString(), {}, e); }},
    };
    OLShareManager manager;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new error object for each row, so that a call which fails to set it cannot pass on the
        // code and message of the row before.
        OLError error;
        EXPECT_FALSE(c.start(manager, &error));
        EXPECT_EQ(error.code(), c.code);
        EXPECT_EQ(error.message(), QStringLiteral("参数无效！"));
    }
}

} // namespace
