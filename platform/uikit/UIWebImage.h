#pragma once
// The web image cache: pictures loaded by web address through Qt Network and kept in a memory cache (bounded by
// pixel cost) and in a disk folder (one file per address, named by the MD5 of the address, holding the bytes as
// received). Answers come on the main thread: a memory hit at once, inside the call; a disk hit or a download
// later, from the event loop. An address whose download failed is not asked again unless the load passes
// UIWebImageRetryFailed. UIImageView(WebCache) loads into an image view: one load per view, the newer replacing
// the older.
#include "UIImageView.h"

#include <QCache>
#include <QHash>
#include <QSet>
#include <QUrl>
#include <functional>

class QNetworkAccessManager;
class QNetworkReply;

enum UIWebImageOptions : unsigned {
    UIWebImageOptionsNone = 0,
    UIWebImageRetryFailed = 1 << 0, // ask again for an address that failed before
};

enum UIImageCacheType { UIImageCacheTypeNone = 0, UIImageCacheTypeDisk = 1, UIImageCacheTypeMemory = 2 };

// The picture (null when none came), the error text (empty on success) and where the picture came from.
using UIWebImageCompleted = std::function<void(const UIImage& image, const QString& error, UIImageCacheType cacheType)>;
using UIWebImageProgress = std::function<void(qint64 received, qint64 expected)>;

class UIWebImageManager : public QObject {
    Q_OBJECT
public:
    static UIWebImageManager* sharedManager();

    // The disk folder, asked at every store and look-up (it may follow the logged-in user); a null text keeps
    // pictures in memory only.
    void setDiskFolderSource(std::function<QString()> source) { m_diskFolder = std::move(source); }
    QString diskFolder() const;
    QString diskCachePathForKey(const QString& key) const;

    // Starts a load and answers its id (0 when it answered at once). COMPLETED is called exactly once unless the
    // load is cancelled.
    quint64 loadImageWithURL(const QUrl& url, unsigned options, UIWebImageProgress progress, UIWebImageCompleted completed);
    void cancel(quint64 operation);

    UIImage imageFromMemoryCacheForKey(const QString& key) const;
    // Reads the disk folder (and fills the memory cache); null when the picture is not stored.
    UIImage imageFromDiskCacheForKey(const QString& key);
    void storeImageData(const QString& key, const QByteArray& data);
    void clearMemory() { m_memory.clear(); }
    bool isFailedURL(const QUrl& url) const { return m_failed.contains(url.toString()); }

private:
    explicit UIWebImageManager(QObject* parent = nullptr);
    struct Waiter {
        quint64 id;
        UIWebImageProgress progress;
        UIWebImageCompleted completed;
    };
    void finishDownload(const QString& key, QNetworkReply* reply);
    void answer(const QString& key, const UIImage& image, const QString& error, UIImageCacheType type);
    void answerLater(quint64 id, const UIImage& image, const QString& error, UIImageCacheType type, UIWebImageCompleted completed);
    void rememberInMemory(const QString& key, const UIImage& image);

    std::function<QString()> m_diskFolder;
    QNetworkAccessManager* m_nam = nullptr;
    QCache<QString, UIImage> m_memory;
    QSet<QString> m_failed;
    QHash<QString, QList<Waiter>> m_waiting; // downloads in flight by address
    QSet<quint64> m_later;                   // answers queued without a download; cancel drops them
    quint64 m_nextId = 1;
};

// --- UIImageView(WebCache)
// Shows PLACEHOLDER, loads URL and sets the picture on the view when one comes, then calls COMPLETED (also when the
// view has gone meanwhile: only the view's steps are skipped). A newer load on the same view cancels the older.
void loadImageWithURL(UIImageView* view, const QUrl& url, const UIImage& placeholder, unsigned options,
                      UIWebImageProgress progress, UIWebImageCompleted completed);
void cancelCurrentImageLoad(UIImageView* view);
