/*
 * Keeps the settings image and a parallel array of sync states in step as edits, arrivals and
 * confirmed writes come in. Stores from the tuner's side end WritePending. Values from the link
 * enter as Fresh, become Clean once shown, and never replace a WritePending byte. Stores that have
 * to reach the controls make their bytes Fresh, run the caller's show callback and only then set
 * the final state. A whole read is tracked separately in awaiting_, because an edited byte keeps
 * its WritePending state while its ECU value is still wanted.
 */
#include "mirror/EcuMirror.h"

#include "mirror/EditHistory.h"

#include <QtGlobal>

#include <algorithm>
#include <cstring>
#include <vector>

void LiveBlock::Decode(std::span<const std::uint16_t, kLiveRegisterCount> regs)
{
    // Both helpers take the register address and subtract the block's base, so lo(4098) reads
    // regs[2].
    auto lo = [&](int r) { return static_cast<std::uint8_t>(regs[r - 4096] & 0xFF); };
    auto hi = [&](int r) { return static_cast<std::uint8_t>(regs[r - 4096] >> 8); };
    Rpm = regs[0];
    MapKpa = regs[1];
    // The signed cast gives negative temperatures: 0xF6 becomes -10, and 0x80 becomes -128, the
    // no-value marker.
    MatC = static_cast<std::int8_t>(lo(4098));
    WaterTempC = static_cast<std::int8_t>(lo(4099));
    AuxTempC = static_cast<std::int8_t>(lo(4100));
    AfrX10 = lo(4101);
    AfrSecondX10 = hi(4101);
    Knock = hi(4102);
    TpsPercent = lo(4103);
    Idle = lo(4104);
    BattX10 = lo(4105);
    Mvss = regs[4106 - 4096];
    Svss = regs[4107 - 4096];
    InjRaw = regs[4108 - 4096];
    IgnX5 = lo(4112);
    TrimPercent = static_cast<std::int16_t>(regs[4116 - 4096]);
}

bool EcuMirror::Inside(const char* operation, int k, int width) const
{
    if (InImage(k, width))
        return true;
    qCritical("%s: ImageOffset %d (width %d) is outside the settings image", operation, k, width);
    return false;
}

// Callers run this before they touch the image, because the history is handed only the offset and
// width, not the bytes about to be overwritten.
void EcuMirror::Record(int k, int width, const EditName& name, const ByteSet* unread)
{
    if (!History)
        return;
    switch (name.kind) {
    case EditKind::Setting:
        History->RecordSetting(k, width, name.text);
        break;
    case EditKind::MapCell:
        History->RecordMapCell(k, width, name.text);
        break;
    case EditKind::Image:
        History->RecordImage(name.text, unread);
        break;
    case EditKind::PageRule:
        break;
    }
}

void EcuMirror::RunShow(const std::function<void()>& show)
{
    if (!show)
        return;
    // With the scope open, IsEcho is true for Fresh bytes, so change handlers fired by show can be
    // told from the tuner's edits.
    const ShowScope showing(*this);
    show();
}

void EcuMirror::EndWholeRead(WholeReadEnd how)
{
    // With no read to end, the last outcome stands, so Completed stays Completed. An Abandoned
    // read has nothing awaited either, but must still be overwritten, or ResumeReads would revive
    // it.
    if (awaiting_.none() && wholeRead_ != WholeReadEnd::Abandoned)
        return;
    awaiting_.reset();
    wholeRead_ = how;
}

void EcuMirror::Store(int k, std::span<const std::uint8_t> bytes, const EditName& name)
{
    const int width = static_cast<int>(bytes.size());
    if (!Inside("Store", k, width))
        return;
    Record(k, width, name);
    for (int i = 0; i < width; ++i) {
        image_[k + i] = bytes[i];
        states_[k + i] = WritePending;
    }
}

void EcuMirror::StoreByte(int k, std::uint8_t v, const EditName& name)
{
    Store(k, std::span<const std::uint8_t>(&v, 1), name);
}

void EcuMirror::StoreWord(int k, std::uint16_t v, const EditName& name)
{
    // Low byte first, matching Word(): 0x1234 is stored as 0x34, 0x12.
    const std::array<std::uint8_t, 2> bytes{static_cast<std::uint8_t>(v & 0xFF),
                                            static_cast<std::uint8_t>(v >> 8)};
    Store(k, bytes, name);
}

void EcuMirror::StoreShown(int k, std::span<const std::uint8_t> bytes,
                           const std::function<void()>& show, const EditName& name)
{
    const int width = static_cast<int>(bytes.size());
    if (!Inside("StoreShown", k, width))
        return;
    Record(k, width, name);
    for (int i = 0; i < width; ++i) {
        image_[k + i] = bytes[i];
        states_[k + i] = Fresh;
    }
    RunShow(show);
    // Set without testing the state, since show may already have turned these bytes Clean and they
    // still have to be sent.
    std::fill(states_.begin() + k, states_.begin() + k + width, WritePending);
}

void EcuMirror::StoreImage(const Image& image, const QString& stepName,
                           const std::function<void()>& show, const ByteSet* unread,
                           const ByteSet* send)
{
    Record(0, kImageSize, {EditKind::Image, stepName}, unread);
    EndWholeRead(WholeReadEnd::Replaced);
    image_ = image;
    states_.fill(Fresh);
    RunShow(show);
    for (int k = 0; k < kImageSize; ++k) states_[k] = !send || send->test(k) ? WritePending : Clean;
}

void EcuMirror::Shown(int k, int width)
{
    if (!Inside("Shown", k, width))
        return;
    for (int i = k; i < k + width; ++i)
        if (states_[i] == Fresh)
            states_[i] = Clean;
}

void EcuMirror::ShowAgain(int k, int width, const std::function<void()>& show)
{
    if (!Inside("ShowAgain", k, width))
        return;
    // The states are copied first because show may mark the bytes Clean; a pending read or write
    // would otherwise be forgotten.
    const std::vector<SyncState> kept(states_.begin() + k, states_.begin() + k + width);
    std::fill_n(states_.begin() + k, width, Fresh);
    RunShow(show);
    std::copy(kept.begin(), kept.end(), states_.begin() + k);
}

void EcuMirror::ArrivedFromEcu(int k, std::uint8_t v)
{
    // Recorded before the whole-read test below, so that the snapshot taken on the last arrival
    // includes this byte.
    asArrived_[k] = v;
    if (awaiting_.test(k)) {
        awaiting_.reset(k);
        if (awaiting_.none()) {
            wholeRead_ = WholeReadEnd::Completed;
            lastWholeRead_ = asArrived_;
        }
    }
    // The edit stays in the image, while asArrived_ already holds the ECU's value for
    // KeepEcuValues.
    if (states_[k] == WritePending)
        return;
    image_[k] = v;
    states_[k] = Fresh;
}

void EcuMirror::WrittenToEcu(int k, std::span<const std::uint8_t> sent)
{
    for (std::size_t i = 0; i < sent.size(); ++i) {
        const std::size_t j = k + i;
        asArrived_[j] = sent[i];
        // If 10 was sent and the tuner has since entered 12, the values differ and the byte stays
        // WritePending, so 12 is still to be written.
        if (states_[j] == WritePending && image_[j] == sent[i])
            states_[j] = Clean;
    }
}

void EcuMirror::ChangedInEcu(int first, int count)
{
    // A range partly outside is trimmed: first -2 with count 5 covers bytes 0 to 2.
    const int begin = std::clamp(first, 0, kImageSize);
    const int end = std::clamp(first + count, 0, kImageSize);
    std::replace(states_.begin() + begin, states_.begin() + end, Clean, ReadPending);
}

void EcuMirror::StoreReplayed(std::span<const PutBack> bytes, std::span<const int> readAgain,
                              const std::function<void()>& show)
{
    for (const PutBack& b : bytes) {
        if (!Inside("StoreReplayed", b.k, 1))
            continue;
        image_[b.k] = b.v;
        states_[b.k] = Fresh;
    }
    RunShow(show);
    for (const PutBack& b : bytes)
        if (InImage(b.k))
            states_[b.k] = WritePending;
    // Done last, so a byte in both lists ends ReadPending rather than WritePending.
    for (int k : readAgain)
        if (Inside("StoreReplayed", k, 1))
            states_[k] = ReadPending;
}

void EcuMirror::ReadAll()
{
    // Unsent edits lose their WritePending state here, so the arriving values overwrite them.
    states_.fill(ReadPending);
    awaiting_.set();
    wholeRead_ = WholeReadEnd::UnderWay;
    ++wholeReadsStarted_;
}

void EcuMirror::WriteAll()
{
    EndWholeRead(WholeReadEnd::Replaced);
    states_.fill(WritePending);
}

void EcuMirror::MarkReadPendingKeepingEdits()
{
    for (SyncState& s : states_)
        if (s != WritePending)
            s = ReadPending;
    // Edited bytes are awaited too: their arrival updates asArrived_ without touching the edit.
    awaiting_.set();
    wholeRead_ = WholeReadEnd::UnderWay;
    ++wholeReadsStarted_;
}

EcuMirror::ByteSet EcuMirror::DropPendingReads()
{
    // Starting from awaiting_ includes edited bytes, which the ReadPending test below would miss.
    ByteSet dropped = awaiting_;
    for (int k = 0; k < kImageSize; ++k) {
        if (states_[k] == ReadPending) {
            states_[k] = Clean;
            dropped.set(k);
        }
    }
    droppedWhole_ = awaiting_.any();
    if (droppedWhole_) {
        awaiting_.reset();
        wholeRead_ = WholeReadEnd::Abandoned;
    }
    return dropped;
}

void EcuMirror::ResumeReads(const ByteSet& bytes)
{
    // A file, Write All or new whole read since the drop has changed wholeRead_, and then only
    // single reads are resumed.
    const bool wasWhole = droppedWhole_ && wholeRead_ == WholeReadEnd::Abandoned;
    droppedWhole_ = false;
    for (int k = 0; k < kImageSize; ++k) {
        if (!bytes.test(k))
            continue;
        // This comes before the awaiting test, which relies on the new ReadPending state. A Fresh
        // byte passes neither test and is not requested again.
        if (states_[k] == Clean)
            states_[k] = ReadPending;
        if (wasWhole && (states_[k] == ReadPending || states_[k] == WritePending))
            awaiting_.set(k);
    }
    if (wasWhole && awaiting_.any()) {
        wholeRead_ = WholeReadEnd::UnderWay;
    } else if (wasWhole) {
        wholeRead_ = WholeReadEnd::Completed;
        lastWholeRead_ = asArrived_;
    }
}

int EcuMirror::KeepEcuValues(const QString& stepName, const std::function<void()>& show)
{
    std::vector<int> kept;
    for (int k = 0; k < kImageSize; ++k)
        if (states_[k] == WritePending)
            kept.push_back(k);
    if (kept.empty())
        return 0;
    Record(0, kImageSize, {EditKind::Image, stepName});
    for (int k : kept) {
        image_[k] = asArrived_[k];
        states_[k] = Fresh;
    }
    RunShow(show);
    // Bytes that show already marked Clean are left alone.
    for (int k : kept)
        if (states_[k] == Fresh)
            states_[k] = Clean;
    return static_cast<int>(kept.size());
}

static_assert(sizeof(SyncState) == 1, "the state counters read states as bytes");

namespace {

// Number of bytes in w equal to the byte value b (exact for every byte value).
int CountBytesEqual(std::uint64_t w, std::uint8_t b)
{
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
    // Bytes equal to b become zero. A zero byte then gives 0 + 0x7F = 0x7F, whose complement is
    // 0x80; a byte of 1 gives 0x80, which ends as 0. The masked sum is at most 0xFE, so no carry
    // reaches the next byte.
    const std::uint64_t t = w ^ (0x0101010101010101ULL * b);
    // 0x80 in every byte of t that is zero, nothing elsewhere.
    const std::uint64_t zeroBytes = ~(((t & kLow7) + kLow7) | t | kLow7);
    // Sum the eight 0/1 flags in the top byte (a portable popcount).
    return static_cast<int>(((zeroBytes >> 7) * 0x0101010101010101ULL) >> 56);
}

}  // namespace

void EcuMirror::CleanAllFresh()
{
    // Every poll tick ends here; most find nothing Fresh.
    if (FirstInState(Fresh) >= 0)
        std::replace(states_.begin(), states_.end(), Fresh, Clean);
}

void EcuMirror::SendAgain(int k, int width)
{
    // Overrides every state, a pending read included, unlike ReadAgain.
    if (Inside("SendAgain", k, width))
        std::fill_n(states_.begin() + k, width, WritePending);
}

void EcuMirror::ReadAgain(int k, int width)
{
    if (!Inside("ReadAgain", k, width))
        return;
    for (int i = k; i < k + width; ++i)
        if (states_[i] == Clean || states_[i] == Fresh)
            states_[i] = ReadPending;
}

StateCounts EcuMirror::CountStates() const
{
    // Eight states at a time: the poll cycle counts all 8192 on every tick.
    StateCounts c;
    const std::uint8_t* p = reinterpret_cast<const std::uint8_t*>(states_.data());
    // The image size is a multiple of 8, so the last load ends exactly at the array's end. Byte
    // order within w does not affect the counts.
    for (int i = 0; i < kImageSize; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, p + i, sizeof w);
        c.readPending += CountBytesEqual(w, ReadPending);
        c.writePending += CountBytesEqual(w, WritePending);
    }
    return c;
}

int EcuMirror::FirstInState(SyncState s) const
{
    // memchr works because each state is one byte, and it finds the lowest match.
    const void* hit = std::memchr(states_.data(), s, kImageSize);
    return hit ? static_cast<int>(static_cast<const std::uint8_t*>(hit)
                                  - reinterpret_cast<const std::uint8_t*>(states_.data()))
               : -1;
}

bool EcuMirror::AnyReadPending() const { return FirstInState(ReadPending) >= 0; }
