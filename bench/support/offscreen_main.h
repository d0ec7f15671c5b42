#pragma once
// The main of a benchmark that needs widgets: Google Benchmark's run inside an offscreen QApplication. PREPARE
// runs once the application object exists (the application's look, animations completing at once).
#include <QApplication>
#include <benchmark/benchmark.h>

#include <functional>

namespace olbench {

inline void runOffscreen(int argc, char** argv, const std::function<void()>& prepare = {})
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (prepare)
        prepare();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}

} // namespace olbench
