// Feeds outside bytes as the feed's stored files: a channel file (read by the channel, then saved and read
// again), the new-comment list (loaded, changed, saved and loaded again) and the head banner file (loaded, saved
// and loaded again). A file that is no archive reads as
// nothing; one that is must come back as it was saved. Nothing may crash or hang.
#include "Helper/OLPersistentHelper.h"
#include "Manager/Model/OLChannel.h"
#include "Manager/Model/OLShareList.h"
#include "Manager/OLWidgetManager.h"
#include "client_fuzz.h"

#include <QDir>
#include <QFile>

#include <cstdint>
#include <cstdlib>

namespace {

void writeBytes(const QString& path, const std::uint8_t* data, std::size_t size)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    f.write(reinterpret_cast<const char*>(data), qint64(size));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    olfuzz::startClientWithUser(argc, argv, QStringLiteral("42"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    OLChannel channel(OLChannelPara::initWithFamily(0));
    writeBytes(channel.filePath(), data, size);
    channel.loadShareList();
    for (const auto& s : channel.shareList())
        for (const auto& c : s->commentList())
            if (c->share() != s)
                std::abort();
    channel.addShareCommentByObjectId(QStringLiteral("1"), std::make_shared<OLComment>());
    channel.saveShareList();
    OLChannel again(OLChannelPara::initWithFamily(0));
    again.loadShareList();
    if (again.shareList().size() != std::min<qsizetype>(channel.shareList().size(), OLChannel::kSavedPosts))
        std::abort();

    OLShareList* list = OLShareList::getInstance();
    writeBytes(OLPersistentHelper::realTimeCommentListPath(), data, size);
    list->loadRealTimeCommentList();
    const qsizetype loaded = list->realTimeCommentList().size();
    list->addRealTimeComment(std::make_shared<OLRealTimeComment>());
    list->setRealTimeCommentRead(QString());
    list->saveRealTimeCommentList();
    list->loadRealTimeCommentList();
    if (list->realTimeCommentList().size() != loaded + 1)
        std::abort();

    static OLWidgetManager* widgets = new OLWidgetManager();
    writeBytes(OLPersistentHelper::headADListPath(), data, size);
    if (widgets->loadHeadAD()) {
        const qsizetype banners = widgets->headADList().size();
        widgets->saveHeadAD();
        widgets->reset();
        if (!widgets->loadHeadAD() || widgets->headADList().size() != banners)
            std::abort();
    }
    return 0;
}
