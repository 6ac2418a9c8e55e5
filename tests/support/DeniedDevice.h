// DeniedDevice: a real terminal device (a pseudo-terminal) that the code under
// test may not open, and a way to run that code as a user without the right to
// it. Root may open any device, so as root the terminal is given to root and
// the group "dialout" (mode 0660) and the code runs in a child process as
// "nobody" with no supplementary groups. As any other user the terminal's mode
// becomes 0 and the code runs in this process.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QString>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <pwd.h>
#include <signal.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

class DeniedDevice {
public:
    DeniedDevice() = default;
    DeniedDevice(const DeniedDevice&) = delete;
    DeniedDevice& operator=(const DeniedDevice&) = delete;
    ~DeniedDevice()
    {
        if (master_ >= 0)
            close(master_);
        if (slave_ >= 0)
            close(slave_);
        if (!scratch_.isEmpty())
            QDir(QString::fromLocal8Bit(scratch_)).removeRecursively();
    }

    // False, with the reason, when this machine cannot make such a device.
    bool Make(std::string* why)
    {
        char name[256] = {};
        if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0)
            return Fail(why, "openpty");
        path_ = QString::fromLocal8Bit(name);
        asRoot_ = geteuid() == 0;
        if (asRoot_) {
            const group* owner = getgrnam("dialout");
            if (!owner)
                owner = getgrnam("tty");
            if (!owner)
                return Fail(why, "no group dialout or tty", false);
            group_ = QString::fromLocal8Bit(owner->gr_name);
            if (chown(name, 0, owner->gr_gid) != 0 || chmod(name, 0660) != 0)
                return Fail(why, "chown/chmod of the terminal");
            const passwd* nobody = getpwnam("nobody");
            uid_ = nobody ? nobody->pw_uid : 65534;
            gid_ = nobody ? nobody->pw_gid : 65534;
            user_ = QStringLiteral("nobody");
        } else {
            struct stat info { };
            if (stat(name, &info) != 0 || chmod(name, 0) != 0)
                return Fail(why, "chmod of the terminal");
            if (const group* owner = getgrgid(info.st_gid))
                group_ = QString::fromLocal8Bit(owner->gr_name);
            if (const passwd* me = getpwuid(getuid()))
                user_ = QString::fromLocal8Bit(me->pw_name);
        }
        QByteArray dir = QByteArray("/tmp/ostrel-denied-XXXXXX");
        if (!mkdtemp(dir.data()) || chmod(dir.constData(), 0777) != 0)
            return Fail(why, "mkdtemp");
        scratch_ = dir;
        return true;
    }

    QString Path() const { return path_; }
    QString Group() const { return group_; }  // the group that owns the device
    QString User() const { return user_; }    // who runs the code of RunDenied
    bool AsRoot() const { return asRoot_; }   // the code runs as "nobody"
    QString ScratchDir() const { return QString::fromLocal8Bit(scratch_); }  // anyone may write

    // Runs body as a user who may not open the device and gives back what it
    // returned. False, with the reason, when it could not be run.
    bool RunDenied(const std::function<std::string()>& body, std::string* result,
                   std::string* why) const
    {
        if (!asRoot_) {
            *result = body();
            return true;
        }
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0)
            return Fail(why, "pipe");
        const pid_t child = fork();
        if (child < 0)
            return Fail(why, "fork");
        if (child == 0) {
            close(pipeEnds[0]);
            std::string out;
            if (setgroups(0, nullptr) != 0 || setgid(gid_) != 0 || setuid(uid_) != 0
                || getuid() == 0)
                out = "!could not become nobody";
            else
                out = body();
            const char* p = out.data();
            std::size_t left = out.size();
            while (left > 0) {
                const ssize_t n = write(pipeEnds[1], p, left);
                if (n <= 0)
                    break;
                p += n;
                left -= static_cast<std::size_t>(n);
            }
            _exit(0);
        }
        close(pipeEnds[1]);
        std::string got;
        char buffer[4096];
        bool timedOut = false;
        for (;;) {
            pollfd fd{pipeEnds[0], POLLIN, 0};
            const int ready = poll(&fd, 1, 20000);
            if (ready <= 0) {
                timedOut = true;
                break;
            }
            const ssize_t n = read(pipeEnds[0], buffer, sizeof buffer);
            if (n <= 0)
                break;
            got.append(buffer, static_cast<std::size_t>(n));
        }
        close(pipeEnds[0]);
        if (timedOut)
            kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        if (timedOut)
            return Fail(why, "the child running as nobody did not finish", false);
        if (got.rfind('!', 0) == 0) {
            *why = got.substr(1);
            return false;
        }
        *result = got;
        return true;
    }

private:
    static bool Fail(std::string* why, const char* what, bool withErrno = true)
    {
        *why = what;
        if (withErrno)
            *why += std::string(": ") + std::strerror(errno);
        return false;
    }

    int master_ = -1;
    int slave_ = -1;
    QString path_;
    QString group_;
    QString user_;
    QByteArray scratch_;
    bool asRoot_ = false;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
};
