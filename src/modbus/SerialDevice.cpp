#include "modbus/SerialDevice.h"

#include <atomic>

#include <QDir>
#include <QRegularExpression>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace SerialDevice {

QString DevicePath(const QString &port)
{
    static const QRegularExpression com(QStringLiteral("^COM([1-9][0-9]*)$"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = com.match(port);
    if (m.hasMatch())
        return QStringLiteral("/dev/ttyS%1").arg(m.captured(1).toInt() - 1);
    if (port.contains(QLatin1Char('/')))
        return port;
    return QStringLiteral("/dev/") + port;
}

int OpenExclusive(const QString &devicePath)
{
    if (devicePath.isEmpty()) {
        errno = ENOENT;
        return -1;
    }
    const int fd = ::open(QFile::encodeName(devicePath).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (!::isatty(fd)) {
        ::close(fd);
        errno = ENOTTY;
        return -1;
    }
    // The terminal's exclusive mode does not hold back root, so another instance of this library
    // would still get in; the advisory lock stops it.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        errno = EBUSY;
        return -1;
    }
    ::ioctl(fd, TIOCEXCL);
    return fd;
}

void CloseExclusive(int fd)
{
    if (fd < 0)
        return;
    // The exclusive mode outlives this descriptor when someone else keeps the terminal open
    // (the bus emulator keeps every endpoint open), so clear it before leaving.
    ::ioctl(fd, TIOCNXCL);
    ::flock(fd, LOCK_UN);
    ::close(fd);
}

static speed_t StandardSpeed(std::uint32_t baud)
{
    switch (baud) {
    case 110: return B110;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 921600: return B921600;
    default: return 0;
    }
}

bool ApplyLineSettings(int fd, const TLineSettings &s)
{
    termios t{};
    if (::tcgetattr(fd, &t) != 0)
        return false;
    ::cfmakeraw(&t);
    t.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK | IGNPAR | PARMRK | ISTRIP);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    t.c_cflag |= s.DataBits == db7 ? CS7 : CS8;
    if (s.Parity != psNone) {
        t.c_cflag |= PARENB;
        if (s.Parity == psOdd)
            t.c_cflag |= PARODD;
        t.c_iflag |= INPCK;
    }
    if (s.StopBits == sb2)
        t.c_cflag |= CSTOPB;
    if (s.FlowControl == fcRtsCts)
        t.c_cflag |= CRTSCTS;
    t.c_cc[VSTART] = 0x11;
    t.c_cc[VSTOP] = 0x13;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    const speed_t sp = StandardSpeed(s.Baud);
    if (sp != 0) {
        ::cfsetispeed(&t, sp);
        ::cfsetospeed(&t, sp);
    } else {
        ::cfsetispeed(&t, B38400);
        ::cfsetospeed(&t, B38400);
    }
    if (::tcsetattr(fd, TCSANOW, &t) != 0)
        return false;
    // tcsetattr succeeds when any part of the request was taken: read back what matters.
    termios back{};
    if (::tcgetattr(fd, &back) != 0)
        return false;
    if ((back.c_cflag & (CSIZE | PARENB | PARODD)) != (t.c_cflag & (CSIZE | PARENB | PARODD))) {
        errno = EINVAL;
        return false;
    }
    if (sp == 0 && !SetArbitraryBaud(fd, s.Baud))
        return false;

    // Modem lines as the flow-control table says; a device without them is taken as it is.
    switch (s.FlowControl) {
    case fcNone:
        SetRTS(fd, s.RTSEnabled);
        SetDTR(fd, s.DTREnabled);
        break;
    case fcRtsToggle:
        SetRTS(fd, false);
        SetDTR(fd, s.DTREnabled);
        break;
    case fcRtsCts:
        SetDTR(fd, s.DTREnabled);
        break;
    case fcDtrDsr:
        // No DTR/DSR handshake in the Linux driver: DTR stays up while open and the worker
        // holds each send until DSR is up.
        SetRTS(fd, s.RTSEnabled);
        SetDTR(fd, true);
        break;
    }
    return true;
}

static std::atomic<TModemLineDriver> gModemLineDriver{nullptr};

void SetModemLineDriver(TModemLineDriver driver)
{
    gModemLineDriver = driver;
}

static bool SetModemLine(int fd, int line, bool on)
{
    if (const TModemLineDriver driver = gModemLineDriver)
        return driver(fd, line, on);
    return ::ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &line) == 0;
}

bool SetRTS(int fd, bool on)
{
    return SetModemLine(fd, TIOCM_RTS, on);
}

bool SetDTR(int fd, bool on)
{
    return SetModemLine(fd, TIOCM_DTR, on);
}

int ModemStatus(int fd)
{
    int bits = 0;
    return ::ioctl(fd, TIOCMGET, &bits) == 0 ? bits : -1;
}

bool PurgeInput(int fd)
{
    return ::tcflush(fd, TCIFLUSH) == 0;
}

bool PurgeBoth(int fd)
{
    return ::tcflush(fd, TCIOFLUSH) == 0;
}

bool Drain(int fd)
{
    return ::tcdrain(fd) == 0;
}

} // namespace SerialDevice
