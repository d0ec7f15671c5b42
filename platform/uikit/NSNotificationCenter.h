#pragma once
// The default notification centre: named notifications delivered synchronously on the posting (main) thread to
// every observer that is still alive.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <vector>

struct NSNotification {
    QString name;
    QVariant object;
    QVariantMap userInfo;
};

class NSNotificationCenter {
public:
    using Handler = std::function<void(const NSNotification&)>;
    static NSNotificationCenter* defaultCenter();

    // OBSERVER guards the subscription: it ends when the observer is destroyed. A second call adds a second one.
    void addObserver(QObject* observer, const QString& name, Handler handler);
    template <class T>
    void addObserver(T* observer, void (T::*method)(const NSNotification&), const QString& name)
    {
        addObserver(observer, name, [observer, method](const NSNotification& n) { (observer->*method)(n); });
    }
    void removeObserver(QObject* observer);
    void removeObserver(QObject* observer, const QString& name);
    void postNotificationName(const QString& name, const QVariant& object = {}, const QVariantMap& userInfo = {});
    int observerCount(const QString& name) const;

private:
    struct Sub {
        QPointer<QObject> observer;
        QString name;
        Handler handler;
        quint64 id;
    };
    std::vector<Sub> m_subs;
    quint64 m_nextId = 1;
};
