// Process entry: starts the core runtime and reports that it is up.
#include "Base/OLFactory.h"
#include "Base/OLLogManager.h"
#include "Base/OLVersion.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    OLFactory* factory = OLFactory::GetInstance();
    factory->Initialize();
    QTextStream(stdout) << OLVersion::productCodeName() << " " << OLVersion::version() << " core runtime up ("
                        << factory->managers().size() << " managers)\n";
    OLLogManager::GetInstance()->stop(); // write out the queued lines before leaving
    return 0;
}
