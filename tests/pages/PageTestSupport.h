// PageTestSupport: what the page tests share. A page on real widgets over a
// bridge that is never connected (PageFixture), the same against the
// simulated ECU over a real pseudo-terminal ticked as the main window ticks
// it (EcuEndToEnd), the end of RefreshAll that lets go of every byte no view
// took, and the comparisons of the ECU's memory before and after an edit.
// Header only; each test program includes what it uses.
#pragma once

#include "link/ECUBridge.h"
#include "mirror/BoundControls.h"
#include "sim/EcuSimulator.h"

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

// The names of the page's controls in the order a refresh changes them;
// connected for as long as the page lives.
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

    // An edit of a spin box, whose bytes start Clean: its scaled value lands
    // in the image and exactly its bytes wait to be written.
    void ExpectEditStored(QSpinBox* spin, int shown, int offset, int width, int stored)
    {
        const std::string name = spin->objectName().toStdString();
        spin->setValue(shown);
        const int got = width == 2 ? mirror.Word(offset) : mirror.Byte(offset);
        EXPECT_EQ(got, stored) << name << " = " << shown;
        EXPECT_EQ(mirror.State(offset), WritePending) << name;
        EXPECT_EQ(WritePendingCount(), width) << name;
    }

    // A value arriving from the ECU into bytes that start Clean: refresh()
    // shows it in the page's units, the image keeps the ECU's value and
    // nothing is echoed.
    void ExpectFreshShown(QSpinBox* spin, int offset, int width, int stored, int shown,
                          const std::function<void()>& refresh)
    {
        const std::string name = spin->objectName().toStdString();
        if (width == 2)
            mirror.SetWord(offset, static_cast<std::uint16_t>(stored));
        else
            mirror.SetByte(offset, static_cast<std::uint8_t>(stored));
        for (int i = 0; i < width; ++i) mirror.SetState(offset + i, Fresh);
        refresh();
        EXPECT_EQ(spin->value(), shown) << name << " from " << stored;
        const int kept = width == 2 ? mirror.Word(offset) : mirror.Byte(offset);
        EXPECT_EQ(kept, stored) << name << ": the image keeps the ECU's value";
        EXPECT_EQ(WritePendingCount(), 0) << name;
        EXPECT_EQ(mirror.State(offset), Clean) << name;
    }

    std::unique_ptr<TBigECU> ecu = std::make_unique<TBigECU>();
    EcuMirror& mirror = ecu->Mirror();
    BoundControls bound{mirror};
    P page{bound, *ecu, nullptr};
};

// A TBigECU connected to a simulated ECU of its own over a real
// pseudo-terminal. The fixture's pages, its members, are constructed after
// the bridge; Refresh() is their part of RefreshAll, and Tick() one tick of
// the poll timer as far as they are concerned.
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
    // Reads the whole settings memory as the start-up read does.
    void ReadEverything()
    {
        mirror.MarkAll(ReadPending);
        ASSERT_TRUE(RunUntil([&] { return Settled(); })) << "the image was never read";
    }

    EcuSimulator sim;
    std::unique_ptr<TBigECU> ecu = std::make_unique<TBigECU>();
    EcuMirror& mirror = ecu->Mirror();
    BoundControls bound{mirror};

private:
    int maxCycles_;
};
