#pragma once
// The picture wall of the own profile and of other users: list, upload, delete.
// The registry does not create this manager (its slot answers null); a profile screen that wants the wall
// creates one OLPicWallManager (a plain QObject with a default constructor) and owns it.
//
// The own list is never older than the own changes: an upload or a deletion made through this manager is a
// change, and a list answer is kept only when no change was on its way while the list was asked and answered.
// Any other answer may have been read by the service before the change (a deleted photo would come back), so
// it is dropped and the list is asked again once no change is on its way; the caller and the event get that list.
#include "Base/OLAsyncCallback.h"
#include "Base/OLError.h"
#include "Base/OLEventHandler.h"
#include "Base/OLEvents.h"
#include "Base/OLManagerDelegate.h"
#include "Manager/Model/OLPicWall.h"

#include <QObject>
#include <functional>

class OLPicWallManagerDelegate : public OLManagerDelegate {
public:
    virtual OLPicWallList getPicWallList() const = 0;
    virtual bool asyncGetPicList(const QString& userId, OLAsyncCallback callback, OLError* error) = 0;
    virtual bool asyncUploadPicture(const QString& path, OLAsyncCallback callback, OLError* error) = 0;
    virtual bool asyncDeletePicture(const QString& picId, OLAsyncCallback callback, OLError* error) = 0;
};

class OLPicWallManager : public QObject, public OLPicWallManagerDelegate {
    Q_OBJECT
public:
    explicit OLPicWallManager(QObject* parent = nullptr);

    void initialize() override {}
    void reset() override;

    OLPicWallList getPicWallList() const override { return m_picWallList; }
    // userId null, "" or "-1": the own wall (replaces the cached list and fires eventPicWallChanged).
    bool asyncGetPicList(const QString& userId, OLAsyncCallback callback, OLError* error) override;
    // Result: the address of the uploaded picture.
    bool asyncUploadPicture(const QString& path, OLAsyncCallback callback, OLError* error) override;
    bool asyncDeletePicture(const QString& picId, OLAsyncCallback callback, OLError* error) override;

    const OLEventHandler& eventPicWallChanged() const { return m_eventPicWallChanged; }

private:
    bool requestOwnList(const OLAsyncCallback& callback, OLError* error);
    void askOwnListAgain(const OLAsyncCallback& callback);
    // Sends a change through send, which posts with the callback it is given; callback hears after the change ended.
    bool sendChange(const OLAsyncCallback& callback, const std::function<bool(const OLAsyncCallback&)>& send);
    void changeEnds();

    int m_changesOnTheirWay = 0;
    quint64 m_changeCount = 0;                // grows when a change starts or ends, and at reset
    QList<OLAsyncCallback> m_waitingForList;  // callers whose answer was dropped while a change is on its way
    OLEventHandler m_eventPicWallChanged{QString::fromLatin1(OLEventPicWallChanged)};
    OLPicWallList m_picWallList;
};
