#pragma once
// Where the input bar's pictures come from: the camera or the picture library, each with its own availability
// and permission answer. The application's picker offers the library through a file dialog on the Pictures
// folder and no camera; tests install a scripted stand-in.
#include <QImage>
#include <QObject>
#include <functional>

class OLImagePicker {
public:
    enum Source { Camera = 0, Library = 1 };
    virtual ~OLImagePicker() = default;
    virtual bool isSourceTypeAvailable(Source source) const = 0;
    // False when the user refused this source to the application.
    virtual bool isAuthorized(Source source) const = 0;
    // Answers the picked picture, or a null picture when the user cancelled; never after GUARD is gone.
    virtual void pick(Source source, QObject* guard, std::function<void(const QImage&)> done) = 0;
};

// The library through a file dialog; no camera.
class OLFileDialogImagePicker : public OLImagePicker {
public:
    bool isSourceTypeAvailable(Source source) const override { return source == Library; }
    bool isAuthorized(Source) const override { return true; }
    void pick(Source source, QObject* guard, std::function<void(const QImage&)> done) override;
};

// A picker that answers what it was given: a picture, or a cancel (a null picture).
class OLScriptedImagePicker : public OLImagePicker {
public:
    QImage next;
    bool cameraAvailable = true;
    bool libraryAvailable = true;
    bool cameraAuthorized = true;
    bool libraryAuthorized = true;
    int picks = 0;
    bool isSourceTypeAvailable(Source s) const override { return s == Camera ? cameraAvailable : libraryAvailable; }
    bool isAuthorized(Source s) const override { return s == Camera ? cameraAuthorized : libraryAuthorized; }
    void pick(Source, QObject*, std::function<void(const QImage&)> done) override
    {
        ++picks;
        if (done)
            done(next);
    }
};
