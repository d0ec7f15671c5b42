#pragma once
// Ends the engine when the test program's application object goes, the way the application ends it: through the
// registry's SDK manager, which first lets its queue of engine calls run out. Destroying the engine beside that
// queue (EngineSdk_EngineDestroy on this thread while the queue's thread is still inside an engine call) is a race.
#include "Base/OLFactory.h"
#include "EngineSdk/EngineSdk.h"
#include "Manager/SDKManager.h"

#include <QCoreApplication>

namespace oltest {

inline void destroyEngineAtExit()
{
    qAddPostRoutine([] {
        if (SDKManager* sdk = OLFactory::GetInstance()->sdkManager())
            sdk->sdkDestroy();
        else
            EngineSdk_EngineDestroy();
    });
}

} // namespace oltest
