#pragma once
// The main of a benchmark that draws without widgets (the test movie writes its picture number with a font):
// Google Benchmark's run inside an offscreen QGuiApplication.
#include <QGuiApplication>
#include <benchmark/benchmark.h>

namespace olbench {

inline void runOffscreenGui(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}

} // namespace olbench
