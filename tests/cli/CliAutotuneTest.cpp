// ostrel-cli autotune against the simulated engine over a real
// pseudo-terminal, the engine's time running faster than the wall clock
// (and the command's clock with it): the visited cells come to the
// engine's own fuel need within the limits, the locked and unvisited cells
// stay, the ECU ends with what FINAL.ecu holds, a restore point is kept
// before the first send, and an ECU that stops answering ends the command
// with its reason.
#include "CliTestSupport.h"

#include "maps/MapModel.h"
#include "sim/EcuSimulator.h"
#include "sim/EngineModel.h"

#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>

#include <thread>

namespace {

constexpr double kTimeScale = 30.0;

class CliAutotune : public CliTest {
protected:
    void StartSim(std::uint32_t fuelError)
    {
        EcuSimulatorOptions options;
        options.seed = 3;
        options.fuelError = fuelError;
        options.timeScale = kTimeScale;
        options.drive = DriveCycle::Named(QStringLiteral("city"));
        sim_ = std::make_unique<EcuSimulator>(options);
        QString error;
        ASSERT_TRUE(sim_->Start(&error)) << error.toStdString();
        sim_->WarmNow();
        clock_.start();
        qputenv("OSTREL_RESTORE_POINTS", Path(QStringLiteral("restore")).toLocal8Bit());
    }
    double EngineSeconds() const { return clock_.nsecsElapsed() / 1e9 * kTimeScale; }

    std::unique_ptr<EcuSimulator> sim_;
    QElapsedTimer clock_;
};

int Word(const Image& image, int k) { return image[k] | (image[k + 1] << 8); }

TEST_F(CliAutotune, SendsBringTheVisitedCellsToTheEnginesNeedWithinTheLimits)
{
    StartSim(1);
    // 3000 RPM, 53 kPa, driven through often: tuned by hand and locked.
    const EngineModel truth(3, 1);
    sim_->SetRegister(MapCellOffset(Fuel1, 6, 4) / 2,
                      static_cast<std::uint16_t>(
                          (static_cast<int>(std::lround(truth.FuelNeedAtSite(6, 4))) & 0xFFFE) | 1));
    const Image start = sim_->Memory();
    const QString final = Path(QStringLiteral("final.ecu"));
    const CliResult r = Run({QStringLiteral("autotune"), QStringLiteral("--port"), sim_->PtyPath(),
                             QStringLiteral("--seconds"), QStringLiteral("600"),
                             QStringLiteral("--poll-period"), QStringLiteral("3"),
                             QStringLiteral("--lock"), QStringLiteral("6,4"), QStringLiteral("-o"),
                             final},
                            {}, [this] { return EngineSeconds(); });
    ASSERT_EQ(r.code, kExitOk) << r;
    const Image ecu = sim_->Memory();
    EXPECT_EQ(ReadImage(final), ecu) << "FINAL.ecu holds what the ECU holds";
    for (int k = 1024; k < kImageSize; ++k) ASSERT_EQ(ecu[k], start[k]) << "only Fuel 1, byte " << k;

    // One line a send, none beyond the limit of a send.
    static const QRegularExpression line(
        QStringLiteral("^[0-9.]+ s: sent (\\d+) cells, largest change ([0-9.]+) %"),
        QRegularExpression::MultilineOption);
    int sends = 0;
    for (auto it = line.globalMatch(r.out); it.hasNext();) {
        const auto m = it.next();
        EXPECT_LE(m.captured(2).toDouble(), 5.0 + 0.05) << m.captured(0).toStdString();
        ++sends;
    }
    EXPECT_GE(sends, 5) << r;
    EXPECT_TRUE(r.err.contains(QStringLiteral("Restore point of the ECU's settings"))) << r;
    EXPECT_EQ(QDir(Path(QStringLiteral("restore"))).entryList({QStringLiteral("*.ecu")}).size(), 1);

    double before = 0, after = 0;
    int changed = 0;
    for (int c = 0; c < 512; ++c) {
        const int k = MapCellOffset(Fuel1, c / 16, c % 16);
        const double was = Word(start, k) & 0xFFFE, now = Word(ecu, k) & 0xFFFE;
        EXPECT_LE(std::abs(now / was - 1), 0.15 + 1e-3) << "the total limit, cell " << c;
        if (now == was)
            continue;
        EXPECT_LE(c / 16, 10) << "the city cycle stays below 5000 RPM: cell " << c;
        const double need = truth.FuelNeedAtSite(c / 16, c % 16);
        before += std::abs(was / need - 1);
        after += std::abs(now / need - 1);
        ++changed;
    }
    EXPECT_EQ(Word(ecu, MapCellOffset(Fuel1, 6, 4)), Word(start, MapCellOffset(Fuel1, 6, 4)))
        << "locked";
    ASSERT_GE(changed, 8);
    std::printf("ostrel-cli autotune: %d sends, %d cells, mean error %.2f %% -> %.2f %%\n", sends,
                changed, 100 * before / changed, 100 * after / changed);
    // A time-scaled line is a noisy line (a poll cycle of a few wall-clock
    // milliseconds is a tenth of a second of engine time): half at least.
    EXPECT_LE(after, before / 2);
}

TEST_F(CliAutotune, AnEcuThatStopsAnsweringEndsItWithTheReason)
{
    StartSim(1);
    std::thread silence([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        sim_->SetSilent(true);
    });
    const CliResult r = Run({QStringLiteral("autotune"), QStringLiteral("--port"), sim_->PtyPath(),
                             QStringLiteral("--seconds"), QStringLiteral("600"),
                             QStringLiteral("--poll-period"), QStringLiteral("5"),
                             QStringLiteral("--timeout"), QStringLiteral("1")},
                            {}, [this] { return EngineSeconds(); });
    silence.join();
    EXPECT_EQ(r.code, kExitLink) << r;
    EXPECT_TRUE(r.LastErrLine().contains(QStringLiteral("stopped answering"))) << r;
}

TEST_F(CliAutotune, ItsOptionsAreCheckedBeforeThePortIsOpened)
{
    const struct {
        QStringList args;
        const char* error;
    } cases[] = {
        {{QStringLiteral("autotune"), QStringLiteral("--port"), QStringLiteral("x")},
         "autotune needs --seconds N"},
        {{QStringLiteral("autotune"), QStringLiteral("--seconds"), QStringLiteral("5")},
         "autotune needs --port NAME"},
        {{QStringLiteral("autotune"), QStringLiteral("--port"), QStringLiteral("x"),
          QStringLiteral("--seconds"), QStringLiteral("5"), QStringLiteral("--send-every"),
          QStringLiteral("2")},
         "--send-every takes a number from 5 to 3600"},
        {{QStringLiteral("autotune"), QStringLiteral("--port"), QStringLiteral("x"),
          QStringLiteral("--seconds"), QStringLiteral("5"), QStringLiteral("--lock"),
          QStringLiteral("40,1")},
         "--lock takes ROW,COL"},
        {{QStringLiteral("log"), QStringLiteral("--port"), QStringLiteral("x"), QStringLiteral("-o"),
          QStringLiteral("a.csv"), QStringLiteral("--lock"), QStringLiteral("1,1")},
         "log takes no live-tune options"},
    };
    for (const auto& c : cases) {
        const CliResult r = Run(c.args);
        EXPECT_EQ(r.code, kExitUsage) << r;
        EXPECT_TRUE(r.err.contains(QLatin1String(c.error))) << r;
    }
}

}  // namespace
