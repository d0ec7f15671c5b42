/*
 * A load passes through the memory cache, the set of failed addresses, the disk folder and then
 * the network, stopping at the first that settles it. Loads of one address share an entry in
 * m_waiting, so a single look-up or download answers them together; quick refusals go through
 * m_later instead. Each load that isn't answered from memory has an id, which cancel looks up in
 * both places. The image view functions at the end keep that id as a property on the view.
 */
#include "UIWebImage.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSaveFile>
#include <QTimer>

namespace {

// Memory budget in pixels (4 bytes each): about 64 MB of decoded pictures.
constexpr int kMemoryCostPixels = 16 * 1024 * 1024;
constexpr int kTransferTimeoutMs = 30000;
// A picture larger than this is refused (the download stops there).
constexpr qint64 kMaxPictureBytes = 20 * 1024 * 1024;

const char* const kOperationProperty = "ol.webImageOperation";

// isFailedURL builds its text the same way, so the two must change together or failures will no
// longer be found.
QString keyOf(const QUrl& url) { return url.toString(); }

// The cost is counted in pixels, so a 1000 by 500 picture costs 500000 and about 33 of them fit
// the budget. The floor of 1 keeps an empty picture from being free.
int costOf(const UIImage& image)
{
    const QSize s = image.pixmap().size();
    return qMax(1, s.width() * s.height());
}

} // namespace

UIWebImageManager::UIWebImageManager(QObject* parent) : QObject(parent), m_memory(kMemoryCostPixels) {}

UIWebImageManager* UIWebImageManager::sharedManager()
{
    // The application object owns the manager, so this pointer turns null by itself when the
    // manager is destroyed.
    static QPointer<UIWebImageManager> shared;
    if (!shared)
        shared = new UIWebImageManager(QCoreApplication::instance());
    return shared;
}

QString UIWebImageManager::diskFolder() const { return m_diskFolder ? m_diskFolder() : QString(); }

QString UIWebImageManager::diskCachePathForKey(const QString& key) const
{
    const QString folder = diskFolder();
    if (folder.isEmpty() || key.isEmpty())
        return {};
    // The address never reaches the file system: the name is its digest.
    return folder + "/" + QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Md5).toHex());
}

UIImage UIWebImageManager::imageFromMemoryCacheForKey(const QString& key) const
{
    const UIImage* hit = m_memory.object(key);
    return hit ? *hit : UIImage();
}

UIImage UIWebImageManager::imageFromDiskCacheForKey(const QString& key)
{
    const QString path = diskCachePathForKey(key);
    if (path.isEmpty())
        return {};
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // A file that doesn't decode gives a null picture, which the load treats as a miss and follows
    // with a download.
    const UIImage image = UIImage::imageWithData(f.readAll());
    if (!image.isNull())
        rememberInMemory(key, image);
    return image;
}

void UIWebImageManager::storeImageData(const QString& key, const QByteArray& data)
{
    const QString path = diskCachePathForKey(key);
    if (path.isEmpty())
        return;
    QDir().mkpath(QFileInfo(path).absolutePath());
    // The bytes reach the final name only on commit, so a failed or short write leaves an earlier
    // file as it was.
    QSaveFile f(path);
    if (f.open(QIODevice::WriteOnly) && f.write(data) == data.size())
        f.commit();
}

void UIWebImageManager::rememberInMemory(const QString& key, const UIImage& image)
{
    // The cache owns the copy and drops older ones to make room. A 5000 by 4000 picture costs
    // 20000000, more than the whole budget of 16777216, so it is deleted at once and not kept in
    // memory.
    m_memory.insert(key, new UIImage(image), costOf(image));
}

quint64 UIWebImageManager::loadImageWithURL(const QUrl& url, unsigned options, UIWebImageProgress progress,
                                            UIWebImageCompleted completed)
{
    const QString key = keyOf(url);
    const UIImage inMemory = imageFromMemoryCacheForKey(key);
    if (!inMemory.isNull()) {
        // COMPLETED runs before this call returns, so the caller has no id yet when it is called.
        if (completed)
            completed(inMemory, QString(), UIImageCacheTypeMemory);
        return 0;
    }
    const quint64 id = m_nextId++;
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != "http" && scheme != "https")) {
        answerLater(id, UIImage(), QStringLiteral("not a web address"), UIImageCacheTypeNone, std::move(completed));
        return id;
    }
    if (m_failed.contains(key) && !(options & UIWebImageRetryFailed)) {
        answerLater(id, UIImage(), QStringLiteral("failed before"), UIImageCacheTypeNone, std::move(completed));
        return id;
    }
    // An entry whose waiters were all cancelled still counts as in flight, so a new load joins the
    // running download.
    const bool inFlight = m_waiting.contains(key);
    m_waiting[key].append(Waiter{id, std::move(progress), std::move(completed)});
    if (inFlight)
        return id;
    // The disk look-up runs from the event loop, so that a load never answers inside the call unless from memory.
    QTimer::singleShot(0, this, [this, key, url] {
        if (!m_waiting.contains(key))
            return;
        const UIImage onDisk = imageFromDiskCacheForKey(key);
        if (!onDisk.isNull()) {
            answer(key, onDisk, QString(), UIImageCacheTypeDisk);
            return;
        }
        if (!m_nam)
            m_nam = new QNetworkAccessManager(this);
        QNetworkRequest req(url);
        // This limits the time without any data moving, not the length of the whole download.
        req.setTransferTimeout(kTransferTimeoutMs);
        QNetworkReply* reply = m_nam->get(req);
        // Stops a download that is or announces itself larger than the limit; answers whether it did.
        auto refuseTooLarge = [reply](qint64 got, qint64 total) {
            if (got <= kMaxPictureBytes && total <= kMaxPictureBytes)
                return false;
            // Marked before the abort, so that finishDownload reports the size and not a cancelled
            // request. The abort is queued because it emits finished, which should not happen
            // inside the signal being handled.
            reply->setProperty("ol.tooLarge", true);
            QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
            return true;
        };
        connect(reply, &QNetworkReply::metaDataChanged, this, [reply, refuseTooLarge] {
            refuseTooLarge(0, reply->header(QNetworkRequest::ContentLengthHeader).toLongLong());
        });
        // The total is -1 when the server announces no length; the received count then enforces
        // the limit.
        connect(reply, &QNetworkReply::downloadProgress, this, [this, key, refuseTooLarge](qint64 got, qint64 total) {
            if (refuseTooLarge(got, total))
                return;
            // Iterates over a copy, because a progress callback may start or cancel loads and so
            // change m_waiting.
            const QList<Waiter> waiters = m_waiting.value(key);
            for (const Waiter& w : waiters)
                if (w.progress)
                    w.progress(got, total);
        });
        connect(reply, &QNetworkReply::finished, this, [this, key, reply] { finishDownload(key, reply); });
    });
    return id;
}

void UIWebImageManager::finishDownload(const QString& key, QNetworkReply* reply)
{
    // The reply is still emitting finished here, so it can't be deleted directly.
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    QString error;
    UIImage image;
    if (reply->property("ol.tooLarge").toBool()) {
        error = QStringLiteral("picture larger than %1 bytes").arg(kMaxPictureBytes);
    } else if (reply->error() != QNetworkReply::NoError) {
        error = reply->errorString();
    } else if (status < 200 || status > 299) {
        error = QStringLiteral("HTTP status %1").arg(status);
    } else {
        const QByteArray data = reply->readAll();
        image = UIImage::imageWithData(data);
        if (image.isNull()) {
            error = QStringLiteral("not a picture");
        } else {
            // Only bytes that decoded are cached, so an error page sent with status 200 never
            // reaches the disk.
            rememberInMemory(key, image);
            storeImageData(key, data);
        }
    }
    if (image.isNull())
        m_failed.insert(key);
    else
        m_failed.remove(key);
    answer(key, image, error, UIImageCacheTypeNone);
}

void UIWebImageManager::answer(const QString& key, const UIImage& image, const QString& error, UIImageCacheType type)
{
    // The entry is removed before the callbacks run, so a callback asking for the same address
    // again starts a new load.
    const QList<Waiter> waiters = m_waiting.take(key);
    for (const Waiter& w : waiters)
        if (w.completed)
            w.completed(image, error, type);
}

void UIWebImageManager::answerLater(quint64 id, const UIImage& image, const QString& error, UIImageCacheType type,
                                   UIWebImageCompleted completed)
{
    m_later.insert(id);
    QTimer::singleShot(0, this, [this, id, image, error, type, completed = std::move(completed)] {
        // cancel takes the id out of m_later, and the timer then finds nothing to answer.
        if (!m_later.remove(id))
            return;
        if (completed)
            completed(image, error, type);
    });
}

void UIWebImageManager::cancel(quint64 operation)
{
    if (operation == 0)
        return;
    for (auto it = m_waiting.begin(); it != m_waiting.end(); ++it) {
        for (int i = 0; i < it->size(); ++i) {
            if ((*it)[i].id == operation) {
                // The download goes on for the others waiting, and fills the caches for the next load.
                it->removeAt(i);
                return;
            }
        }
    }
    m_later.remove(operation);
}

// --- UIImageView(WebCache)

void cancelCurrentImageLoad(UIImageView* view)
{
    if (!view)
        return;
    // A view without a load has no such property, which reads as 0, and cancel ignores 0.
    UIWebImageManager::sharedManager()->cancel(view->property(kOperationProperty).toULongLong());
    view->setProperty(kOperationProperty, QVariant());
}

void loadImageWithURL(UIImageView* view, const QUrl& url, const UIImage& placeholder, unsigned options,
                      UIWebImageProgress progress, UIWebImageCompleted completed)
{
    if (!view)
        return;
    cancelCurrentImageLoad(view);
    view->setImage(placeholder);
    QPointer<UIImageView> weak(view);
    auto done = [weak, completed = std::move(completed)](const UIImage& image, const QString& error, UIImageCacheType type) {
        if (weak) {
            weak->setProperty(kOperationProperty, QVariant());
            // When no picture came, the placeholder stays.
            if (!image.isNull())
                weak->setImage(image);
        }
        if (completed)
            completed(image, error, type);
    };
    const quint64 id = UIWebImageManager::sharedManager()->loadImageWithURL(url, options, std::move(progress), std::move(done));
    // After a memory hit the id is 0 and the property is left alone, since COMPLETED may already
    // have started another load on this view.
    if (id != 0 && weak)
        view->setProperty(kOperationProperty, id);
}
