#pragma once
// The picture wall of the own profile and of other users: list, upload, delete.
// The registry does not create this manager (its slot answers null); a profile screen that wants the wall
// creates one OLPicWallManager (a plain QObject with a default constructor) and owns it.
#include "Base/OLAsyncCallback.h"
#include "Base/OLError.h"
#include "Base/OLEventHandler.h"
#include "Base/OLEvents.h"
#include "Base/OLManagerDelegate.h"
#include "Manager/Model/OLPicWall.h"

#include <QObject>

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
    void reset() override { m_picWallList.clear(); }

    OLPicWallList getPicWallList() const override { return m_picWallList; }
    // userId null, "" or "-1": the own wall (replaces the cached list and fires eventPicWallChanged).
    bool asyncGetPicList(const QString& userId, OLAsyncCallback callback, OLError* error) override;
    // Result: the address of the uploaded picture.
    bool asyncUploadPicture(const QString& path, OLAsyncCallback callback, OLError* error) override;
    bool asyncDeletePicture(const QString& picId, OLAsyncCallback callback, OLError* error) override;

    const OLEventHandler& eventPicWallChanged() const { return m_eventPicWallChanged; }

private:
    OLEventHandler m_eventPicWallChanged{QString::fromLatin1(OLEventPicWallChanged)};
    OLPicWallList m_picWallList;
};
