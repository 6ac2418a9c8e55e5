// A loaded settings file reaches the ECU: the simulated ECU behind a real
// pseudo-terminal holds the file's bytes once the poll cycles have run.
#include "files/SettingsFileActions.h"
#include "link/ECUBridge.h"
#include "sim/EcuSimulator.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(files_SettingsToEcu, LoadedFileIsWrittenIntoTheEcu)
{
    EcuSimulator sim;
    QString error;
    ASSERT_TRUE(sim.Start(&error)) << error.toStdString();
    TBigECU ecu;
    ASSERT_TRUE(ecu.Connect(sim.PtyPath()));

    QTemporaryDir dir;
    SettingsBytes file = EcuSimulator::DefaultTune();
    // XOR with a nonzero value changes every byte it touches, so 512 of the first 1024 bytes are
    // sure to differ from the default tune.
    for (int k = 0; k < 1024; k += 2) file[k] = static_cast<std::uint8_t>(file[k] ^ 0x5A);
    const QString path = dir.filePath(QStringLiteral("tune.ecu"));
    ASSERT_EQ(SaveSettingsFile(path, file), QString());
    ASSERT_NE(sim.Memory(), file);

    FilePrompts prompts;
    // The prompts stand in for the dialogs, so OpenSettings runs without a user, and an error it
    // would show fails the test.
    prompts.chooseOpenFile = [&](QWidget*, const FileDialogSpec&) { return path; };
    prompts.showError = [](QWidget*, const QString& text) { ADD_FAILURE() << text.toStdString(); };
    SettingsFileActions actions(nullptr, &ecu.Mirror(), {}, prompts);
    actions.OpenSettings();
    // Loading marks the whole image for writing, not just the 512 changed bytes.
    ASSERT_EQ(ecu.Mirror().CountStates().writePending, kImageSize);

    // The bound only stops a stuck transfer from looping forever; the check after the loop reports
    // it.
    for (int cycle = 0; cycle < 3000 && ecu.Mirror().CountStates().writePending > 0; ++cycle)
        ecu.PollCycle();
    EXPECT_EQ(ecu.Mirror().CountStates().writePending, 0);
    EXPECT_TRUE(ecu.Mirror().Has(EcuResponding));
    EXPECT_EQ(sim.Memory(), file);
}
