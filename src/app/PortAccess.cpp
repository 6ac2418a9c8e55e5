/*
 * Finds out whether a device is closed to the user by its permissions and words advice to match.
 * ProbeDeviceAccess gathers the facts, PermissionAdvice picks one of three messages from them, and
 * WithPermissionAdvice appends that message to an error text. Elsewhere than on Linux the probe
 * returns a default result.
 */
#include "app/PortAccess.h"

#include <QtGlobal>

#ifdef Q_OS_LINUX
#include <cerrno>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>
#endif

#ifdef Q_OS_LINUX

namespace {

// Asks about the running process, unlike ListedInGroup, which asks the database. A user added to
// the group after log-in gets false here and true there.
bool SessionHasGroup(gid_t gid)
{
    // Checked separately because getgroups need not include the effective group.
    if (getegid() == gid)
        return true;
    const int count = getgroups(0, nullptr);
    if (count <= 0)
        return false;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    const int got = getgroups(count, groups.data());
    // If getgroups fails, got is -1 and the loop does not run.
    for (int i = 0; i < got; ++i)
        if (groups[static_cast<std::size_t>(i)] == gid)
            return true;
    return false;
}

// Whether the group database lists the user in gid: its primary group or a
// supplementary one. This is what the next log-in will grant.
bool ListedInGroup(const passwd& user, gid_t gid)
{
    if (user.pw_gid == gid)
        return true;
    int count = 32;
    std::vector<gid_t> groups;
    for (int attempt = 0; attempt < 4; ++attempt) {
        groups.resize(static_cast<std::size_t>(count));
        int n = count;
        if (getgrouplist(user.pw_name, user.pw_gid, groups.data(), &n) >= 0) {
            for (int i = 0; i < n; ++i)
                if (groups[static_cast<std::size_t>(i)] == gid)
                    return true;
            return false;
        }
        // When the list does not fit, n normally holds the needed size. If it has not grown, the
        // room is quadrupled: 32, 128, 512, 2048 over the four attempts.
        count = n > count ? n : count * 4;
    }
    return false;
}

}  // namespace

DeviceAccess ProbeDeviceAccess(const QString& devicePath)
{
    DeviceAccess access;
    const QByteArray path = devicePath.toLocal8Bit();
    struct stat info { };
    // A path that is empty or cannot be examined is not reported as denied, so no advice follows.
    if (path.isEmpty() || stat(path.constData(), &info) != 0)
        return access;
    // Only EACCES counts as a permission problem; other errors are left to the caller's own
    // message.
    if (::access(path.constData(), R_OK | W_OK) == 0 || errno != EACCES)
        return access;
    access.denied = true;
    access.groupIsRoot = info.st_gid == 0;
    // The group needs both rights: mode 0660 passes, 0640 does not.
    access.groupMayUse = (info.st_mode & S_IRGRP) != 0 && (info.st_mode & S_IWGRP) != 0;
    if (const group* owner = getgrgid(info.st_gid))
        access.group = QString::fromLocal8Bit(owner->gr_name);
    access.sessionHasGroup = SessionHasGroup(info.st_gid);
    if (const passwd* user = getpwuid(getuid())) {
        access.user = QString::fromLocal8Bit(user->pw_name);
        access.listedInGroup = ListedInGroup(*user, info.st_gid);
    }
    return access;
}

#else

DeviceAccess ProbeDeviceAccess(const QString&) { return {}; }

#endif

QString PermissionAdvice(const QString& devicePath, const DeviceAccess& access)
{
    if (!access.denied)
        return {};
    const QString who = access.user.isEmpty()
                            ? QStringLiteral("Your user account")
                            : QStringLiteral("Your user account (%1)").arg(access.user);
    // Without a known name the command shows $USER, which the shell fills in.
    const QString login = access.user.isEmpty() ? QStringLiteral("$USER") : access.user;
    // Joining the administrators' group is no advice to give, nor joining a
    // group that the device's mode shuts out as well; and when this session
    // already has the group's rights, something else keeps the user out.
    if (access.group.isEmpty() || access.groupIsRoot || !access.groupMayUse
        || access.sessionHasGroup)
        return QStringLiteral("%1 may not read and write %2: ask whoever looks after this "
                              "computer for access to it.")
            .arg(who, devicePath);
    if (access.listedInGroup)
        return QStringLiteral("%1 is in the group \"%2\" that may use %3, but this session "
                              "began before it joined: log out and log in again.")
            .arg(who, access.group, devicePath);
    return QStringLiteral("%1 may not use %2; members of its group \"%3\" may. Join that "
                          "group (sudo usermod -aG %3 %4), then log out and log in again.")
        .arg(who, devicePath, access.group, login);
}

QString WithPermissionAdvice(const QString& problem, const QString& devicePath)
{
    const QString advice = PermissionAdvice(devicePath, ProbeDeviceAccess(devicePath));
    if (advice.isEmpty())
        return problem;
    // Avoids a doubled full stop: "Cannot open" gets ". " before the advice, "Cannot open." only a
    // blank.
    const bool ended = problem.endsWith(u'.') || problem.endsWith(u'!');
    return problem + (ended ? QStringLiteral(" ") : QStringLiteral(". ")) + advice;
}
