// The cost of importing a 2048-byte settings file and of loading and saving
// an .ecu file on the temporary folder's file system.
#include "files/OldFormatImport.h"
#include "files/SettingsFile.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

OldSettingsBytes OldFile()
{
    OldSettingsBytes old{};
    for (int o = 0; o < kOldSettingsFileSize; ++o) old[o] = static_cast<std::uint8_t>(o * 7 + 3);
    const int breakpoints[8] = {-20, 0, 20, 40, 40, 60, 80, 100};
    for (int j = 0; j < 8; ++j) old[1715 + j] = static_cast<std::uint8_t>(breakpoints[j]);
    old[1848] = 0;
    old[1785] = 60;
    return old;
}

void BM_ImportOldFormat(benchmark::State& state)
{
    const OldSettingsBytes old = OldFile();
    for (auto _ : state) {
        SettingsBytes image = ImportOldFormat(old);
        benchmark::DoNotOptimize(image);
    }
}
BENCHMARK(BM_ImportOldFormat);

void BM_SaveSettingsFile(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.ecu"));
    const SettingsBytes image = ImportOldFormat(OldFile());
    for (auto _ : state) benchmark::DoNotOptimize(SaveSettingsFile(path, image));
}
BENCHMARK(BM_SaveSettingsFile)->Unit(benchmark::kMicrosecond);

void BM_LoadSettingsFile(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.ecu"));
    SaveSettingsFile(path, ImportOldFormat(OldFile()));
    for (auto _ : state) benchmark::DoNotOptimize(LoadSettingsFile(path));
}
BENCHMARK(BM_LoadSettingsFile)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
