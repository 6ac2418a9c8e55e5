// The advice for a serial device this user may not open: the texts for each
// situation, and the probe against a real terminal device that the test's
// user may not open (as "nobody" when the tests run as root). Linux only.
#include "app/PortAccess.h"
#include "support/DeniedDevice.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Each case takes the same starting situation, changes one circumstance in it and compares the
// whole text, so a changed word in the advice fails here too.
TEST(PortAccessTest, AdviceSaysWhatToDoForEachWayOfBeingShutOut)
{
    const QString tty = QStringLiteral("/dev/ttyUSB0");
    // The situation in which joining the group helps: the device is denied to the user but its
    // group may use it. The three flags left out, listedInGroup, sessionHasGroup and groupIsRoot,
    // keep their defaults, and the first case uses them that way.
    const DeviceAccess shutOut{.denied = true,
                               .user = QStringLiteral("alice"),
                               .group = QStringLiteral("dialout"),
                               .groupMayUse = true};
    const QString join = QStringLiteral(
        "Your user account (alice) may not use /dev/ttyUSB0; members of its group \"dialout\" "
        "may. Join that group (sudo usermod -aG dialout alice), then log out and log in again.");
    // Expected wherever joining the group is no remedy; four of the cases share it.
    const QString askForAccess =
        QStringLiteral("Your user account (alice) may not read and write /dev/ttyUSB0: ask "
                       "whoever looks after this computer for access to it.");
    const struct {
        const char* name;
        std::function<void(DeviceAccess&)> change;
        QString advice;  // empty: no advice
    } cases[] = {
        {"not in the group", [](DeviceAccess&) {}, join},
        {"not denied", [](DeviceAccess& a) { a.denied = false; }, QString()},
        {"joined, not logged in again", [](DeviceAccess& a) { a.listedInGroup = true; },
         QStringLiteral("Your user account (alice) is in the group \"dialout\" that may use "
                        "/dev/ttyUSB0, but this session began before it joined: log out and log "
                        "in again.")},
        {"the session has the group",
         [](DeviceAccess& a) {
             // With both flags set the membership is already in force, so a new login would change
             // nothing. The case above sets only the first flag and is told to log in again.
             a.listedInGroup = true;
             a.sessionHasGroup = true;
         },
         askForAccess},
        {"the group may not read and write it", [](DeviceAccess& a) { a.groupMayUse = false; },
         askForAccess},
        {"the administrators' group",
         [](DeviceAccess& a) {
             // groupMayUse stays true here, yet the advice must not tell the user to join root.
             a.group = QStringLiteral("root");
             a.groupIsRoot = true;
         },
         askForAccess},
        {"a group without a name", [](DeviceAccess& a) { a.group.clear(); }, askForAccess},
        {"a user without a name", [](DeviceAccess& a) { a.user.clear(); },
         QStringLiteral("Your user account may not use /dev/ttyUSB0; members of its group "
                        "\"dialout\" may. Join that group (sudo usermod -aG dialout $USER), then "
                        "log out and log in again.")},
    };
    for (const auto& c : cases) {
        // A fresh copy for each case keeps one case's change out of the next.
        DeviceAccess access = shutOut;
        c.change(access);
        EXPECT_EQ(PermissionAdvice(tty, access), c.advice) << c.name;
    }
}

// A failed open alone must not bring up the advice: a missing file is another problem, and the
// message has to come back unchanged.
TEST(PortAccessTest, NoAdviceForADeviceThatIsMissingOrMayBeOpened)
{
    const QString missing = QStringLiteral("/dev/ostrel-no-such-device");
    EXPECT_FALSE(ProbeDeviceAccess(missing).denied);
    EXPECT_EQ(WithPermissionAdvice(QStringLiteral("x: No such file or directory"), missing),
              QStringLiteral("x: No such file or directory"));
    // On Linux every user may normally read and write /dev/null. The empty path below it names no
    // device and must not count as denied either.
    EXPECT_FALSE(ProbeDeviceAccess(QStringLiteral("/dev/null")).denied);
    EXPECT_FALSE(ProbeDeviceAccess(QString()).denied);
}

// The open and the probe run inside RunDenied as the shut-out user; their findings come back as
// one string and are checked out here. A machine that cannot set this up skips the test.
TEST(PortAccessTest, ADeviceThisUserMayNotOpenGetsTheAdviceOfItsOwningGroup)
{
    DeniedDevice device;
    std::string why;
    if (!device.Make(&why))
        GTEST_SKIP() << "cannot make a device this user may not open: " << why;
    const QString path = device.Path();
    std::string result;
    const bool ran = device.RunDenied(
        [&] {
            // What the operating system says, next to what the probe says.
            const int fd = open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
            // errno is read straight after open, before another call can change it, and means
            // something only when open failed.
            const int openErrno = fd < 0 ? errno : 0;
            if (fd >= 0)
                close(fd);
            const DeviceAccess access = ProbeDeviceAccess(path);
            const QString text =
                WithPermissionAdvice(path
                                         + QStringLiteral(" could not be opened: Permission "
                                                          "denied"),
                                     path);
            // One finding to a line, in the order the checks below index them: errno, verdict,
            // group, user, listing, text. The group and user go in with one call, so a percent
            // sign in the first cannot be taken for a placeholder.
            return QStringLiteral("%1\n%2\n%3\n%4\n%5\n%6")
                .arg(openErrno == EACCES ? "EACCES" : "other")
                .arg(access.denied ? "denied" : "allowed")
                .arg(access.group, access.user)
                .arg(access.listedInGroup ? "listed" : "unlisted")
                .arg(text)
                .toStdString();
        },
        &result, &why);
    if (!ran)
        GTEST_SKIP() << "cannot run as a user who may not open the device: " << why;
    const QStringList lines = QString::fromStdString(result).split(u'\n');
    // Stops the test before lines[5] is read from a list that is too short.
    ASSERT_EQ(lines.size(), 6) << result;
    EXPECT_EQ(lines[0], QStringLiteral("EACCES")) << result;
    EXPECT_EQ(lines[1], QStringLiteral("denied")) << result;
    EXPECT_EQ(lines[2], device.Group()) << result;
    EXPECT_EQ(lines[3], device.User()) << result;
    const QString& text = lines[5];
    // Only the opening is compared, since the account name and the advice after it depend on who
    // runs the test.
    EXPECT_TRUE(text.startsWith(path
                                + QStringLiteral(" could not be opened: Permission denied. "
                                                 "Your user account (")))
        << result;
    // Otherwise the account running the test is used, and its group memberships are not known
    // beforehand.
    if (device.AsRoot()) {
        // "nobody" is in no group: the advice is to join the device's group.
        EXPECT_EQ(lines[4], QStringLiteral("unlisted"));
        EXPECT_TRUE(text.endsWith(QStringLiteral("may not use %1; members of its group \"%2\" may. "
                                                 "Join that group (sudo usermod -aG %2 nobody), "
                                                 "then log out and log in again.")
                                      .arg(path, device.Group())))
            << result;
    }
}

}  // namespace
