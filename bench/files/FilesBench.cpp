// The cost of importing a 2048-byte settings file and of loading and saving
// an .ecu file on the temporary folder's file system; of comparing two images
// by name; and of keeping a restore point and counting the differences of
// every restore point, as the poll tick and the Restore Points window do.
#include "dictionary/ImageComparison.h"
#include "files/OldFormatImport.h"
#include "files/RestorePoints.h"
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

// Two tunes that differ in every byte: the longest list a comparison makes.
void BM_CompareImagesEveryByteDiffers(benchmark::State& state)
{
    const SettingsBytes a = ImportOldFormat(OldFile());
    SettingsBytes b = a;
    for (auto& v : b) v = static_cast<std::uint8_t>(v ^ 0x5A);
    for (auto _ : state) benchmark::DoNotOptimize(CompareImages(a, b));
    state.counters["differences"] = CompareImages(a, b).Count();
}
BENCHMARK(BM_CompareImagesEveryByteDiffers)->Unit(benchmark::kMicrosecond);

void BM_CompareImagesOneSettingDiffers(benchmark::State& state)
{
    const SettingsBytes a = ImportOldFormat(OldFile());
    SettingsBytes b = a;
    b[4314] ^= 1;
    for (auto _ : state) benchmark::DoNotOptimize(CompareImages(a, b));
}
BENCHMARK(BM_CompareImagesOneSettingDiffers)->Unit(benchmark::kMicrosecond);

// A folder already holding the 200 kept: save one more, drop the oldest.
void BM_KeepRestorePointWithTwoHundredKept(benchmark::State& state)
{
    QTemporaryDir dir;
    const RestorePoints points(dir.path());
    SettingsBytes image = ImportOldFormat(OldFile());
    const QDateTime start = QDateTime::currentDateTimeUtc();
    int n = 0;
    for (; n < RestorePoints::kKept; ++n) {
        image[0] = static_cast<std::uint8_t>(n);
        image[1] = static_cast<std::uint8_t>(n >> 8);
        points.Save(image, start.addSecs(n));
    }
    for (auto _ : state) {
        image[0] = static_cast<std::uint8_t>(n);
        image[1] = static_cast<std::uint8_t>(n >> 8);
        benchmark::DoNotOptimize(points.Save(image, start.addSecs(n++)));
    }
}
BENCHMARK(BM_KeepRestorePointWithTwoHundredKept)->Unit(benchmark::kMillisecond);

// What the Restore Points window does on opening: list 200 and count each
// one's differences from the current image (here 512 fuel cells each).
void BM_CountDifferencesOfTwoHundredRestorePoints(benchmark::State& state)
{
    QTemporaryDir dir;
    const RestorePoints points(dir.path());
    const SettingsBytes now = ImportOldFormat(OldFile());
    const QDateTime start = QDateTime::currentDateTimeUtc();
    for (int n = 0; n < RestorePoints::kKept; ++n) {
        SettingsBytes image = now;
        for (int k = 0; k < 1024; k += 2) image[k] = static_cast<std::uint8_t>(image[k] + n + 1);
        points.Save(image, start.addSecs(n));
    }
    for (auto _ : state) {
        int total = 0;
        for (const RestorePoint& p : points.List())
            total += CountDifferences(LoadSettingsFile(p.path).Image(), now);
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_CountDifferencesOfTwoHundredRestorePoints)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
