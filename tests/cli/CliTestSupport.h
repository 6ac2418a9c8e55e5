// CliTestSupport: a fixture for ostrel-cli tests - a temporary folder of its
// own, file helpers, and two ways to run a command line: in-process through
// RunCli, and as the built ostrel-cli program.
#pragma once

#include "cli/CliCommands.h"
#include "mirror/EcuMirror.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>

using Image = std::array<std::uint8_t, kImageSize>;

// Holds what one command line left behind, its exit code and both output streams, and is filled by
// the two runners of CliTest. Run calls RunCli in the test process, while RunProgram starts the
// built program and waits for it. A test writes its input files into the fixture's folder, runs a
// command and then reads back the result and any file produced.
struct CliResult {
    // Stays -1 when the program did not start, did not finish in time or crashed, so it cannot be
    // taken for a success.
    int code = -1;
    QString out;
    QString err;
    // The last line on the error stream, without its line end.
    QString LastErrLine() const
    {
        // Skipping empty parts drops the piece after the final line end: "a\nb\n" gives "b", not
        // an empty string.
        QStringList lines = err.split(u'\n', Qt::SkipEmptyParts);
        return lines.isEmpty() ? QString() : lines.last();
    }
};

// Lets a failed assertion print the whole result through << r.
inline std::ostream& operator<<(std::ostream& os, const CliResult& r)
{
    return os << "exit " << r.code << "\nstdout:\n"
              << r.out.toStdString() << "\nstderr:\n"
              << r.err.toStdString();
}

class CliTest : public testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running without a usable folder.
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    QString Dir() const { return dir_.path(); }
    QString Path(const QString& name) const { return dir_.filePath(name); }

    // The ASSERT macros need a void function and leave only this helper, so after a failure the
    // calling test runs on.
    static void WriteBytes(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    static void WriteImage(const QString& path, const Image& image)
    {
        WriteBytes(path, QByteArray(reinterpret_cast<const char*>(image.data()), kImageSize));
    }
    // A file that cannot be opened gives the same empty array as an empty file.
    static QByteArray ReadBytes(const QString& path)
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return f.readAll();
    }
    // Returns a value, so only EXPECT can be used here. A short file leaves zeros at the end of
    // the image and a long one is cut off, so the copy stays in bounds either way.
    static Image ReadImage(const QString& path)
    {
        Image image{};
        const QByteArray bytes = ReadBytes(path);
        EXPECT_EQ(bytes.size(), kImageSize) << path.toStdString();
        std::copy_n(bytes.constData(), std::min<qsizetype>(bytes.size(), kImageSize),
                    image.begin());
        return image;
    }

    // In-process; stopSignal is asked between poll cycles; clockSeconds is
    // autotune's clock (empty: the system's).
    static CliResult Run(const QStringList& args, std::function<int()> stopSignal = {},
                         std::function<double()> clockSeconds = {})
    {
        CliResult r;
        QTextStream out(&r.out);
        QTextStream err(&r.err);
        CliIo io;
        io.out = &out;
        io.err = &err;
        io.stopSignal = std::move(stopSignal);
        io.clockSeconds = std::move(clockSeconds);
        r.code = RunCli(args, io);
        out.flush();
        err.flush();
        return r;
    }

    // The built program, as a script runs it.
    static CliResult RunProgram(const QStringList& args, int limitMs = 60000)
    {
        QProcess p;
        p.start(QStringLiteral(OSTREL_CLI_PATH), args);
        CliResult r;
        // Starting and finishing have separate time limits. The wait after kill gives the process
        // time to end before its QProcess is destroyed.
        if (!p.waitForStarted(10000) || !p.waitForFinished(limitMs)) {
            p.kill();
            p.waitForFinished(5000);
            ADD_FAILURE() << "ostrel-cli did not finish: " << args.join(u' ').toStdString();
            return r;
        }
        // The exit code means something only after a normal exit, so a crash is reported as -1.
        r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

private:
    // Each test has its own fixture object, and the folder is deleted with it, so files of the
    // same name in two tests never meet.
    QTemporaryDir dir_;
};
