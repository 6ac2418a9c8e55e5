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

// Multiplying by 13, an odd number, and keeping the low eight bits gives every value once in any
// 256 consecutive bytes, so a shifted or truncated image shows up. Two seeds that differ modulo
// 256 give images that differ at every byte. With seed 1, byte 20 is 261, stored as 5.
SettingsBytes Pattern(int seed)
{
    SettingsBytes image{};
    for (int k = 0; k < kImageSize; ++k) image[k] = static_cast<std::uint8_t>(k * 13 + seed);
    return image;
}

// Writes the bytes as they are, so a test can make a file of a size that Save would not produce.
// The QFile closes, and so flushes, on return, before the actions read the path. A failed ASSERT
// leaves only this helper, and the calling test goes on.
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
    // The lambdas made here capture this and touch the other members only when they are called.
    // The actions keep the mirror's address, so the test and the actions work on the same mirror.
    files_SettingsFileActions() : actions(nullptr, &mirror, Hooks(), Prompts())
    {
        Raw(mirror).SettingsImage() = Pattern(1);
    }

    SettingsFileActions::Hooks Hooks()
    {
        // The hooks are given by position: refresh, redraw, focus. The first also counts the Fresh
        // bytes while it runs, because that state is gone once the load has finished and marked
        // the bytes WritePending.
        return {[this] {
                    calls.push_back("refreshAll");
                    freshDuringRefresh = CountState(mirror, Fresh);
                },
                [this] { calls.push_back("redrawMaps"); }, [this] { calls.push_back("focus"); }};
    }

    FilePrompts Prompts()
    {
        // Each prompt reads its answer member when it is called, so a test can change the answers
        // between two actions. An empty path stands for a cancelled dialogue. Both file dialogues
        // store their request in the same member, so it holds the latest one only.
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
        // The yes/no question, the cancel-only notice and the save question all add to one list of
        // messages. Of these, only the save question is also logged in the calls, where its order
        // against the dialogues matters.
        p.askYesNo = [this](QWidget*, const QString& text) {
            messages.push_back(text);
            return importAnswer;
        };
        p.notifyCancelOnly = [this](QWidget*, const QString& text) { messages.push_back(text); };
        p.showError = [this](QWidget*, const QString& text) { errors.push_back(text); };
        p.askSaveChanges = [this](QWidget*, const QString& text) {
            messages.push_back(text);
            calls.push_back("save question");
            return saveChoice;
        };
        return p;
    }

    QString Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    // Pending work of every kind, as the mirror has it mid-session.
    void MarkMixedStates()
    {
        // Everything is set to Clean first, then the ranges, given as first byte and count: 0 to
        // 99 WritePending, 100 to 149 ReadPending, 150 to 159 Fresh. The counts 100, 50 and 10 are
        // what the tests check afterwards.
        Raw(mirror).MarkAll(Clean);
        Raw(mirror).MarkRange(0, 100, WritePending);
        Raw(mirror).MarkRange(100, 50, ReadPending);
        Raw(mirror).MarkRange(150, 10, Fresh);
    }

    // Needs MarkMixedStates before the action. The 50 pending reads must be gone, and since the
    // other two counts stay at 100 and 10, they may have become neither edits to send nor Fresh
    // bytes.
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
    // Cancel as the default means that a save question a test did not expect stops the load and
    // makes that test fail.
    SaveChoice saveChoice = SaveChoice::Cancel;
    // Stays at -1 if the refresh hook never ran, which tells that apart from a refresh that saw no
    // Fresh byte.
    int freshDuringRefresh = -1;
    // Declared last so that the mirror and the answers exist before it is built and outlive it.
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

    // The image now differs from the saved file, so the open below has to ask first; the default
    // answer, Cancel, would end it there.
    Raw(mirror).SettingsImage() = Pattern(99);
    calls.clear();
    openAnswer = Path("tune.ecu");
    saveChoice = SaveChoice::Discard;  // the changes since the save go
    actions.OpenSettings();

    EXPECT_EQ(asked.title, QStringLiteral("Select an ECU settings file to open"));
    EXPECT_EQ(asked.nameFilters.value(0), QStringLiteral("ECU files (*.ecu)"));
    EXPECT_EQ(mirror.SettingsImage(), Pattern(1));
    EXPECT_EQ(CountState(mirror, WritePending), kImageSize);
    // The count taken during the refresh and the one taken after the load differ in state: all
    // bytes are Fresh while the pages redraw, and are queued for sending only after that.
    EXPECT_EQ(freshDuringRefresh, kImageSize) << "the pages see every byte as just loaded";
    EXPECT_EQ(calls, (std::vector<std::string>{"save question", "open dialogue", "focus",
                                               "refreshAll", "redrawMaps"}));
    EXPECT_EQ(messages, (std::vector<QString>{QStringLiteral("Save changes to tune.ecu?")}));
}

TEST_F(files_SettingsFileActions, SaveWithoutAFileNameAsksForOne)
{
    // Three saves in turn: a cancelled dialogue leaves no name, an accepted one sets it, and the
    // last writes to that name directly.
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
    // No file is current here, so no save question comes first. Opening the dialogue costs the
    // pending reads even when the user then cancels, while the edits stay queued.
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
    // 2048 bytes is the length that brings up the import question.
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
    // The expected image comes from ImportOldFormat itself, so this checks that the converted
    // bytes reach the mirror, not that the conversion is right.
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
    // 5000 bytes fits neither format, and the message must give the length actually read.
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
    // The path is chosen but no file is there, so the failure comes after the dialogue and goes to
    // the error prompt, not to the messages.
    openAnswer = Path("gone.ecu");
    actions.OpenSettings();

    ExpectNothingLoaded(before);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].contains(QStringLiteral("No such file or directory")))
        << errors[0].toStdString();
}

TEST_F(files_SettingsFileActions, UnwritableFileIsReported)
{
    // The parent folder does not exist, and saving must report that rather than create it.
    saveAnswer = Path("missing-folder/tune.ecu");
    actions.SaveSettingsAs();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].startsWith(QStringLiteral("Cannot create file")))
        << errors[0].toStdString();
    EXPECT_EQ(mirror.SettingsImage(), Pattern(1));
}

// Open (and a restore point's Load) put "Save changes to tune.ecu?" before
// the image is replaced, while the file has changes not saved; the answer
// decides what happens to the changes and whether the load goes on.
TEST_F(files_SettingsFileActions, OpenAsksToSaveChangesToTheCurrentFileFirst)
{
    saveAnswer = Path("tune.ecu");
    actions.SaveSettingsAs();
    WriteRaw(Path("other.ecu"), QByteArray(kImageSize, '\x33'));
    openAnswer = Path("other.ecu");
    struct Case {
        SaveChoice choice;
        bool loaded;
        bool saved;  // tune.ecu holds the changed image afterwards
    };
    const Case cases[] = {
        {SaveChoice::Cancel, false, false},
        {SaveChoice::Discard, true, false},
        {SaveChoice::Save, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.choice));
        // Back to the saved file, then one change that is not saved.
        actions.LoadFile(Path("tune.ecu"));
        // Makes tune.ecu the current file and equal to the image again, whichever file the
        // previous case ended on.
        actions.SaveSettingsAs();
        MarkMixedStates();
        // The exclusive or changes the byte whatever its value, so the image is sure to differ
        // from the file. Byte 4400 lies outside the 160 bytes marked above.
        Raw(mirror).SetByte(4400, static_cast<std::uint8_t>(mirror.Byte(4400) ^ 0x55));
        const SettingsBytes changed = mirror.SettingsImage();
        ASSERT_TRUE(actions.Modified());
        calls.clear();
        messages.clear();
        saveChoice = c.choice;

        EXPECT_EQ(actions.OpenSettings(), c.loaded);
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages.front(), QStringLiteral("Save changes to tune.ecu?"));
        EXPECT_EQ(calls.front(), "save question");
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "open dialogue"), c.loaded ? 1 : 0);
        // Only the Save answer may bring the changed image into tune.ecu; after Discard the file
        // still holds the older one.
        EXPECT_EQ(LoadSettingsFile(Path("tune.ecu")).Image() == changed, c.saved);
        if (!c.loaded) {
            // Nothing at all happened: the read in progress goes on too.
            EXPECT_EQ(mirror.SettingsImage(), changed);
            // Cancelling at the save question differs from cancelling the file dialogue: all 50
            // reads remain pending, because the open stops before it drops them.
            EXPECT_EQ(CountState(mirror, ReadPending), 50);
            EXPECT_TRUE(actions.LastDroppedReads().none());
        } else {
            EXPECT_EQ(mirror.SettingsImage()[0], 0x33);
        }
        saveAnswer = Path("tune.ecu");
    }
}

TEST_F(files_SettingsFileActions, NothingIsAskedWithoutChangesOrWithoutAFile)
{
    // The first open fails on a missing file, so there is still no current file and the edit
    // raises no question. After the save there is a file but no change, and SaveChangesFirst
    // returns true at once; had it asked, the default Cancel would have made it false.
    openAnswer = Path("missing.ecu");
    Raw(mirror).SetByte(4400, 1);
    actions.OpenSettings();  // no current file: nothing the title marks
    saveAnswer = Path("tune.ecu");
    actions.SaveSettingsAs();
    EXPECT_TRUE(actions.SaveChangesFirst());
    actions.OpenSettings();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "save question"), 0);
}

TEST_F(files_SettingsFileActions, ASaveThatFailsKeepsTheChangesAndStops)
{
    // A folder of its own, removed after the first save, leaves the actions with a current file
    // name that can no longer be written.
    QTemporaryDir gone;
    const QString path = gone.filePath(QStringLiteral("tune.ecu"));
    saveAnswer = path;
    actions.SaveSettingsAs();
    Raw(mirror).SetByte(4400, static_cast<std::uint8_t>(mirror.Byte(4400) ^ 0x55));
    const SettingsBytes changed = mirror.SettingsImage();
    ASSERT_TRUE(gone.remove());
    saveChoice = SaveChoice::Save;
    openAnswer = Path("other.ecu");

    EXPECT_FALSE(actions.SaveChangesFirst());
    EXPECT_EQ(errors.size(), 1u);
    // The open asks again, the save fails again, and it stops before the dialogue, so the only
    // copy of the changes is not replaced.
    EXPECT_FALSE(actions.OpenSettings());
    EXPECT_EQ(mirror.SettingsImage(), changed);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "open dialogue"), 0);
}

TEST(files_SettingsFileActionsWithoutBridge, DoNothing)
{
    int asked = 0;
    FilePrompts p;
    p.chooseOpenFile = p.chooseSaveFile = [&](QWidget*, const FileDialogSpec&) {
        ++asked;
        return QString();
    };
    // With a null mirror, each action must return before it reaches a prompt or a hook; the hooks
    // are empty and only the two file dialogues are set.
    SettingsFileActions actions(nullptr, nullptr, {}, p);
    actions.OpenSettings();
    actions.SaveSettings();
    actions.SaveSettingsAs();
    EXPECT_EQ(asked, 0);
}

}  // namespace
