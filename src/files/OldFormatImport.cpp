#include "files/OldFormatImport.h"

#include "mirror/Rounding.h"

#include <algorithm>
#include <array>

namespace {

constexpr int kBreakpoints = 1715;
constexpr int kSites = 32;

// The maps (old fuel map to both fuel maps, old ignition map to both
// ignition maps), the wastegate, accelerator-pump and target air/fuel
// tables, then the scalar parameters.
constexpr std::array kByteRuns = std::to_array<OldFormatByteRun>({
    {0, 1023, 0},       {1024, 2047, 0},    {2048, 2559, 1024}, {2560, 3071, 1024},
    {3392, 3407, 2001}, {3408, 3423, 2017}, {3424, 3455, 1966}, {3456, 3475, 1611},
    {4096, 4096, 1536}, {4102, 4103, 1543}, {4104, 4104, 1584}, {4106, 4108, 1576},
    {4112, 4112, 1579}, {4114, 4117, 1580}, {4118, 4119, 1999}, {4120, 4121, 1806},
    {4122, 4129, 1587}, {4130, 4131, 1609}, {4132, 4135, 1605}, {4136, 4137, 1585},
    {4138, 4139, 1595}, {4140, 4141, 1600}, {4142, 4145, 1605}, {4146, 4146, 1841},
    {4147, 4147, 1599}, {4148, 4149, 1609}, {4150, 4151, 1806}, {4152, 4153, 1806},
    {4154, 4154, 1642}, {4156, 4156, 1643}, {4158, 4158, 1644}, {4160, 4207, 1647},
    {4256, 4263, 1695}, {4272, 4272, 1871}, {4273, 4273, 1870}, {4274, 4277, 1872},
    {4282, 4293, 1703}, {4294, 4303, 1771}, {4304, 4310, 1794}, {4314, 4315, 1802},
    {4318, 4319, 1806}, {4320, 4327, 1810}, {4328, 4328, 1953}, {4330, 4331, 1954},
    {4332, 4333, 2043}, {4334, 4334, 1947}, {4335, 4335, 1950}, {4336, 4337, 1948},
    {4338, 4343, 1787}, {4344, 4344, 1957}, {4345, 4347, 1844}, {4348, 4351, 1850},
    {4352, 4352, 1849}, {4353, 4353, 1854}, {4354, 4354, 1963}, {4355, 4355, 2039},
    {4356, 4356, 1965}, {4357, 4359, 1855}, {4360, 4364, 1958}, {4365, 4365, 1998},
    {4366, 4366, 1820}, {4368, 4370, 1821}, {4372, 4381, 1826}, {4382, 4382, 1837},
    {4383, 4383, 1840}, {4384, 4385, 1838}, {4386, 4387, 1951}, {4388, 4390, 2033},
    {4392, 4393, 1821}, {4394, 4394, 2038}, {4418, 4418, 2036}, {4419, 4419, 1820},
    {5120, 5124, 1538}, {5125, 5126, 1545}, {5127, 5127, 1941}, {5128, 5128, 1547},
    {5129, 5129, 1942}, {5130, 5130, 1548}, {5131, 5131, 1943}, {5132, 5133, 1858},
    {5134, 5134, 1549}, {5135, 5135, 1944}, {5136, 5136, 1551}, {5137, 5139, 1938},
    {5140, 5201, 1876}, {5202, 5202, 2037}, {5206, 5206, 1825}, {5207, 5207, 1824},
    {5208, 5213, 1860}, {5214, 5214, 1639}, {5216, 5217, 1640}, {5218, 5220, 2040},
});

constexpr std::array kResampled = std::to_array<OldFormatResampledTable>({
    {3072, false, 1552},
    {3104, true, 1560},
    {3476, true, 1723},
    {3540, true, 1755},
    {3604, true, 1739},
});

// The fixed table at 3168 (32 bytes), the two-point tables at 3264 (32
// bytes) and 3328 (32 words), and the computed scalar parameters.
constexpr std::array kComputed = std::to_array<OldFormatImageRange>({
    {3168, 3199},
    {3264, 3295},
    {3328, 3391},
    {4097, 4097},
    {4100, 4101},
    {4278, 4279},
    {4311, 4313},
    {4316, 4317},
});

class OldFile {
public:
    explicit OldFile(std::span<const std::uint8_t, kOldSettingsFileSize> old) : old_(old) { }
    int U8(int o) const { return old_[o]; }
    int S8(int o) const { return static_cast<std::int8_t>(old_[o]); }
    int W(int o) const { return old_[o] | (old_[o + 1] << 8); }

private:
    std::span<const std::uint8_t, kOldSettingsFileSize> old_;
};

void PutWord(SettingsBytes& image, int k, int v)
{
    image[k] = static_cast<std::uint8_t>(v & 0xFF);
    image[k + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
}

// The cold-to-warm tables of the old format: a value at temperature A and
// below, another at B and above, a straight line between.
void ImportTwoPointTables(const OldFile& old, SettingsBytes& image)
{
    const int a = old.S8(1848);
    const int b = old.S8(1785);
    const int c = old.U8(1956);
    const int d = old.S8(1847);
    const int warmWord = old.W(1781);
    const int coldWord = old.W(1783);
    for (int i = 0; i < kSites; ++i) {
        const int t = TemperatureSite(i);
        int byteValue;
        int wordValue;
        if (t <= a) {
            byteValue = c + d;
            wordValue = coldWord;
        } else if (t >= b) {
            byteValue = c;
            wordValue = warmWord;
        } else {
            // Here a < t < b, so 0 < x < 1 with x = (b - t) / (b - a): the
            // share of the cold value. b - t is kept whole: wrapped to 8 bits
            // it would turn negative on lines longer than 127 degC and put
            // the coldest sites beyond the warm value.
            const long long s = b - t;
            const long long span = b - a;
            byteValue = RoundHalfEven(d * s + c * span, span);
            wordValue = RoundHalfEven((coldWord - warmWord) * s + warmWord * span, span);
        }
        image[3264 + i] = static_cast<std::uint8_t>(byteValue & 0xFF);
        PutWord(image, 3328 + 2 * i, wordValue & 0xFFFF);
    }
}

void ImportComputedParameters(const OldFile& old, SettingsBytes& image)
{
    image[4097] = static_cast<std::uint8_t>(old.U8(1537) & 0x7F);
    const bool bothZero = image[4096] == 0 && image[4097] == 0;
    image[4100] = bothZero ? 7 : 0;
    image[4101] = bothZero ? 7 : 0;
    image[4278] = 7;
    image[4279] = (old.U8(1537) & 0x80) ? 1 : 0;
    image[4311] = static_cast<std::uint8_t>((old.U8(1801) & 3) * 21);
    PutWord(image, 4312, std::max(0, old.W(1802) - old.W(1804)));
    PutWord(image, 4316, std::max(0, old.W(1806) - old.W(1808)));
}

}  // namespace

std::span<const OldFormatByteRun> OldFormatByteRuns() { return kByteRuns; }

std::span<const OldFormatResampledTable> OldFormatResampledTables() { return kResampled; }

std::span<const OldFormatImageRange> OldFormatComputedRanges() { return kComputed; }

int ResampleEightPoint(std::span<const int, 8> b, std::span<const int, 8> v, int t)
{
    if (t <= b[0])
        return v[0];
    if (t >= b[7])
        return v[7];
    // b[0] < t < b[7] guarantees at least one rising segment that holds t.
    int segment = 0;
    for (int j = 0; j < 7; ++j)
        if (b[j] <= t && t <= b[j + 1] && b[j] < b[j + 1])
            segment = j;
    // (1 - x) v[j] + x v[j+1] with x = (t - b[j]) / (b[j+1] - b[j]).
    const long long lo = b[segment];
    const long long hi = b[segment + 1];
    return RoundHalfEven((hi - t) * v[segment] + (t - lo) * v[segment + 1], hi - lo);
}

SettingsBytes ImportOldFormat(std::span<const std::uint8_t, kOldSettingsFileSize> oldBytes)
{
    const OldFile old(oldBytes);
    SettingsBytes image{};

    for (const OldFormatByteRun& run : kByteRuns)
        std::copy_n(oldBytes.begin() + run.source, run.last - run.target + 1,
                    image.begin() + run.target);

    std::array<int, 8> breakpoints{};
    for (int j = 0; j < 8; ++j) breakpoints[j] = old.S8(kBreakpoints + j);
    for (const OldFormatResampledTable& table : kResampled) {
        std::array<int, 8> values{};
        for (int j = 0; j < 8; ++j)
            values[j] = table.wide ? old.W(table.source + 2 * j) : old.U8(table.source + j);
        for (int i = 0; i < kSites; ++i) {
            const int v = ResampleEightPoint(breakpoints, values, TemperatureSite(i));
            if (table.wide)
                PutWord(image, table.target + 2 * i, v);
            else
                image[table.target + i] = static_cast<std::uint8_t>(v);
        }
    }

    // A fixed table the old format did not have: (57 - 5i) / 3 truncated,
    // from 19 at -30 degC down to -32 at 125 degC.
    for (int i = 0; i < kSites; ++i)
        image[3168 + i] = static_cast<std::uint8_t>(static_cast<std::int8_t>((57 - 5 * i) / 3));

    ImportTwoPointTables(old, image);
    ImportComputedParameters(old, image);
    return image;
}
