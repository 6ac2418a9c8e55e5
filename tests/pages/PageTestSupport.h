// PageTestSupport: what the page tests share. PageFixture is a page on real
// widgets over a bridge that is never connected, with the checks of a spin
// box's edit (ExpectEditStored) and of a value arriving for it
// (ExpectFreshShown); EcuEndToEnd connects a bridge to the simulated ECU over
// a real pseudo-terminal and ticks it as the main window does. Besides: the
// end of RefreshAll that lets go of every byte no view took, and comparisons
// of the ECU's memory before and after an edit. Header only.
#pragma once

#include "link/ECUBridge.h"
#include "mirror/BoundControls.h"
#include "sim/EcuSimulator.h"
#include "support/RawMirror.h"

#include <QCheckBox>
#include <QComboBox>
#include <QObject>
#include <QSpinBox>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

using Image = std::array<std::uint8_t, kImageSize>;

// The maps lie below; the simulator may learn into them on its own.
constexpr int kSettingsFirst = 3072;

// The ImageOffsets from `from` up whose byte differs between two snapshots
// of the ECU's memory, in order.
inline std::vector<int> ChangedOffsets(const Image& before, const Image& now, int from = 0)
{
    std::vector<int> out;
    for (int k = from; k < kImageSize; ++k)
        if (now[k] != before[k])
            out.push_back(k);
    return out;
}

// The same with each changed byte's new value.
inline std::map<int, int> ChangedBytes(const Image& before, const Image& now, int from = 0)
{
    std::map<int, int> out;
    for (int k = from; k < kImageSize; ++k)
        if (now[k] != before[k])
            out[k] = now[k];
    return out;
}

// The end of the main window's RefreshAll: every byte still Fresh, which no
// view took, becomes Clean. Returns how many of them `counted` names, so that
// a test sees a byte its pages should have taken.
inline int CleanFreshCounting(EcuMirror& mirror, const std::function<bool(int)>& counted)
{
    int n = 0;
    for (int k = 0; k < kImageSize; ++k)
        if (mirror.State(k) == Fresh && counted(k))
            ++n;
    mirror.CleanAllFresh();
    return n;
}

// Appends to `shown` the name of each of the page's spin boxes and check boxes
// (and lists, with `lists`) as a refresh changes it, for as long as the page
// and `shown` live.
inline void RecordShownOrder(QWidget& page, std::vector<std::string>& shown, bool lists = false)
{
    for (QSpinBox* spin : page.findChildren<QSpinBox*>())
        QObject::connect(spin, &QSpinBox::valueChanged,
                         [&shown, spin] { shown.push_back(spin->objectName().toStdString()); });
    for (QCheckBox* box : page.findChildren<QCheckBox*>())
        QObject::connect(box, &QCheckBox::toggled,
                         [&shown, box] { shown.push_back(box->objectName().toStdString()); });
    if (lists)
        for (QComboBox* combo : page.findChildren<QComboBox*>())
            QObject::connect(combo, &QComboBox::currentIndexChanged, [&shown, combo] {
                shown.push_back(combo->objectName().toStdString());
            });
}

// An edit of a spin box of page P: the value it is set to, and the bytes
// (one or two) that must then hold `stored`.
template <class P> struct SpinEditCase {
    QSpinBox* P::*spin;
    int shown;
    int offset;
    int width;
    int stored;
};

// A value arriving from the ECU into a spin box's bytes, and what it shows.
template <class P> struct SpinShownCase {
    QSpinBox* P::*spin;
    int offset;
    int width;
    int stored;
    int shown;
};

// The edit of c, made while its bytes are Clean: the scaled value lands in
// the image and exactly its bytes wait to be written.
template <class P> void ExpectEditStored(const EcuMirror& mirror, P& page, const SpinEditCase<P>& c)
{
    QSpinBox* spin = page.*c.spin;
    const std::string name = spin->objectName().toStdString();
    spin->setValue(c.shown);
    const int stored = c.width == 2 ? mirror.Word(c.offset) : mirror.Byte(c.offset);
    EXPECT_EQ(stored, c.stored) << name << " = " << c.shown;
    EXPECT_EQ(mirror.State(c.offset), WritePending) << name;
    EXPECT_EQ(mirror.CountStates().writePending, c.width) << name;
}

// The value of c arriving, Fresh, in bytes that were Clean: refresh() shows
// it in the page's units, the image keeps the ECU's value, nothing is echoed
// and the byte is taken.
template <class P>
void ExpectFreshShown(EcuMirror& mirror, P& page, const SpinShownCase<P>& c,
                      const std::function<void()>& refresh)
{
    QSpinBox* spin = page.*c.spin;
    const std::string name = spin->objectName().toStdString();
    if (c.width == 2)
        Raw(mirror).SetWord(c.offset, static_cast<std::uint16_t>(c.stored));
    else
        Raw(mirror).SetByte(c.offset, static_cast<std::uint8_t>(c.stored));
    for (int i = 0; i < c.width; ++i) Raw(mirror).SetState(c.offset + i, Fresh);
    refresh();
    EXPECT_EQ(spin->value(), c.shown) << name << " from " << c.stored;
    const int kept = c.width == 2 ? mirror.Word(c.offset) : mirror.Byte(c.offset);
    EXPECT_EQ(kept, c.stored) << name << ": the image keeps the ECU's value";
    EXPECT_EQ(mirror.CountStates().writePending, 0) << name;
    EXPECT_EQ(mirror.State(c.offset), Clean) << name;
}

// A page of type P on real widgets, its bridge never connected.
template <class P> class PageFixture : public testing::Test {
protected:
    int WritePendingCount() const { return mirror.CountStates().writePending; }
    std::vector<int> WritePendingBytes() const
    {
        std::vector<int> out;
        for (int k = 0; k < kImageSize; ++k)
            if (mirror.State(k) == WritePending)
                out.push_back(k);
        return out;
    }

    std::unique_ptr<TBigECU> ecu = std::make_unique<TBigECU>();
    EcuMirror& mirror = ecu->Mirror();
    BoundControls bound{mirror};
    P page{bound, *ecu, nullptr};
};

// An edit on one of two pages A and B and the bytes it must send: each
// ImageOffset with the ECU's new byte.
template <class A, class B> struct TwoPageEdit {
    const char* what;
    std::function<void(A&, B&)> edit;
    std::vector<std::pair<int, int>> bytes;
};

// A TBigECU connected to a simulated ECU of its own over a real
// pseudo-terminal. The fixture's pages, its members, are constructed after
// the bridge; Refresh() is their part of RefreshAll, and Tick() one tick of
// the poll timer as far as they are concerned. Whether Refresh() ends as
// RefreshAll does (CleanFreshCounting) is the fixture's choice: one whose
// test holds its page to taking every byte it shows leaves the rest Fresh.
class EcuEndToEnd : public testing::Test {
protected:
    // maxCycles: how many ticks RunUntil waits.
    explicit EcuEndToEnd(int maxCycles) : maxCycles_(maxCycles) { }

    // Starts the simulator and connects; use inside ASSERT_NO_FATAL_FAILURE.
    void Connect()
    {
        QString error;
        ASSERT_TRUE(sim.Start(&error)) << error.toStdString();
        ASSERT_TRUE(ecu->Connect(sim.PtyPath())) << ecu->LastOpenError().toStdString();
    }

    virtual void Refresh() = 0;
    void Tick()
    {
        ecu->PollCycle();
        Refresh();
    }
    bool RunUntil(const std::function<bool()>& done)
    {
        for (int i = 0; i < maxCycles_; ++i) {
            Tick();
            if (done())
                return true;
        }
        return false;
    }

    // No byte of the image waits to be read or written.
    bool Settled() const
    {
        const StateCounts c = mirror.CountStates();
        return c.readPending == 0 && c.writePending == 0;
    }
    // No byte of first … last waits to be read or written.
    bool SettledBetween(int first, int last) const
    {
        for (int k = first; k <= last; ++k)
            if (mirror.State(k) == ReadPending || mirror.State(k) == WritePending)
                return false;
        return true;
    }
    // The settings bytes in which the ECU now differs from a snapshot.
    std::vector<int> SettingsChangedSince(const Image& before) const
    {
        return ChangedOffsets(before, sim.Memory(), kSettingsFirst);
    }
    // Makes the edit of c and ticks until no byte waits (Settled): the ECU
    // then holds c's bytes, and no other settings byte of it has changed. Use
    // inside ASSERT_NO_FATAL_FAILURE.
    template <class A, class B> void ExpectEditSendsItsBytes(const TwoPageEdit<A, B>& c, A& a, B& b)
    {
        const auto before = sim.Memory();
        c.edit(a, b);
        ASSERT_TRUE(RunUntil([&] { return Settled(); })) << c.what;
        std::vector<int> want;
        for (const auto& [k, v] : c.bytes) {
            want.push_back(k);
            EXPECT_EQ(sim.Memory()[k], v) << c.what << " at " << k;
        }
        EXPECT_EQ(SettingsChangedSince(before), want) << c.what;
    }
    // Reads the whole settings memory as the start-up read does.
    void ReadEverything()
    {
        Raw(mirror).MarkAll(ReadPending);
        ASSERT_TRUE(RunUntil([&] { return Settled(); })) << "the image was never read";
    }

    EcuSimulator sim;
    std::unique_ptr<TBigECU> ecu = std::make_unique<TBigECU>();
    EcuMirror& mirror = ecu->Mirror();
    BoundControls bound{mirror};

private:
    int maxCycles_;
};
