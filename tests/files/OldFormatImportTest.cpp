// The conversion of 2048-byte settings files, row by row over one old file.
#include "files/OldFormatImport.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <set>
#include <string>

namespace {

// Builds 2048-byte settings files in memory, converts them with ImportOldFormat and checks single
// bytes and words of the resulting image. The parameterized test starts each row from BaseFile,
// applies the row's change and reads one offset, which pins down rounding, clamping and wrapping.
// The table tests instead fill the whole old file with a pattern that reveals which offset a value
// came from. The last test takes the rule lists of the converter itself and checks that no two
// rules claim the same image byte and that unclaimed bytes stay 0.
struct OldFile {
    OldSettingsBytes bytes{};
    // The mask stores negative temperatures in two's complement, so -20 becomes 0xEC.
    void Set(int o, int v) { bytes[o] = static_cast<std::uint8_t>(v & 0xFF); }
    // Low byte first. Set masks again, so v >> 8 needs no mask of its own: 0xBEEF becomes 0xEF,
    // then 0xBE.
    void SetWord(int o, int v)
    {
        Set(o, v);
        Set(o + 1, v >> 8);
    }
};

// A file in which every byte differs from its neighbours, with breakpoints
// -20 0 20 40 40 60 80 100 (a zero-width segment at 40 degC) and the two-point
// tables going from cold at 0 degC to warm at 60 degC.
OldFile BaseFile()
{
    OldFile f;
    // The filler goes in first and the named fields below overwrite their part of it. In the other
    // order it would wipe them out.
    for (int o = 0; o < kOldSettingsFileSize; ++o) f.Set(o, o * 7 + 3);
    const int breakpoints[8] = {-20, 0, 20, 40, 40, 60, 80, 100};
    for (int j = 0; j < 8; ++j) f.Set(1715 + j, breakpoints[j]);
    // The jump from 40 to 200 sits on the doubled breakpoint at 40 degC, so it shows which of the
    // two values is used. At 40 degC the later one, 200, is expected, and at 45 degC a quarter of
    // the way from 200 to 60, which is 165.
    const int bytes[8] = {10, 20, 30, 40, 200, 60, 70, 80};
    for (int j = 0; j < 8; ++j) {
        f.Set(1552 + j, bytes[j]);
        // The word table shares the breakpoints of the byte table: 10 degC lies halfway between
        // 2000 and 3000 and gives 2500.
        f.SetWord(1560 + 2 * j, 1000 * (j + 1));
    }
    f.Set(1848, 0);         // A: cold end
    f.Set(1785, 60);        // B: warm end
    f.Set(1956, 100);       // c: warm byte value
    // A signed offset on the warm value, not a value of its own: the cold end is 100 - 20 = 80. At
    // 5 degC, a twelfth of the way to 60, the line gives 81.67, stored as 82.
    f.Set(1847, -20);       // d: cold offset
    // Unlike the byte table, both word ends are stored as full values. The line falls from 3000 to
    // 1000, so 5 degC gives 2833.3, stored as 2833.
    f.SetWord(1781, 1000);  // warm word
    f.SetWord(1783, 3000);  // cold word
    return f;
}

// Site index on the new temperature axis, which runs from -30 degC (site 0) to 125 degC (site 31)
// in steps of 5. Other temperatures would be cut to a site by the integer division, so the rows
// use multiples of 5. For a word table the index has to be doubled.
int Site(int tempC) { return (tempC + 30) / 5; }

// One row: a change to the base file, the image offset to read and the value expected there. An
// empty change means the base file as it is. With wide set, two bytes are read as one unsigned
// word; otherwise one unsigned byte, so -1 is expected as 0xFF.
struct Case {
    const char* name;
    std::function<void(OldFile&)> change;
    int offset;
    bool wide;
    int expected;
};

// GoogleTest finds this by argument lookup and then shows the row's name instead of the raw bytes
// of the struct. It has to stay in the namespace of Case.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Rows that only read the base file leave the change empty. Halves go to the even neighbour: at
// -15 degC the table gives 12.5 and stores 12, at -5 degC 17.5 and stores 18. Rounding halves up
// would fail the first, cutting off the fraction the second.
const Case kCases[] = {
    {"fixed table first site is 19", {}, 3168, false, 19},
    {"fixed table site 11 is 0", {}, 3168 + 11, false, 0},
    {"fixed table site 12 is -1", {}, 3168 + 12, false, 0xFF},
    {"fixed table last site is -32", {}, 3199, false, 0xE0},

    {"resample below the first breakpoint", {}, 3072 + Site(-30), false, 10},
    {"resample at the first breakpoint", {}, 3072 + Site(-20), false, 10},
    {"resample 12.5 rounds half to even", {}, 3072 + Site(-15), false, 12},
    {"resample 17.5 rounds half to even", {}, 3072 + Site(-5), false, 18},
    {"resample at equal breakpoints skips the zero-width segment", {}, 3072 + Site(40), false, 200},
    {"resample just past equal breakpoints", {}, 3072 + Site(45), false, 165},
    {"resample at the last breakpoint", {}, 3072 + Site(100), false, 80},
    {"resample above the last breakpoint", {}, 3072 + Site(125), false, 80},
    {"resample a word table", {}, 3104 + 2 * Site(10), true, 2500},
    {"resample a word table at equal breakpoints", {}, 3104 + 2 * Site(40), true, 5000},
    {"all breakpoints equal: below takes the first value",
     [](OldFile& f) {
         // With all breakpoints at 50 there is no segment to interpolate in. A site at 50 still
         // counts as at or below the first breakpoint and takes the first value.
         for (int j = 0; j < 8; ++j) f.Set(1715 + j, 50);
     },
     3072 + Site(50), false, 10},
    {"all breakpoints equal: above takes the last value",
     [](OldFile& f) {
         // The same file one site higher: 55 degC is above the last breakpoint, so the last value
         // is taken. Neither row may divide by the zero width.
         for (int j = 0; j < 8; ++j) f.Set(1715 + j, 50);
     },
     3072 + Site(55), false, 80},
    // Exact halves that floating point misses by one bit: 1275 / 6 = 212.5
    // between -40 and -28 degC, and the same over a word table.
    {"resample an exact half in a twelve-degree segment rounds to even",
     [](OldFile& f) {
         const int b[8] = {-40, -28, 0, 20, 40, 60, 80, 100};
         for (int j = 0; j < 8; ++j) f.Set(1715 + j, b[j]);
         // -30 degC is ten of the twelve degrees into the segment: 5 + 249 * 10 / 12 = 212.5,
         // which goes to the even 212.
         f.Set(1552, 5);
         f.Set(1553, 254);
     },
     3072 + Site(-30), false, 212},
    {"resample a word table exact half rounds to even",
     [](OldFile& f) {
         // -15 degC is 25 of 28 degrees into the segment: 1026 + 1974 * 25 / 28 = 2788.5, which
         // goes to the even 2788.
         f.Set(1715, -40);
         f.Set(1716, -12);
         f.SetWord(1560, 1026);
         f.SetWord(1562, 3000);
     },
     3104 + 2 * Site(-15), true, 2788},
    {"resample the calibration table at 1723",
     [](OldFile& f) {
         // The values become 0, 100 and so on up to 700 while the breakpoints stay those of the
         // base file, so 30 degC falls halfway between 200 and 300.
         for (int j = 0; j < 8; ++j) f.SetWord(1723 + 2 * j, 100 * j);
     },
     3476 + 2 * Site(30), true, 250},

    {"two-point byte below the cold end", {}, 3264 + Site(-30), false, 80},
    {"two-point byte at the cold end", {}, 3264 + Site(0), false, 80},
    {"two-point byte between the ends", {}, 3264 + Site(30), false, 90},
    {"two-point byte rounded", {}, 3264 + Site(5), false, 82},
    {"two-point byte at the warm end", {}, 3264 + Site(60), false, 100},
    {"two-point byte above the warm end", {}, 3264 + Site(125), false, 100},
    {"two-point word at the cold end", {}, 3328 + 2 * Site(0), true, 3000},
    {"two-point word between the ends", {}, 3328 + 2 * Site(5), true, 2833},
    {"two-point word at the warm end", {}, 3328 + 2 * Site(60), true, 1000},
    {"two-point cold byte wraps modulo 256",
     [](OldFile& f) {
         // The cold end is 250 + 10 = 260, one more than a byte can hold by 5, and is stored as
         // 260 - 256 = 4 instead of being held at 255.
         f.Set(1956, 250);
         f.Set(1847, 10);
     },
     3264 + Site(-10), false, 4},
    {"two-point byte exact half rounds to even",
     [](OldFile& f) {
         // The cold end is 100 - 100 = 0 at -59 degC, the warm end 100 at 21 degC. At -25 degC
         // that is 34 of 80 degrees, 42.5, which goes to the even 42.
         f.Set(1848, -59);
         f.Set(1785, 21);
         f.Set(1956, 100);
         f.Set(1847, -100);
     },
     3264 + Site(-25), false, 42},
    {"two-point word exact half rounds to even",
     [](OldFile& f) {
         // From 28 at -40 degC to 1000 at 32 degC. At -5 degC that is 28 + 972 * 35 / 72 = 500.5,
         // which goes to the even 500.
         f.Set(1848, -40);
         f.Set(1785, 32);
         f.SetWord(1783, 28);
         f.SetWord(1781, 1000);
     },
     3328 + 2 * Site(-5), true, 500},
    {"two-point byte below zero rounds half to even, then modulo 256",
     [](OldFile& f) {
         // The line runs from -7 to 0, so the middle is -3.5, rounded to -4 and stored as 252. The
         // order matters: wrapping the cold end to 249 first would put the middle near 124.
         f.Set(1956, 0);
         f.Set(1847, -7);
     },
     3264 + Site(30), false, 252},
    {"two-point line longer than 127 degC stays between its ends",
     [](OldFile& f) {
         // The ends are 150 degrees apart, more than a signed byte holds, so the span needs a
         // wider type. At -25 degC the line from 150 down to 100 has fallen by 50 * 5 / 150,
         // giving 148.33 and so 148.
         f.Set(1848, -30);
         f.Set(1785, 120);
         f.Set(1847, 50);
     },
     3264 + Site(-25), false, 148},

    {"4097 keeps the low seven bits", [](OldFile& f) { f.Set(1537, 0x85); }, 4097, false, 5},
    {"4279 is bit 7 of old 1537", [](OldFile& f) { f.Set(1537, 0x85); }, 4279, false, 1},
    {"4279 clear without bit 7", [](OldFile& f) { f.Set(1537, 0x05); }, 4279, false, 0},
    {"4278 is always 7", {}, 4278, false, 7},
    {"4100 is 7 when 4096 and 4097 are 0",
     [](OldFile& f) {
         // Bit 7 of old 1537 is set on purpose. It goes to 4279 and not to 4097, so 4097 still
         // counts as 0 and the rule for 4100 applies.
         f.Set(1536, 0);
         f.Set(1537, 0x80);
     },
     4100, false, 7},
    {"4101 is 7 when 4096 and 4097 are 0",
     [](OldFile& f) {
         f.Set(1536, 0);
         f.Set(1537, 0x80);
     },
     4101, false, 7},
    // clang-format off
    {"4100 is 0 otherwise", [](OldFile& f) { f.Set(1536, 1); f.Set(1537, 0); }, 4100, false, 0},
    {"4311 from the low two bits of 1801", [](OldFile& f) { f.Set(1801, 0xFE); }, 4311, false, 42},
    {"4312 difference", [](OldFile& f) { f.SetWord(1802, 900); f.SetWord(1804, 300); }, 4312, true, 600},
    {"4312 never negative", [](OldFile& f) { f.SetWord(1802, 300); f.SetWord(1804, 900); }, 4312, true, 0},
    {"4316 difference", [](OldFile& f) { f.SetWord(1806, 5000); f.SetWord(1808, 1); }, 4316, true, 4999},
    // clang-format on

    // clang-format off
    {"fuel map cell copied to fuel 1", [](OldFile& f) { f.SetWord(100, 0xBEEF); }, 100, true, 0xBEEF},
    {"fuel map cell copied to fuel 2", [](OldFile& f) { f.SetWord(100, 0xBEEF); }, 1124, true, 0xBEEF},
    {"ignition map cell copied to ignition 1", [](OldFile& f) { f.Set(1024 + 511, 42); }, 2559, false, 42},
    {"ignition map cell copied to ignition 2", [](OldFile& f) { f.Set(1024 + 511, 42); }, 3071, false, 42},
    {"target air/fuel table", [](OldFile& f) { f.Set(1630, 147); }, 3475, false, 147},
    {"run 4160-4207 first byte", [](OldFile& f) { f.Set(1647, 11); }, 4160, false, 11},
    {"run 4160-4207 last byte", [](OldFile& f) { f.Set(1694, 12); }, 4207, false, 12},
    {"run 5140-5201 last byte", [](OldFile& f) { f.Set(1937, 13); }, 5201, false, 13},
    {"crossed pair 4273 from 1870", [](OldFile& f) { f.Set(1870, 14); }, 4273, false, 14},
    {"firing interval 5132 from 1858", [](OldFile& f) { f.Set(1858, 180); }, 5132, false, 180},
    {"one source feeds 4150 and 4152", [](OldFile& f) { f.Set(1806, 15); }, 4152, false, 15},
    {"last run 5218-5220", [](OldFile& f) { f.Set(2042, 16); }, 5220, false, 16},
    {"gap 4105 stays 0", {}, 4105, false, 0},
    {"gap 5203 stays 0", {}, 5203, false, 0},
    {"past the last parameter stays 0", {}, 5221, false, 0},
    // clang-format on
};

// Adds nothing to the base; the type only ties the test body to the rows of kCases.
class files_OldFormatImport : public testing::TestWithParam<Case> { };

TEST_P(files_OldFormatImport, Row)
{
    const Case& c = GetParam();
    // A fresh base file for each row, so the change of one row cannot leak into the next.
    OldFile f = BaseFile();
    // Calling an empty std::function throws, so rows without a change must skip the call.
    if (c.change)
        c.change(f);
    const SettingsBytes image = ImportOldFormat(f.bytes);
    const int got = c.wide ? image[c.offset] | (image[c.offset + 1] << 8) : image[c.offset];
    EXPECT_EQ(got, c.expected) << c.name << " at " << c.offset;
}

INSTANTIATE_TEST_SUITE_P(files_OldFormatImportRows, files_OldFormatImport,
                         testing::ValuesIn(kCases), [](const testing::TestParamInfo<Case>& info) {
                             // Test names may hold only letters, digits and underscores, so
                             // "resample 12.5 rounds" becomes "resample_12_5_rounds". Two rows
                             // whose names differ only in punctuation would collide, and
                             // GoogleTest refuses duplicate names.
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

// Where each copied image byte comes from, as the old format lays it out:
// the maps first, then the block and byte copies.
struct SourceRun {
    // First image byte of the run.
    int target;
    // Last image byte, included in the run; a single byte has target and last equal.
    int last;
    // Old offset of the first byte. The rest follow in step, so image byte k comes from source +
    // (k - target).
    int source;
};

// clang-format off
constexpr SourceRun kSourceRuns[] = {
    {0, 1023, 0}, {1024, 2047, 0}, {2048, 2559, 1024}, {2560, 3071, 1024}, {3392, 3407, 2001},
    {3408, 3423, 2017}, {3424, 3455, 1966}, {3456, 3475, 1611}, {4096, 4096, 1536},
    {4102, 4103, 1543}, {4104, 4104, 1584}, {4106, 4108, 1576}, {4112, 4112, 1579},
    {4114, 4117, 1580}, {4118, 4119, 1999}, {4120, 4121, 1806}, {4122, 4129, 1587},
    {4130, 4131, 1609}, {4132, 4135, 1605}, {4136, 4137, 1585}, {4138, 4139, 1595},
    {4140, 4141, 1600}, {4142, 4145, 1605}, {4146, 4146, 1841}, {4147, 4147, 1599},
    {4148, 4149, 1609}, {4150, 4151, 1806}, {4152, 4153, 1806}, {4154, 4154, 1642},
    {4156, 4156, 1643}, {4158, 4158, 1644}, {4160, 4207, 1647}, {4256, 4263, 1695},
    {4272, 4272, 1871}, {4273, 4273, 1870}, {4274, 4277, 1872}, {4282, 4293, 1703},
    {4294, 4303, 1771}, {4304, 4310, 1794}, {4314, 4315, 1802}, {4318, 4319, 1806},
    {4320, 4327, 1810}, {4328, 4328, 1953}, {4330, 4331, 1954}, {4332, 4333, 2043},
    {4334, 4334, 1947}, {4335, 4335, 1950}, {4336, 4337, 1948}, {4338, 4343, 1787},
    {4344, 4344, 1957}, {4345, 4347, 1844}, {4348, 4351, 1850}, {4352, 4352, 1849},
    {4353, 4353, 1854}, {4354, 4354, 1963}, {4355, 4355, 2039}, {4356, 4356, 1965},
    {4357, 4359, 1855}, {4360, 4364, 1958}, {4365, 4365, 1998}, {4366, 4366, 1820},
    {4368, 4370, 1821}, {4372, 4381, 1826}, {4382, 4382, 1837}, {4383, 4383, 1840},
    {4384, 4385, 1838}, {4386, 4387, 1951}, {4388, 4390, 2033}, {4392, 4393, 1821},
    {4394, 4394, 2038}, {4418, 4418, 2036}, {4419, 4419, 1820}, {5120, 5124, 1538},
    {5125, 5126, 1545}, {5127, 5127, 1941}, {5128, 5128, 1547}, {5129, 5129, 1942},
    {5130, 5130, 1548}, {5131, 5131, 1943}, {5132, 5133, 1858}, {5134, 5134, 1549},
    {5135, 5135, 1944}, {5136, 5136, 1551}, {5137, 5139, 1938}, {5140, 5201, 1876},
    {5202, 5202, 2037}, {5206, 5206, 1825}, {5207, 5207, 1824}, {5208, 5213, 1860},
    {5214, 5214, 1639}, {5216, 5217, 1640}, {5218, 5220, 2040},
};
// clang-format on

// Two imports, of old files whose bytes hold the low and the high byte of
// their own offset, name the source offset of every copied image byte.
TEST(files_OldFormatImportTables, EveryCopiedByteComesFromItsSourceOffset)
{
    OldSettingsBytes low;
    OldSettingsBytes high;
    // Offsets reach 2047 and do not fit in one byte, hence two files. Old byte 1870 holds 78 in
    // the low file and 7 in the high one, and 7 * 256 + 78 gives 1870 back.
    for (int o = 0; o < kOldSettingsFileSize; ++o) {
        low[o] = static_cast<std::uint8_t>(o & 0xFF);
        high[o] = static_cast<std::uint8_t>(o >> 8);
    }
    const SettingsBytes fromLow = ImportOldFormat(low);
    const SettingsBytes fromHigh = ImportOldFormat(high);
    // This works only for bytes that are copied unchanged. Computed and resampled bytes do not
    // carry an offset through and are left out of the runs.
    for (const SourceRun& run : kSourceRuns)
        for (int k = run.target; k <= run.last; ++k)
            ASSERT_EQ(fromLow[k] | (fromHigh[k] << 8), run.source + (k - run.target))
                << "image byte " << k << " of the run at " << run.target;
}

// Old byte o = o mod 251: every byte differs from the 250 around it, so a
// table that reads its values, breakpoints or ends at the wrong offset
// shows. The breakpoints (old 1715..1722 = -47..-40 degC) lie below every
// site, so each resampled table holds its last value throughout; the
// two-point tables are cold up to A = 91 degC and warm from there on.
TEST(files_OldFormatImportTables, TablesReadTheirSourceOffsets)
{
    OldSettingsBytes old;
    // The cold end at 91 degC lies above the warm end, old 1785, which reads 28 degC. There is no
    // line between them, and being at or below the cold end decides first, so 90 degC is still
    // cold.
    for (int o = 0; o < kOldSettingsFileSize; ++o) old[o] = static_cast<std::uint8_t>(o % 251);
    const SettingsBytes image = ImportOldFormat(old);
    auto word = [&](int k) { return image[k] | (image[k + 1] << 8); };
    // Each value follows from the last source offset of its table. The byte table from 1552 ends
    // at 1559, and 1559 mod 251 is 53; the word table from 1560 ends with bytes 68 and 69, and 68
    // + 69 * 256 is 17732.
    struct Expected {
        const char* what;
        int offset;
        bool wide;
        int value;
    };
    // clang-format off
    const Expected expected[] = {
        {"byte table from 1552, first site", 3072, false, 53},
        {"byte table from 1552, last site", 3072 + 31, false, 53},
        {"word table from 1560, first site", 3104, true, 17732},
        {"word table from 1560, last site", 3104 + 62, true, 17732},
        {"word table from 1723, first site", 3476, true, 59623},
        {"word table from 1723, last site", 3476 + 62, true, 59623},
        {"word table from 1755, first site", 3540, true, 3340},
        {"word table from 1755, last site", 3540 + 62, true, 3340},
        {"word table from 1739, first site", 3604, true, 63735},
        {"word table from 1739, last site", 3604 + 62, true, 63735},
        {"two-point byte, cold: c + d", 3264, false, 33},
        {"two-point byte, cold at 90 degC", 3264 + 24, false, 33},
        {"two-point byte, warm at 95 degC: c", 3264 + 25, false, 199},
        {"two-point word, cold: W(1783)", 3328, true, 6938},
        {"two-point word, cold at 90 degC", 3328 + 48, true, 6938},
        {"two-point word, warm at 95 degC: W(1781)", 3328 + 50, true, 6424},
        {"4097 from 1537", 4097, false, 31},
    };
    // clang-format on
    for (const Expected& e : expected)
        EXPECT_EQ(e.wide ? word(e.offset) : image[e.offset], e.value)
            << e.what << " at " << e.offset;
}

// Every image byte belongs to at most one rule, and only those bytes can be
// anything but 0.
TEST(files_OldFormatImportTables, RulesTouchDisjointBytesInsideTheImage)
{
    // Collects every image byte that some rule writes; the last loop treats all others as unnamed.
    std::set<int> named;
    // Claims a range with both ends included. A failed ASSERT leaves only the lambda, so the
    // claims that follow are still made.
    auto claim = [&](int first, int last, const char* what) {
        for (int k = first; k <= last; ++k) {
            // insert reports false in second when the byte is already in the set, which is how an
            // overlap between two rules shows.
            ASSERT_TRUE(named.insert(k).second) << what << " reuses image byte " << k;
            ASSERT_TRUE(k >= 0 && k < kImageSize) << what;
        }
    };
    for (const OldFormatByteRun& r : OldFormatByteRuns()) {
        ASSERT_LE(r.target, r.last);
        // The source range has to end inside the old file as well: a run of two bytes from 2043
        // ends at 2044, and the last valid offset is 2047.
        ASSERT_LE(r.source + (r.last - r.target), kOldSettingsFileSize - 1)
            << "run at " << r.target;
        claim(r.target, r.last, "byte run");
    }
    // A table has 32 sites, so it covers 64 bytes as words and 32 as bytes; the last one is
    // therefore 63 or 31 further on.
    for (const OldFormatResampledTable& t : OldFormatResampledTables())
        claim(t.target, t.target + (t.wide ? 63 : 31), "resampled table");
    for (const OldFormatImageRange& r : OldFormatComputedRanges())
        claim(r.first, r.last, "computed rule");

    OldSettingsBytes old;
    // A value other than 0 everywhere makes a stray copy visible, since it would leave 0xA5 in an
    // unnamed byte.
    old.fill(0xA5);
    const SettingsBytes image = ImportOldFormat(old);
    for (int k = 0; k < kImageSize; ++k) {
        // Named bytes are not checked, because 0 can be right for them: the word at 4312 is a
        // difference of two old words, which are equal here.
        if (!named.count(k)) {
            EXPECT_EQ(image[k], 0) << "unnamed byte " << k;
        }
    }
}

}  // namespace
