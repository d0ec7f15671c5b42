// Process entry: starts the core runtime and reports that it is up.
#include "Base/OLVersion.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream(stdout) << OLVersion::productCodeName() << " " << OLVersion::version() << " core runtime up\n";
    return 0;
}
