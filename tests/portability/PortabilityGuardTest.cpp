// The program's sources stay buildable on Windows: outside the simulated ECU
// (sim/) and the demo launcher, no code includes a header or calls a function
// that only POSIX systems have, nor names a path rooted at "/", unless it
// sits in a part the preprocessor keeps for other systems than Windows
// (#ifdef Q_OS_LINUX, #ifndef Q_OS_WIN, the #else of #ifdef Q_OS_WIN, ...).
// Each finding names its file and line.
#include "PortabilityScan.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// Sources the guard leaves alone: the pseudo-terminal code behind the demo's
// one small interface (DemoEcu.h).
bool Exempt(const QString& relative) { return relative == QStringLiteral("src/app/DemoEcu.cpp"); }

TEST(PortabilityGuard, TheProgramsSourcesUseNothingOnlyPosixHas)
{
    const QDir root(QStringLiteral(OSTREL_SOURCE_DIR));
    std::vector<std::string> findings;
    int files = 0;
    for (const QString& folder : {QStringLiteral("src"), QStringLiteral("bench")}) {
        QDirIterator it(root.filePath(folder), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString relative = root.relativeFilePath(path);
            if (Exempt(relative))
                continue;
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
            ++files;
            for (const PortabilityFinding& f : ScanForPosixOnly(file.readAll().toStdString()))
                findings.push_back(relative.toStdString() + ":" + std::to_string(f.line) + ": "
                                   + f.what);
        }
    }
    EXPECT_GT(files, 100) << "the sources were not found under " << OSTREL_SOURCE_DIR;
    std::string all;
    for (const std::string& f : findings) all += f + "\n";
    EXPECT_TRUE(findings.empty()) << "POSIX-only code outside sim/ and the demo launcher:\n" << all;
}

// What the scan finds and what it lets pass.
TEST(PortabilityGuard, TheScanTellsPosixOnlyCodeFromGuardedAndPortableCode)
{
    const struct {
        const char* name;
        const char* source;
        std::vector<int> lines;  // the lines found
    } cases[] = {
        {"a POSIX header", "#include <QString>\n#include <unistd.h>\n", {2}},
        {"a header under sys/", "#include <sys/stat.h>\n", {1}},
        {"a POSIX call", "int f() {\n  return ::isatty(0);\n}\n", {2}},
        {"a method of the same name is no call", "port.close();\nfile.open(x);\n", {}},
        {"a rooted path", "const char* p = \"/dev/ttyS0\";\n", {1}},
        {"a path in a comment", "// see /dev/ttyS0 and <unistd.h>\n/* fsync( */\n", {}},
        {"a division in a string", "QString(\"kPa / 100\");\n", {}},
        {"Linux only", "#ifdef Q_OS_LINUX\n#include <pwd.h>\n#endif\n#include <pwd.h>\n", {4}},
        {"not Windows", "#ifndef Q_OS_WIN\n::fsync(1);\n#endif\n", {}},
        {"the other branch of Windows",
         "#ifdef Q_OS_WIN\nx();\n#else\n#include <unistd.h>\n#endif\n#include <fcntl.h>\n",
         {6}},
        {"the Windows branch", "#if defined(Q_OS_WIN)\n#include <unistd.h>\n#endif\n", {2}},
        {"the other branch of not Linux",
         "#ifndef Q_OS_LINUX\n#include <pwd.h>\n#else\n#include <pwd.h>\n#endif\n",
         {2}},
        {"nested", "#ifdef Q_OS_UNIX\n#if 1\n#include <termios.h>\n#endif\n#endif\n", {}},
        {"an elif after Windows",
         "#ifdef Q_OS_WIN\n#elif defined(Q_OS_LINUX)\n#include <pty.h>\n#endif\n",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> lines;
        for (const PortabilityFinding& f : ScanForPosixOnly(c.source)) lines.push_back(f.line);
        EXPECT_EQ(lines, c.lines);
    }
}

}  // namespace
