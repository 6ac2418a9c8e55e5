// Every tuner action at every point where a transfer waits. The main window
// runs on a line that suspends the transfer at its n-th wait (a request going
// out or a reply awaited) of a poll cycle, a fast cycle, Read All, Write All
// or the writes of an Open, runs one action of the tuner there from the
// event loop, and lets the transfer go on. Whatever the action and the
// point, once the traffic settles:
// - every edit is in the ECU, or was refused visibly at once;
// - nothing of a line session reaches the line after it ended, and no
//   settings write reaches an ECU that (re)appeared before it was read whole;
// - every whole read left a restore point holding what the ECU held, or the
//   status line's tooltip says why not;
// - the window holds what the ECU holds, and nothing is left pending.
#include "app/StatusLine.h"
#include "app/mainUnit.h"
#include "files/SettingsFileActions.h"
#include "maps/MapModel.h"
#include "maps/MapOperations.h"
#include "mirror/EditHistory.h"
#include "support/HoldingLine.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

namespace {

constexpr int kSettingsRegisters = kImageSize / 2;
constexpr int kEditedAtStart = 4314;  // an edit pending when the scenario starts
constexpr int kUndone = 4410;         // a step made and sent before, for Undo
constexpr int kDialogWord = 4500;     // what a dialog's Apply stores
constexpr int kBitsByte = 4412;       // a tick box's byte
constexpr int kMostPoints = 28;       // waits tried per scenario
constexpr int kReadBackRun = 4600;    // a run of three registers ReadBack writes

// Where the transfer is when it waits. A poll cycle with an edit to write
// writes instead of reading the live values; LiveCycle has none, so its
// waits are the live read, the change bitmap, the ECU's other words and a
// read run. Return is the first cycle after the port was chosen again (the
// live read that finds the ECU back, then its whole read); ReadBack writes a
// run whose earlier write went unanswered, then reads it back.
enum class Scenario { PollCycle, LiveCycle, FastCycle, ReadAll, WriteAll, Open, Return, ReadBack };
// What the tuner does there.
enum class Action {
    EditClean,
    EditReadPending,
    EditWritePending,
    EditFresh,
    TickBit,
    DialogApply,
    Undo,
    OpenFile,
    OpenCancelled,
    LiveTuneSend,  // a live tune's send: a Fuel 1 cell stored as its own step
    ReadAll,
    OtherEcuOnThePort,
    PortChosenAgain,
    CloseWindow,
};

const char* Name(Scenario s)
{
    switch (s) {
    case Scenario::PollCycle:
        return "PollCycle";
    case Scenario::LiveCycle:
        return "LiveCycle";
    case Scenario::FastCycle:
        return "FastCycle";
    case Scenario::ReadAll:
        return "ReadAll";
    case Scenario::WriteAll:
        return "WriteAll";
    case Scenario::Open:
        return "Open";
    case Scenario::Return:
        return "Return";
    case Scenario::ReadBack:
        return "ReadBack";
    }
    return "?";
}

const char* Name(Action a)
{
    switch (a) {
    case Action::EditClean:
        return "EditClean";
    case Action::EditReadPending:
        return "EditReadPending";
    case Action::EditWritePending:
        return "EditWritePending";
    case Action::EditFresh:
        return "EditFresh";
    case Action::TickBit:
        return "TickBit";
    case Action::DialogApply:
        return "DialogApply";
    case Action::Undo:
        return "Undo";
    case Action::OpenFile:
        return "OpenFile";
    case Action::OpenCancelled:
        return "OpenCancelled";
    case Action::LiveTuneSend:
        return "LiveTuneSend";
    case Action::ReadAll:
        return "ReadAll";
    case Action::OtherEcuOnThePort:
        return "OtherEcuOnThePort";
    case Action::PortChosenAgain:
        return "PortChosenAgain";
    case Action::CloseWindow:
        return "CloseWindow";
    }
    return "?";
}

// Answers every question the window asks: the edits are sent, the window
// closes without saving.
class Answerer {
public:
    Answerer()
    {
        QObject::connect(&poll_, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            texts.push_back(box->text());
            for (auto button : {QMessageBox::Yes, QMessageBox::Discard, QMessageBox::No})
                if (QAbstractButton* b = box->button(button)) {
                    b->click();
                    return;
                }
        });
        poll_.start(2);
    }
    std::vector<QString> texts;

private:
    QTimer poll_;
};

void FillSettings(ScriptedEcu& ecu, std::uint16_t seed)
{
    for (int r = 0; r < kSettingsRegisters; ++r)
        ecu.regs[r] = static_cast<std::uint16_t>(seed + 257 * r);
    ecu.regs[4096] = 2500;  // the engine runs
}

std::array<std::uint8_t, kImageSize> MemoryOf(const ScriptedEcu& ecu)
{
    std::array<std::uint8_t, kImageSize> m{};
    for (int k = 0; k < kImageSize; ++k) m[k] = ecu.SettingsByte(k);
    return m;
}

// True when every settings register was read from the ECU before its
// first settings write at or after request index from.
bool ReadWholeBeforeWriting(const ScriptedEcu& ecu, std::size_t from)
{
    std::vector<bool> read(kSettingsRegisters, false);
    int count = 0;
    for (std::size_t i = from; i < ecu.requests.size(); ++i) {
        const ScriptedEcu::Request& r = ecu.requests[i];
        if (r.function == 3) {
            for (int j = r.first; j < r.first + r.count && j < kSettingsRegisters; ++j)
                if (!read[j]) {
                    read[j] = true;
                    ++count;
                }
        } else if ((r.function == 6 || r.function == 16) && r.first < kSettingsRegisters) {
            return count == kSettingsRegisters;
        }
    }
    return true;
}

struct Case {
    Scenario scenario;
    Action action;
};

// True when the scenario's first waits have a byte in the state the edit
// wants: Fresh bytes exist between the runs of a fast read, Clean ones
// before Read All or Write All touched everything.
bool Meets(Scenario s, Action a)
{
    switch (a) {
    case Action::EditClean:
        return s != Scenario::ReadAll && s != Scenario::WriteAll;
    case Action::EditReadPending:
        return s != Scenario::WriteAll && s != Scenario::Open && s != Scenario::ReadBack;
    case Action::EditWritePending:
        return s != Scenario::ReadAll && s != Scenario::LiveCycle;
    case Action::EditFresh:
        return s == Scenario::ReadAll;
    default:
        return true;
    }
}

class SuspensionPoints : public testing::TestWithParam<Case> {
protected:
    // A window on the line, the start-up read done, one step made and sent
    // (for Undo).
    void OpenWindow(bool fast)
    {
        plan = std::make_shared<HoldPlan>();
        FillSettings(a, 0x1111);
        FillSettings(b, 0x2222);
        a.requests.clear();
        b.requests.clear();
        for (ScriptedEcu* ecu : {&a, &b})
            ecu->tamper = [this, ecu](const Bytes& request, std::vector<Bytes> reply) {
                NoteRequest(*ecu, request);
                // A write taken whose reply never comes.
                if (dropReplyTo >= 0 && request[1] == 16
                    && ((request[2] << 8) | request[3]) == dropReplyTo) {
                    dropReplyTo = -1;
                    return std::vector<Bytes>{};
                }
                return reply;
            };
        plan->ecus = {{QStringLiteral("A"), &a}, {QStringLiteral("B"), &b}};
        MainFormOptions options;
        options.port = QStringLiteral("A");
        options.startupDialogue = false;
        options.rememberPlaces = false;
        options.restorePointFolder = points.path();
        options.makeLine = HoldingFactory(plan);
        form = std::make_unique<TMainForm>(options);
        form->FormsCreate();
        form->ECUPoll->stop();
        form->Menu().FastTransfersItem->setChecked(fast);
        form->FastTransfersClick(fast);
        ASSERT_TRUE(Settle());
        beforeUndoneEdit = M().Byte(kUndone);
        form->Bound().PutValue(kUndone, M().Byte(kUndone) ^ 0x0F, false);
        form->History().CloseStep();
        ASSERT_TRUE(Settle());
        ASSERT_EQ(a.SettingsByte(kUndone), M().Byte(kUndone));
        restorePointsBefore = form->Restore().List().size();
    }

    EcuMirror& M() { return form->Ecu().Mirror(); }

    // What the ECU holds while a whole read reads it: its memory at each
    // settings read, until the first settings write after one.
    void WatchWholeRead()
    {
        readSeen = false;
        readFrozen = false;
        readSnapshot.reset();
    }
    void NoteRequest(const ScriptedEcu& ecu, const Bytes& f)
    {
        if (readFrozen || f.size() < 6)
            return;
        const int first = (f[2] << 8) | f[3];
        if (first >= kSettingsRegisters)
            return;
        if (f[1] == 3) {
            readSnapshot = MemoryOf(ecu);
            readSeen = true;
        } else if ((f[1] == 6 || f[1] == 16) && readSeen) {
            readFrozen = true;
        }
    }
    ScriptedEcu& Current() { return plan->port == QStringLiteral("B") ? b : a; }

    void Tick()
    {
        form->ECUPollTimer();
        while (form->TickRunning())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    bool Settle(int maxTicks = 4000)
    {
        for (int i = 0; i < maxTicks; ++i) {
            const StateCounts c = M().CountStates();
            if (c.readPending + c.writePending == 0 && !M().WholeReadUnderWay()
                && !form->Ecu().PendingReturnQuestion())
                return true;
            Tick();
        }
        return false;
    }

    // Sets the scenario up; its transfer starts with the next tick.
    void Start(Scenario s)
    {
        beforeStartEdit = {M().Byte(kEditedAtStart), M().Byte(kEditedAtStart + 1)};
        // An edit waits (but in LiveCycle), and the ECU changed a block
        // itself.
        if (s != Scenario::LiveCycle) {
            form->Bound().PutValue(kEditedAtStart, 0x1234, true);
            form->History().CloseStep();
        }
        a.regs[4117] = 0x0001;  // block 0: bytes 0..31
        a.regs[8] = 0x4242;
        M().ChangedInEcu(0, 32);
        switch (s) {
        case Scenario::PollCycle:
        case Scenario::LiveCycle:
        case Scenario::FastCycle:
            break;
        case Scenario::ReadAll:
            form->ReadButton->click();
            break;
        case Scenario::WriteAll:
            form->WriteButton->click();
            break;
        case Scenario::Open:
            beforeOpen = MemoryOf(a);
            OpenFileOf(0x33);
            break;
        case Scenario::Return:
            form->SelectPort(QStringLiteral("A"));
            break;
        case Scenario::ReadBack:
            // Three registers edited; their first write goes unanswered.
            for (int k = 0; k < 6; ++k) beforeReadBack[k] = M().Byte(kReadBackRun + k);
            for (int k = kReadBackRun; k < kReadBackRun + 6; k += 2)
                form->Bound().PutValue(k, 0x0A0B + k, true);
            form->History().CloseStep();
            dropReplyTo = kReadBackRun / 2;
            for (int i = 0; i < 10 && dropReplyTo >= 0; ++i) Tick();
            EXPECT_LT(dropReplyTo, 0) << "the run's first write went out";
            break;
        }
        requestsOfAAtStart = a.requests.size();
        WatchWholeRead();
    }

    // Opens a file that differs from the ECU in a few settings.
    void OpenFileOf(std::uint8_t mark)
    {
        std::array<std::uint8_t, kImageSize> file = MemoryOf(Current());
        for (int k : {4200, 4201, 4600, 5000, 8190}) file[k] ^= mark;
        const QString path = files.filePath(QStringLiteral("f%1.ecu").arg(mark));
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(reinterpret_cast<const char*>(file.data()), kImageSize);
        out.close();
        FilePrompts prompts = FilePrompts::Standard();
        prompts.chooseOpenFile = [path](QWidget*, const FileDialogSpec&) { return path; };
        prompts.askYesNo = [](QWidget*, const QString&) { return true; };
        prompts.askSaveChanges = [](QWidget*, const QString&) { return SaveChoice::Discard; };
        form->Files().SetPrompts(prompts);
        form->Files().OpenSettings(form.get());
        opened = file;
    }

    // The first byte at or after from (in the settings, past the maps) in
    // state s, or -1.
    int FirstIn(SyncState s, int from = 4200)
    {
        for (int k = from; k < kImageSize; ++k)
            if (M().State(k) == s && (s != WritePending || k != kEditedAtStart))
                return k;
        return -1;
    }

    // The tuner's edit of byte k through the primitive its control calls;
    // false when there was no such byte.
    bool EditByte(int k)
    {
        if (k < 0)
            return false;
        edited = k;
        editedTo = static_cast<std::uint8_t>(M().Byte(k) ^ 0x5A);
        form->Bound().PutValue(k, editedTo, false);
        refused = form->StatusLabel->text().contains(EditWhileReadingText());
        return true;
    }

    // Runs action at the moment of the hold; false when it does not apply
    // there (no byte in that state).
    bool Act(Action action)
    {
        framesAtAction = plan->framesSent;
        requestsOfAAtAction = a.requests.size();
        switch (action) {
        case Action::EditClean:
            return EditByte(FirstIn(Clean));
        case Action::EditReadPending:
            return EditByte(FirstIn(ReadPending, 0));
        case Action::EditWritePending:
            // Its write may be in flight: the edited value must follow it.
            return EditByte(M().State(kEditedAtStart) == WritePending ? kEditedAtStart
                                                                      : FirstIn(WritePending));
        case Action::EditFresh:
            return EditByte(FirstIn(Fresh, 0));
        case Action::TickBit: {
            const bool set = (M().Byte(kBitsByte) & 0x04) == 0;
            const std::uint8_t before = M().Byte(kBitsByte);
            form->Bound().PutBits(set, kBitsByte, 0x04);
            refused = form->StatusLabel->text().contains(EditWhileReadingText());
            edited = kBitsByte;
            editedTo = static_cast<std::uint8_t>(set ? before | 0x04 : before & ~0x04);
            return true;
        }
        case Action::DialogApply:
            form->Bound().DialogPutWord(0x0BCD, kDialogWord);
            edited = kDialogWord;
            editedTo = 0xCD;
            return true;
        case Action::Undo:
            form->Menu().UndoItem->trigger();
            return true;
        case Action::OpenFile:
            OpenFileOf(0x44);
            return true;
        case Action::OpenCancelled: {
            // The dialogue closed without a file: the read in progress is
            // dropped all the same, and nothing may stay held.
            FilePrompts prompts = FilePrompts::Standard();
            prompts.chooseOpenFile = [](QWidget*, const FileDialogSpec&) { return QString(); };
            prompts.askSaveChanges = [](QWidget*, const QString&) { return SaveChoice::Discard; };
            form->Files().SetPrompts(prompts);
            form->Files().OpenSettings(form.get());
            return true;
        }
        case Action::LiveTuneSend: {
            // 3000 RPM at the fifth load site of Fuel 1, 40 counts richer.
            const int k = MapCellOffset(Fuel1, 6, 4);
            const int raw = ((M().Word(k) & 0xFFFE) + 40) | 1;
            if (StoreLiveTuneCells(M(), Fuel1, {{6, 4, raw}}) != 1)
                return false;
            edited = k;
            editedTo = static_cast<std::uint8_t>(raw & 0xFF);
            return true;
        }
        case Action::ReadAll:
            form->ReadButton->click();
            WatchWholeRead();
            return true;
        case Action::OtherEcuOnThePort:
            form->SelectPort(QStringLiteral("B"));
            requestsOfBAtChange = b.requests.size();
            WatchWholeRead();
            return true;
        case Action::PortChosenAgain:
            form->SelectPort(QStringLiteral("A"));
            WatchWholeRead();
            return true;
        case Action::CloseWindow:
            closed = form->close();
            return true;
        }
        return false;
    }

    std::shared_ptr<HoldPlan> plan;
    ScriptedEcu a;
    ScriptedEcu b;
    QTemporaryDir points;
    QTemporaryDir files;
    std::unique_ptr<TMainForm> form;
    std::size_t restorePointsBefore = 0;
    std::optional<std::array<std::uint8_t, kImageSize>> opened;
    // The ECU's memory during the whole read under way.
    bool readSeen = false;
    bool readFrozen = false;
    std::optional<std::array<std::uint8_t, kImageSize>> readSnapshot;
    std::optional<std::array<std::uint8_t, kImageSize>> beforeOpen;
    std::array<std::uint8_t, 2> beforeStartEdit{};
    std::uint8_t beforeUndoneEdit = 0;
    int edited = -1;
    std::uint8_t editedTo = 0;
    bool refused = false;
    bool closed = false;
    long framesAtAction = 0;
    std::size_t requestsOfAAtAction = 0;
    std::size_t requestsOfBAtChange = 0;
    std::size_t requestsOfAAtStart = 0;
    std::array<std::uint8_t, 6> beforeReadBack{};
    int dropReplyTo = -1;  // the first register of a function-16 write to leave unanswered
};

TEST_P(SuspensionPoints, NothingIsLostOrSentToAnotherSession)
{
    const Case c = GetParam();
    const bool fast = c.scenario != Scenario::PollCycle && c.scenario != Scenario::LiveCycle
                      && c.scenario != Scenario::Return;

    // How many waits the scenario's first tick has.
    OpenWindow(fast);
    Start(c.scenario);
    const long before = plan->waits;
    Tick();
    const long points = std::min<long>(plan->waits - before, kMostPoints);
    ASSERT_GT(points, 3);

    int applied = 0;
    for (long point = 0; point < points; ++point) {
        SCOPED_TRACE(std::string(Name(c.scenario)) + " at wait " + std::to_string(point) + ", "
                     + Name(c.action));
        edited = -1;
        refused = closed = false;
        opened.reset();
        beforeOpen.reset();
        OpenWindow(fast);
        Start(c.scenario);
        const std::optional<std::array<std::uint8_t, kImageSize>> openedAtStart = opened;
        bool applies = false;
        plan->holdAt = plan->waits + point;
        plan->action = [&] { applies = Act(c.action); };
        const Answerer answers;
        Tick();
        ASSERT_TRUE(plan->actionRan) << "the tick never waited there";
        applied += applies ? 1 : 0;
        const long framesAfterHeldTick = plan->framesSent;

        if (c.action == Action::CloseWindow) {
            ASSERT_TRUE(closed);
            EXPECT_EQ(framesAfterHeldTick, framesAtAction) << "a frame after the window closed";
            form.reset();
            EXPECT_EQ(plan->framesSent, framesAtAction);
            continue;
        }
        if (c.action == Action::OtherEcuOnThePort || c.action == Action::PortChosenAgain) {
            EXPECT_EQ(framesAfterHeldTick, framesAtAction)
                << "the ended session's transfer went on";
        }
        ASSERT_TRUE(Settle()) << "the traffic never settled";
        for (int i = 0; i < 3; ++i) Tick();  // the pages show the last run

        ScriptedEcu& ecu = Current();
        const auto memory = MemoryOf(ecu);
        // An Open drops the reads under way whether or not a file came (the
        // bytes not read yet keep what the window had); everything else
        // leaves the window holding what the ECU holds.
        if (c.action != Action::OpenCancelled) {
            EXPECT_TRUE(M().SettingsImage() == memory) << "the window holds what the ECU holds";
        }

        // Every edit is in the ECU, or was refused visibly.
        const bool replaced = c.action == Action::ReadAll || c.action == Action::OpenFile;
        if (applies && edited >= 0) {
            if (refused) {
                EXPECT_EQ(M().Byte(edited), memory[edited]);
            } else if (c.action != Action::OtherEcuOnThePort) {
                EXPECT_EQ(memory[edited], editedTo) << "the edit of byte " << edited;
            }
        }
        // The edit made before the transfer, unless Read All dropped it, a
        // file replaced it, the action edited it again or Undo took it back.
        const bool startEditStands = !replaced && !openedAtStart && c.scenario != Scenario::ReadAll
                                     && c.scenario != Scenario::LiveCycle
                                     && c.action != Action::OtherEcuOnThePort
                                     && c.action != Action::Undo && edited != kEditedAtStart;
        if (startEditStands) {
            EXPECT_EQ(memory[kEditedAtStart], 0x34) << "the edit made before the transfer";
            EXPECT_EQ(memory[kEditedAtStart + 1], 0x12);
        }
        // Undo takes back the last step: the file opened, or the edit.
        if (c.action == Action::Undo && c.scenario == Scenario::Open) {
            for (int k : {4200, 4201, 4600, 5000, 8190})
                EXPECT_EQ(memory[k], (*beforeOpen)[k]) << "Undo of the file, byte " << k;
        } else if (c.action == Action::Undo && c.scenario == Scenario::ReadBack) {
            for (int k = kReadBackRun; k < kReadBackRun + 6; ++k)
                EXPECT_EQ(memory[k], beforeReadBack[k - kReadBackRun]) << "Undo of byte " << k;
        } else if (c.action == Action::Undo && c.scenario == Scenario::LiveCycle) {
            EXPECT_EQ(memory[kUndone], beforeUndoneEdit) << "Undo reached the ECU";
        } else if (c.action == Action::Undo) {
            EXPECT_EQ(memory[kEditedAtStart], beforeStartEdit[0]) << "Undo reached the ECU";
            EXPECT_EQ(memory[kEditedAtStart + 1], beforeStartEdit[1]);
        }
        if (c.action == Action::OpenFile) {
            for (int k : {4200, 4201, 4600, 5000, 8190})
                EXPECT_EQ(memory[k], (*opened)[k]) << "the file's byte " << k;
        } else if (openedAtStart && c.action != Action::ReadAll && c.action != Action::Undo
                   && c.action != Action::OtherEcuOnThePort) {
            for (int k : {4200, 4201, 4600, 5000, 8190}) {
                if (k != edited) {
                    EXPECT_EQ(memory[k], (*openedAtStart)[k]) << "the file's byte " << k;
                }
            }
        }

        // An ECU that (re)appeared is read whole before anything is written
        // to it.
        if (c.action == Action::OtherEcuOnThePort) {
            EXPECT_TRUE(ReadWholeBeforeWriting(b, requestsOfBAtChange));
        }
        if (c.action == Action::PortChosenAgain) {
            EXPECT_TRUE(ReadWholeBeforeWriting(a, requestsOfAAtAction));
        }
        // (A file opened is what the tuner chose to send.)
        if (c.scenario == Scenario::Return && c.action != Action::OtherEcuOnThePort
            && c.action != Action::OpenFile) {
            EXPECT_TRUE(ReadWholeBeforeWriting(a, requestsOfAAtStart));
        }

        // Every whole read leaves a restore point of what the ECU held, or
        // the tooltip says why not.
        const bool wholeRead = c.scenario == Scenario::ReadAll || c.scenario == Scenario::Return
                               || c.action == Action::ReadAll
                               || c.action == Action::OtherEcuOnThePort
                               || c.action == Action::PortChosenAgain;
        if (wholeRead) {
            const auto list = form->Restore().List();
            const QString tip = form->StatusLabel->toolTip();
            if (tip.contains(QStringLiteral("No restore point kept"))) {
                EXPECT_TRUE(c.action == Action::OpenFile || c.action == Action::OpenCancelled
                            || c.scenario == Scenario::Open)
                    << tip.toStdString();
            } else {
                ASSERT_GT(list.size(), restorePointsBefore) << "no restore point";
                QFile f(list.front().path);
                ASSERT_TRUE(f.open(QIODevice::ReadOnly));
                const QByteArray kept = f.readAll();
                ASSERT_TRUE(readSnapshot);
                const std::array<std::uint8_t, kImageSize>& expected = *readSnapshot;
                ASSERT_EQ(kept.size(), kImageSize);
                const auto* keptBytes = reinterpret_cast<const std::uint8_t*>(kept.constData());
                const auto differs =
                    std::mismatch(expected.begin(), expected.end(), keptBytes).first;
                EXPECT_TRUE(differs == expected.end())
                    << "the restore point holds what the ECU held; first difference at byte "
                    << differs - expected.begin() << ": "
                    << (differs == expected.end()
                            ? 0
                            : static_cast<int>(keptBytes[differs - expected.begin()]))
                    << " for " << (differs == expected.end() ? 0 : static_cast<int>(*differs))
                    << ", " << list.size() - restorePointsBefore << " kept";
            }
        }
    }
    // Each edit met a byte in its state somewhere in the scenarios that
    // have such bytes.
    if (Meets(c.scenario, c.action)) {
        EXPECT_GT(applied, 0) << "the action never applied";
    }
}

std::vector<Case> AllCases()
{
    std::vector<Case> cases;
    for (Scenario s :
         {Scenario::PollCycle, Scenario::LiveCycle, Scenario::FastCycle, Scenario::ReadAll,
          Scenario::WriteAll, Scenario::Open, Scenario::Return, Scenario::ReadBack})
        for (int a = 0; a <= static_cast<int>(Action::CloseWindow); ++a)
            cases.push_back({s, static_cast<Action>(a)});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Table, SuspensionPoints, testing::ValuesIn(AllCases()),
                         [](const testing::TestParamInfo<Case>& info) {
                             return std::string(Name(info.param.scenario)) + "_"
                                    + Name(info.param.action);
                         });

}  // namespace
