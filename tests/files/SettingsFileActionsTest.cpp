// Open, Save and Save As on a mirror, with the dialogues answered by the test.
#include "files/SettingsFileActions.h"
#include "files/OldFormatImport.h"
#include "support/RawMirror.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

SettingsBytes Pattern(int seed)
{
    SettingsBytes image{};
    for (int k = 0; k < kImageSize; ++k) image[k] = static_cast<std::uint8_t>(k * 13 + seed);
    return image;
}

void WriteRaw(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

int CountState(const EcuMirror& m, SyncState s)
{
    return static_cast<int>(std::count(m.SyncStates().begin(), m.SyncStates().end(), s));
}

// The mirror, the main window's routines as a call log, and the user's
// answers to the dialogues.
class files_SettingsFileActions : public testing::Test {
protected:
    files_SettingsFileActions() : actions(nullptr, &mirror, Hooks(), Prompts())
    {
        Raw(mirror).SettingsImage() = Pattern(1);
    }

    SettingsFileActions::Hooks Hooks()
    {
        return {[this] {
                    calls.push_back("refreshAll");
                    freshDuringRefresh = CountState(mirror, Fresh);
                },
                [this] { calls.push_back("redrawMaps"); }, [this] { calls.push_back("focus"); }};
    }

    FilePrompts Prompts()
    {
        FilePrompts p;
        p.chooseOpenFile = [this](QWidget*, const FileDialogSpec& request) {
            asked = request;
            calls.push_back("open dialogue");
            return openAnswer;
        };
        p.chooseSaveFile = [this](QWidget*, const FileDialogSpec& request) {
            asked = request;
            calls.push_back("save dialogue");
            return saveAnswer;
        };
        p.askYesNo = [this](QWidget*, const QString& text) {
            messages.push_back(text);
            return importAnswer;
        };
        p.notifyCancelOnly = [this](QWidget*, const QString& text) { messages.push_back(text); };
        p.showError = [this](QWidget*, const QString& text) { errors.push_back(text); };
        return p;
    }

    QString Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    // Pending work of every kind, as the mirror has it mid-session.
    void MarkMixedStates()
    {
        Raw(mirror).MarkAll(Clean);
        Raw(mirror).MarkRange(0, 100, WritePending);
        Raw(mirror).MarkRange(100, 50, ReadPending);
        Raw(mirror).MarkRange(150, 10, Fresh);
    }

    void ExpectNothingLoaded(const SettingsBytes& before)
    {
        EXPECT_EQ(mirror.SettingsImage(), before);
        EXPECT_EQ(CountState(mirror, WritePending), 100) << "edits not yet sent must stay pending";
        EXPECT_EQ(CountState(mirror, ReadPending), 0) << "the read in progress is abandoned";
        EXPECT_EQ(CountState(mirror, Fresh), 10);
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "refreshAll"), 0);
    }

    QTemporaryDir dir;
    EcuMirror mirror;
    std::vector<std::string> calls;
    std::vector<QString> messages;
    std::vector<QString> errors;
    FileDialogSpec asked;
    QString openAnswer;
    QString saveAnswer;
    bool importAnswer = true;
    int freshDuringRefresh = -1;
    SettingsFileActions actions;
};

TEST_F(files_SettingsFileActions, SaveThenOpenRestoresTheImageAndSendsEveryByte)
{
    saveAnswer = Path("tune.ecu");
    MarkMixedStates();
    actions.SaveSettingsAs();
    EXPECT_EQ(asked.title, QStringLiteral("Save ECU settings as ..."));
    EXPECT_EQ(asked.defaultSuffix, QStringLiteral("ecu"));
    EXPECT_EQ(actions.FileName(), Path("tune.ecu"));
    EXPECT_EQ(CountState(mirror, WritePending), 100) << "saving changes no state";
    EXPECT_TRUE(errors.empty());

    Raw(mirror).SettingsImage() = Pattern(99);
    calls.clear();
    openAnswer = Path("tune.ecu");
    actions.OpenSettings();

    EXPECT_EQ(asked.title, QStringLiteral("Select an ECU settings file to open"));
    EXPECT_EQ(asked.nameFilters.value(0), QStringLiteral("ECU files (*.ecu)"));
    EXPECT_EQ(mirror.SettingsImage(), Pattern(1));
    EXPECT_EQ(CountState(mirror, WritePending), kImageSize);
    EXPECT_EQ(freshDuringRefresh, kImageSize) << "the pages see every byte as just loaded";
    EXPECT_EQ(calls,
              (std::vector<std::string>{"open dialogue", "focus", "refreshAll", "redrawMaps"}));
    EXPECT_TRUE(messages.empty());
}

TEST_F(files_SettingsFileActions, SaveWithoutAFileNameAsksForOne)
{
    saveAnswer.clear();
    actions.SaveSettings();
    EXPECT_EQ(calls, (std::vector<std::string>{"save dialogue", "focus"}));
    EXPECT_TRUE(actions.FileName().isEmpty());

    saveAnswer = Path("first.ecu");
    actions.SaveSettings();
    EXPECT_TRUE(QFile::exists(Path("first.ecu")));

    Raw(mirror).SettingsImage() = Pattern(2);
    calls.clear();
    actions.SaveSettings();
    EXPECT_EQ(calls, (std::vector<std::string>{"focus"}))
        << "a known name is saved to without asking";
    EXPECT_EQ(LoadSettingsFile(Path("first.ecu")).Image(), Pattern(2));
}

TEST_F(files_SettingsFileActions, CancelledOpenKeepsPendingWritesAndEndsTheRead)
{
    MarkMixedStates();
    const SettingsBytes before = mirror.SettingsImage();
    openAnswer.clear();
    actions.OpenSettings();
    ExpectNothingLoaded(before);
    EXPECT_FALSE(mirror.AnyReadPending());
    EXPECT_EQ(calls, (std::vector<std::string>{"open dialogue", "focus"}));
}

TEST_F(files_SettingsFileActions, OldFileAnsweredNoChangesNothing)
{
    WriteRaw(Path("old.ecu"), QByteArray(2048, '\x05'));
    MarkMixedStates();
    const SettingsBytes before = mirror.SettingsImage();
    openAnswer = Path("old.ecu");
    importAnswer = false;
    actions.OpenSettings();

    ExpectNothingLoaded(before);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0],
              QStringLiteral("File selected is V0.3 or earlier format. Import to V1?"));
    EXPECT_TRUE(actions.FileName().isEmpty()) << "a file that was not loaded is no save target";
}

TEST_F(files_SettingsFileActions, OldFileAnsweredYesIsImportedAndSent)
{
    QByteArray old(2048, '\0');
    for (int o = 0; o < old.size(); ++o) old[o] = static_cast<char>(o * 3);
    WriteRaw(Path("old.ecu"), old);
    MarkMixedStates();
    openAnswer = Path("old.ecu");
    actions.OpenSettings();

    OldSettingsBytes oldBytes{};
    std::copy(old.begin(), old.end(), reinterpret_cast<char*>(oldBytes.data()));
    EXPECT_EQ(mirror.SettingsImage(), ImportOldFormat(oldBytes));
    EXPECT_EQ(CountState(mirror, WritePending), kImageSize);

    // The old original is kept: "Save" asks for a name instead of
    // overwriting it with the new format.
    EXPECT_TRUE(actions.FileName().isEmpty());
    calls.clear();
    saveAnswer = Path("converted.ecu");
    actions.SaveSettings();
    EXPECT_EQ(calls.front(), "save dialogue");
    EXPECT_EQ(QFileInfo(Path("old.ecu")).size(), 2048);
    EXPECT_EQ(LoadSettingsFile(Path("converted.ecu")).Image(), ImportOldFormat(oldBytes));
}

TEST_F(files_SettingsFileActions, FileOfWrongSizeIsRejected)
{
    WriteRaw(Path("odd.ecu"), QByteArray(5000, '\x05'));
    MarkMixedStates();
    const SettingsBytes before = mirror.SettingsImage();
    openAnswer = Path("odd.ecu");
    actions.OpenSettings();

    ExpectNothingLoaded(before);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], QStringLiteral("Invalid file - only read 5000 bytes"));
}

TEST_F(files_SettingsFileActions, MissingFileIsReportedAndChangesNothing)
{
    MarkMixedStates();
    const SettingsBytes before = mirror.SettingsImage();
    openAnswer = Path("gone.ecu");
    actions.OpenSettings();

    ExpectNothingLoaded(before);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].contains(QStringLiteral("No such file or directory")))
        << errors[0].toStdString();
}

TEST_F(files_SettingsFileActions, UnwritableFileIsReported)
{
    saveAnswer = Path("missing-folder/tune.ecu");
    actions.SaveSettingsAs();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].startsWith(QStringLiteral("Cannot create file")))
        << errors[0].toStdString();
    EXPECT_EQ(mirror.SettingsImage(), Pattern(1));
}

TEST(files_SettingsFileActionsWithoutBridge, DoNothing)
{
    int asked = 0;
    FilePrompts p;
    p.chooseOpenFile = p.chooseSaveFile = [&](QWidget*, const FileDialogSpec&) {
        ++asked;
        return QString();
    };
    SettingsFileActions actions(nullptr, nullptr, {}, p);
    actions.OpenSettings();
    actions.SaveSettings();
    actions.SaveSettingsAs();
    EXPECT_EQ(asked, 0);
}

}  // namespace
