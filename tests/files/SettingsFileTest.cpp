// Reading and writing .ecu files on a real file system, including the
// failures of the operating system.
#include "files/SettingsFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace {

// Since 31 is odd, 256 neighbouring bytes hold 256 different values, so a shifted byte shows.
// Seeds 7 and 8 give images that differ in every byte: byte 1 is 38 in one and 39 in the other.
SettingsBytes Pattern(int seed)
{
    SettingsBytes image{};
    for (int k = 0; k < kImageSize; ++k) image[k] = static_cast<std::uint8_t>(k * 31 + seed);
    return image;
}

// ASSERT returns from this helper only, so the calling test runs on after a failure here.
// WriteOnly empties an existing file first, and the destructor of f closes it before the caller
// goes on.
void WriteRaw(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// An empty array stands for an empty file as well as for one that cannot be opened, so callers
// check the size first.
QByteArray ReadRaw(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class files_SettingsFile : public testing::Test {
protected:
    QString Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    // GoogleTest builds a new fixture for each test, so each one starts with an empty folder of
    // its own.
    QTemporaryDir dir;
};

TEST_F(files_SettingsFile, SavedImageLoadsBackByteForByte)
{
    const SettingsBytes image = Pattern(5);
    // An empty string means success; otherwise the returned text is the error, which the failed
    // assertion prints.
    ASSERT_EQ(SaveSettingsFile(Path("a.ecu"), image), QString());
    EXPECT_EQ(ReadRaw(Path("a.ecu")).size(), kSettingsFileSize);

    const SettingsFileLoad load = LoadSettingsFile(Path("a.ecu"));
    ASSERT_EQ(load.kind, SettingsFileLoad::Kind::CurrentFormat);
    EXPECT_EQ(load.bytesRead, kSettingsFileSize);
    EXPECT_EQ(load.Image(), image);
}

TEST_F(files_SettingsFile, SaveReplacesAnExistingFileCompletely)
{
    // Longer than a settings file, so a save that only wrote over the start would leave a tail and
    // fail the size check.
    WriteRaw(Path("a.ecu"), QByteArray(10000, 'x'));
    ASSERT_EQ(SaveSettingsFile(Path("a.ecu"), Pattern(1)), QString());
    const QByteArray bytes = ReadRaw(Path("a.ecu"));
    ASSERT_EQ(bytes.size(), kSettingsFileSize);
    // The cast is needed because char may be signed: the last byte of Pattern(1) is 226, which
    // would otherwise compare as -30.
    EXPECT_EQ(static_cast<std::uint8_t>(bytes[kImageSize - 1]), Pattern(1)[kImageSize - 1]);
}

TEST_F(files_SettingsFile, LongerFileLoadsItsFirst8192Bytes)
{
    QByteArray bytes(10000, '\0');
    // The period 251 does not divide 8192, so the position read from matters: byte 8191 is 159,
    // and an image taken from the end of the file would start with 1808 % 251 = 51 instead of 0.
    for (int k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<char>(k % 251);
    WriteRaw(Path("long.ecu"), bytes);

    const SettingsFileLoad load = LoadSettingsFile(Path("long.ecu"));
    ASSERT_EQ(load.kind, SettingsFileLoad::Kind::CurrentFormat);
    const SettingsBytes image = load.Image();
    EXPECT_EQ(image[0], 0);
    EXPECT_EQ(image[8191], 8191 % 251);
}

TEST_F(files_SettingsFile, SizeDecidesTheFormat)
{
    struct Size {
        int bytes;
        SettingsFileLoad::Kind kind;
    };
    for (const Size& s :
         {Size{2048, SettingsFileLoad::Kind::OldFormat}, Size{0, SettingsFileLoad::Kind::WrongSize},
          Size{2047, SettingsFileLoad::Kind::WrongSize},
          Size{2049, SettingsFileLoad::Kind::WrongSize},
          Size{8191, SettingsFileLoad::Kind::WrongSize}}) {
        // The same file is used for each size; WriteRaw truncates it, so nothing of the 2048 bytes
        // is left for the 0-byte case. 2047 and 2049 show that the old size must match exactly.
        WriteRaw(Path("s.ecu"), QByteArray(s.bytes, '\x11'));
        const SettingsFileLoad load = LoadSettingsFile(Path("s.ecu"));
        EXPECT_EQ(load.kind, s.kind) << s.bytes << " bytes";
        EXPECT_EQ(load.bytesRead, s.bytes);
    }
    EXPECT_EQ(InvalidFileMessage(5000), QStringLiteral("Invalid file - only read 5000 bytes"));
}

TEST_F(files_SettingsFile, ReadSettingsImageConvertsOldFilesAndRejectsOthers)
{
    WriteRaw(Path("old.ecu"), QByteArray(2048, '\0'));
    QString error;
    const auto image = ReadSettingsImage(Path("old.ecu"), &error);
    ASSERT_TRUE(image.has_value()) << error.toStdString();
    // Offset 3168 lies beyond the 2048 bytes of the old file, and those are all zero, so the 19
    // can only come from the conversion.
    EXPECT_EQ((*image)[3168], 19);

    WriteRaw(Path("odd.ecu"), QByteArray(100, '\0'));
    EXPECT_FALSE(ReadSettingsImage(Path("odd.ecu"), &error).has_value());
    EXPECT_EQ(error, QStringLiteral("Invalid file - only read 100 bytes"));
}

TEST_F(files_SettingsFile, UnreadableFilesReportTheSystemsReason)
{
    const SettingsFileLoad missing = LoadSettingsFile(Path("missing.ecu"));
    EXPECT_EQ(missing.kind, SettingsFileLoad::Kind::Failed);
    EXPECT_TRUE(missing.error.startsWith(QStringLiteral("Cannot open file \"")))
        << missing.error.toStdString();
    EXPECT_TRUE(missing.error.contains(QStringLiteral("No such file or directory")))
        << missing.error.toStdString();

    // A folder exists but cannot be read as a file, so this fails in another way than the missing
    // file; only the presence of a reason is checked, not its wording.
    const SettingsFileLoad folder = LoadSettingsFile(dir.path());
    EXPECT_EQ(folder.kind, SettingsFileLoad::Kind::Failed);
    EXPECT_FALSE(folder.error.isEmpty());
}

TEST_F(files_SettingsFile, UnwritablePlacesReportTheSystemsReason)
{
    const QString noFolder = SaveSettingsFile(Path("no/such/folder/a.ecu"), Pattern(0));
    EXPECT_TRUE(noFolder.startsWith(QStringLiteral("Cannot create file \"")))
        << noFolder.toStdString();

    // An ordinary file in the place of a folder makes the path impossible. Unlike a test with
    // removed permissions, this also fails for root.
    WriteRaw(Path("plain"), "x");
    EXPECT_FALSE(SaveSettingsFile(Path("plain/a.ecu"), Pattern(0)).isEmpty());
}

// A limit on the file size makes the write stop half way, as a full disk
// does: the good file already there must survive untouched.
TEST_F(files_SettingsFile, WriteThatStopsHalfWayKeepsTheOldFile)
{
    ASSERT_EQ(SaveSettingsFile(Path("good.ecu"), Pattern(7)), QString());

    // By default this signal ends the process when a write passes the limit; ignored, the write
    // fails with EFBIG, and the save can report it.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    // Only the soft limit is lowered, since an unprivileged process could not raise the hard one
    // again.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const QString error = SaveSettingsFile(Path("good.ecu"), Pattern(8));
    // The limit holds for the whole process, so it is lifted before the checks below, and no
    // ASSERT may return between the two setrlimit calls.
    setrlimit(RLIMIT_FSIZE, &saved);

    EXPECT_TRUE(error.startsWith(QStringLiteral("Cannot write file \""))) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("too large"))) << error.toStdString();
    const SettingsFileLoad load = LoadSettingsFile(Path("good.ecu"));
    ASSERT_EQ(load.kind, SettingsFileLoad::Kind::CurrentFormat);
    EXPECT_EQ(load.Image(), Pattern(7));
    // No partly written second file may be left beside the good one.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("good.ecu")});
}

}  // namespace
