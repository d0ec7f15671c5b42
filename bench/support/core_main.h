#pragma once
// The main of a benchmark of the core library: Google Benchmark's run inside a QCoreApplication, with a temporary
// folder that lives for the whole run and is removed at the end. PREPARE runs once before the benchmarks (files and
// replies to read, paths of anchor files in the folder); REPORT once after them, to print each part beside its
// anchor from the same run.
#include "Helper/OLPersistentHelper.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <functional>

namespace olbench {

inline int runInTemporaryDir(int argc, char** argv, const std::function<void(const QTemporaryDir&)>& prepare,
                             const std::function<void()>& report)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    QTemporaryDir dir;
    prepare(dir);
    benchmark::RunSpecifiedBenchmarks();
    report();
    benchmark::Shutdown();
    return 0;
}

// The same with the core's files kept in the folder for a signed-in user "42" (what managers save and load).
inline int runWithCoreData(int argc, char** argv, const std::function<void(const QTemporaryDir&)>& prepare,
                           const std::function<void()>& report)
{
    return runInTemporaryDir(
        argc, argv,
        [&prepare](const QTemporaryDir& dir) {
            OLPersistentHelper::setDataRoot(dir.path());
            OLPersistentHelper::setCurrentUserId(QStringLiteral("42"));
            prepare(dir);
        },
        report);
}

} // namespace olbench
