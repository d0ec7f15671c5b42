#include "OLVideoPlatform.h"

#include "Base/OLMainThread.h"
#include "OLGLVideoPresent.h"
#include "OLVideoCaptureSources.h"

void olInstallVideoDevices()
{
    OLVideoDevices::install([] { return std::make_unique<OLPlatformVideoCapture>(); },
                            [] {
                                // The renderer owns GL objects of the view's context: its last release may come
                                // from a frame thread, so it is always destroyed on the main thread.
                                return std::shared_ptr<OLGLVideoPresent>(new OLGLVideoPresent(), [](OLGLVideoPresent* p) {
                                    if (ol::isMainThread())
                                        delete p;
                                    else
                                        ol::runOnMain(nullptr, [p] { delete p; });
                                });
                            });
    OLVideoDevices::installViewMaker([](QObject* parent) -> QObject* {
        auto* widget = qobject_cast<QWidget*>(parent);
        return widget ? new OLVideoView(widget) : nullptr;
    });
}
