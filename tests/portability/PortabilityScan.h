// PortabilityScan: finds, in one C++ source, what only POSIX systems have
// (their headers, their functions, paths rooted at "/") outside the parts the
// preprocessor keeps for systems other than Windows. A light reading of the
// text, not a compiler: comments are skipped, string literals looked into for
// paths only, and a call counts where a listed name is followed by "(" and is
// not a member (x.f(), p->f(), Type::f()). Header-only, for the guard test.
#pragma once

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <string_view>
#include <vector>

// Reads a source text line by line and collects what only POSIX offers, numbered from 1 and in
// line order. Each line first loses its comments and has its literals emptied and set aside.
// Conditional directives then update a stack of open branches, and a line under a branch kept from
// Windows yields nothing. What remains is tested either as an include or for listed calls and
// rooted paths. The branch stack and the block comment flag carry over from line to line, so a
// text has to be scanned whole and from its top.
struct PortabilityFinding {
    int line = 0;
    std::string what;
};

namespace portability {

// Compared with the whole name between the angle brackets, so an entry matches neither a longer
// name nor one in a folder.
inline constexpr std::array<std::string_view, 24> kPosixHeaders = {
    "unistd.h",    "termios.h", "pty.h",     "util.h",   "libutil.h", "fcntl.h",
    "dirent.h",    "poll.h",    "pwd.h",     "grp.h",    "dlfcn.h",   "pthread.h",
    "semaphore.h", "netdb.h",   "syslog.h",  "glob.h",   "fnmatch.h", "spawn.h",
    "utmp.h",      "wordexp.h", "strings.h", "libgen.h", "sched.h",   "ftw.h"};
// Compared as prefixes, which is why each entry ends in "/". The array size must equal the number
// of entries: a size too large leaves an empty entry at the end, and an empty prefix matches every
// header.
inline constexpr std::array<std::string_view, 4> kPosixHeaderFolders = {"sys/", "netinet/", "arpa/",
                                                                        "linux/"};
// Functions only POSIX has, whatever precedes them.
inline constexpr std::array<std::string_view, 36> kPosixCalls = {
    "openpty",     "forkpty",   "fork",         "execv",    "execvp",    "execl",
    "execlp",      "tcsetattr", "tcgetattr",    "tcflush",  "cfmakeraw", "cfsetispeed",
    "cfsetospeed", "ioctl",     "getuid",       "geteuid",  "getgid",    "getegid",
    "getpwuid",    "getpwnam",  "getgrgid",     "getgrnam", "getgroups", "fsync",
    "fdatasync",   "usleep",    "isatty",       "setsid",   "mkfifo",    "readlink",
    "opendir",     "readdir",   "posix_openpt", "grantpt",  "unlockpt",  "waitpid"};
// POSIX functions whose names are common words: only called as ::name(.
inline constexpr std::array<std::string_view, 14> kGlobalPosixCalls = {
    "open", "close", "read",   "write", "access", "pipe", "kill",
    "dup",  "dup2",  "unlink", "sleep", "chmod",  "stat", "ptsname"};
// The roots of POSIX file systems, as the start of a path in a literal.
inline constexpr std::array<std::string_view, 16> kRoots = {
    "dev", "tmp", "usr", "etc", "home", "proc",  "sys",  "var",
    "opt", "run", "bin", "lib", "mnt",  "media", "root", "srv"};

// What an #if condition says about Windows.
enum class Branch { Other, WindowsOnly, NotWindows, NotPosix };

inline bool Contains(std::string_view text, std::string_view word)
{
    // A plain substring test, so conditions can be passed with their parentheses and operators, as
    // in "(Q_OS_WIN)".
    return text.find(word) != std::string_view::npos;
}

inline bool NamesWindows(std::string_view c)
{
    return Contains(c, "Q_OS_WIN") || Contains(c, "_WIN32") || Contains(c, "WIN32")
           || Contains(c, "_MSC_VER");
}

inline bool NamesPosix(std::string_view c)
{
    for (std::string_view m : {"Q_OS_LINUX", "Q_OS_UNIX", "Q_OS_MACOS", "Q_OS_DARWIN", "__linux__",
                               "__unix__", "__APPLE__", "_POSIX_VERSION"})
        if (Contains(c, m))
            return true;
    return false;
}

// directive: "ifdef", "ifndef" or "if"; condition: the rest of the line.
inline Branch Classify(std::string_view directive, std::string_view condition)
{
    // An #ifdef, #if or #elif condition is only seen as negated by the text "!defined" or "!
    // defined" somewhere in it.
    const bool negated = directive == "ifndef" || Contains(condition, "!defined")
                         || Contains(condition, "! defined");
    // Windows names are tested first, so a condition naming both systems is classed by its Windows
    // name.
    if (NamesWindows(condition))
        return negated ? Branch::NotWindows : Branch::WindowsOnly;
    // "#ifdef Q_OS_LINUX" gives NotWindows, whose lines are skipped; "#ifndef Q_OS_LINUX" gives
    // NotPosix, whose lines are still scanned because Windows compiles them.
    if (NamesPosix(condition))
        return negated ? Branch::NotPosix : Branch::NotWindows;
    return Branch::Other;
}

inline bool IdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// A listed call in code (literals and comments already blanked); the names
// that were found.
inline std::vector<std::string> CallsIn(const std::string& code)
{
    std::vector<std::string> found;
    for (std::size_t i = 0; i < code.size();) {
        // Only the first character of a word starts a name, so "myfork(" is read as one word and
        // does not match "fork".
        if (!IdentChar(code[i]) || (i > 0 && IdentChar(code[i - 1]))) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < code.size() && IdentChar(code[end])) ++end;
        const std::string name = code.substr(i, end - i);
        std::size_t next = end;
        while (next < code.size() && code[next] == ' ') ++next;
        // Spaces between the name and "(" are allowed, but both must be on the same line.
        const bool call = next < code.size() && code[next] == '(';
        // What precedes the name: a member access, a qualified name, or a
        // global qualifier.
        std::size_t before = i;
        while (before > 0 && code[before - 1] == ' ') --before;
        const bool member = before > 0 && (code[before - 1] == '.' || code[before - 1] == '>');
        bool global = false;
        bool qualified = false;
        // In "Type::open(" an identifier stands before the "::", so the name is qualified and
        // passes; in "return ::open(" a space does, so it is global.
        if (before >= 2 && code[before - 1] == ':' && code[before - 2] == ':') {
            qualified = before >= 3 && IdentChar(code[before - 3]);
            global = !qualified;
        }
        if (call && !member && !qualified) {
            const auto listed = [&](const auto& names) {
                return std::find(names.begin(), names.end(), name) != names.end();
            };
            if (listed(kPosixCalls) || (global && listed(kGlobalPosixCalls)))
                found.push_back(name);
        }
        i = end;
    }
    return found;
}

inline bool RootedPath(std::string_view literal)
{
    // A lone "/" names no root and is not counted.
    if (literal.size() < 2 || literal[0] != '/')
        return false;
    for (std::string_view root : kRoots) {
        if (literal.substr(1, root.size()) != root)
            continue;
        // The root must be a whole path component: for "/dev/ttyS0" this index is 4, where a "/"
        // follows, while "/devices" has an "i" there and does not match.
        const std::size_t after = 1 + root.size();
        if (after == literal.size() || literal[after] == '/')
            return true;
    }
    return false;
}

}  // namespace portability

inline std::vector<PortabilityFinding> ScanForPosixOnly(const std::string& source)
{
    using namespace portability;
    // One frame per open conditional. notWindows is set anew at each #elif and #else, while the
    // two saw flags keep what earlier branches tested, which decides what a later branch can still
    // mean.
    struct Frame {
        bool notWindows = false;   // the branch now open is for other systems only
        bool sawWindows = false;   // an earlier branch was Windows only
        bool sawNotPosix = false;  // an earlier branch was for everything but POSIX
    };
    std::vector<Frame> stack;
    std::vector<PortabilityFinding> findings;
    bool inBlockComment = false;
    int lineNumber = 0;
    std::size_t at = 0;
    while (at <= source.size()) {
        std::size_t eol = source.find('\n', at);
        if (eol == std::string::npos)
            eol = source.size();
        const std::string raw = source.substr(at, eol - at);
        // Steps past the newline; for the last line this exceeds the size and ends the loop.
        at = eol + 1;
        ++lineNumber;

        // The line without comments; literals blanked in code, kept aside.
        std::string code;
        std::vector<std::string> literals;
        for (std::size_t i = 0; i < raw.size(); ++i) {
            if (inBlockComment) {
                if (raw.compare(i, 2, "*/") == 0) {
                    inBlockComment = false;
                    ++i;
                }
                continue;
            }
            if (raw.compare(i, 2, "//") == 0)
                break;
            if (raw.compare(i, 2, "/*") == 0) {
                inBlockComment = true;
                ++i;
                continue;
            }
            if (raw[i] == '"' || raw[i] == '\'') {
                const char quote = raw[i];
                std::string text;
                std::size_t j = i + 1;
                for (; j < raw.size() && raw[j] != quote; ++j) {
                    // Keeps the backslash and takes the next character with it, so an escaped
                    // quote does not end the literal.
                    if (raw[j] == '\\' && j + 1 < raw.size())
                        text += raw[j++];
                    text += raw[j];
                }
                if (quote == '"')
                    literals.push_back(text);
                // An empty pair of quotes stands in for the literal, so words in its text cannot
                // look like calls.
                code += quote;
                code += quote;
                // Leaves i on the closing quote, which the loop then steps over; without a closing
                // quote the line ends here.
                i = j;
                continue;
            }
            code += raw[i];
        }

        std::string trimmed = code;
        trimmed.erase(0, trimmed.find_first_not_of(" \t"));
        if (!trimmed.empty() && trimmed[0] == '#') {
            std::string directive = trimmed.substr(1);
            directive.erase(0, directive.find_first_not_of(" \t"));
            std::size_t split = 0;
            while (split < directive.size() && IdentChar(directive[split])) ++split;
            const std::string word = directive.substr(0, split);
            const std::string condition = directive.substr(split);
            if (word == "if" || word == "ifdef" || word == "ifndef") {
                const Branch b = Classify(word, condition);
                // Conditions unrelated to the platform are pushed too, with all flags false, so
                // that each #endif pops its own frame.
                stack.push_back(
                    {b == Branch::NotWindows, b == Branch::WindowsOnly, b == Branch::NotPosix});
                continue;
            }
            if (word == "elif" && !stack.empty()) {
                Frame& f = stack.back();
                const Branch b = Classify("if", condition);
                // Must run before sawWindows is updated below, or an #elif for Windows would count
                // itself as an earlier Windows branch and be skipped.
                f.notWindows = f.sawWindows || b == Branch::NotWindows;
                f.sawWindows = f.sawWindows || b == Branch::WindowsOnly;
                f.sawNotPosix = f.sawNotPosix || b == Branch::NotPosix;
                continue;
            }
            if (word == "else" && !stack.empty()) {
                Frame& f = stack.back();
                // The #else of "#ifdef Q_OS_WIN" or of "#ifndef Q_OS_LINUX" is skipped; that of
                // "#ifdef Q_OS_LINUX" is scanned, since Windows takes it.
                f.notWindows = f.sawWindows || f.sawNotPosix;
                continue;
            }
            if (word == "endif" && !stack.empty()) {
                stack.pop_back();
                continue;
            }
        }
        // Every open level counts, not just the innermost: an "#if 1" inside "#ifdef Q_OS_UNIX" is
        // still guarded.
        const bool guarded =
            std::any_of(stack.begin(), stack.end(), [](const Frame& f) { return f.notWindows; });
        if (guarded)
            continue;

        if (trimmed.rfind("#", 0) == 0 && Contains(trimmed, "include")) {
            // Only angle brackets are looked for, so an include in quotes yields no finding.
            const std::size_t open = raw.find('<');
            const std::size_t close = raw.find('>', open == std::string::npos ? 0 : open);
            if (open != std::string::npos && close != std::string::npos) {
                const std::string header = raw.substr(open + 1, close - open - 1);
                const bool posix =
                    std::find(kPosixHeaders.begin(), kPosixHeaders.end(), header)
                        != kPosixHeaders.end()
                    || std::any_of(kPosixHeaderFolders.begin(), kPosixHeaderFolders.end(),
                                   [&](std::string_view f) { return header.rfind(f, 0) == 0; });
                if (posix)
                    findings.push_back({lineNumber, "includes <" + header + ">"});
            }
            continue;
        }
        // Other directives, such as #define, also get here, so calls in a one-line macro are
        // found.
        for (const std::string& name : CallsIn(code))
            findings.push_back({lineNumber, "calls " + name + "()"});
        for (const std::string& literal : literals)
            if (RootedPath(literal))
                findings.push_back({lineNumber, "names the path \"" + literal + "\""});
    }
    return findings;
}
