/*
 * Installs a fatal-signal handler that writes a crash report and then lets the signal end the
 * process. install fills fixed global buffers with the folder, a fresh id, the report path and the
 * message. It warms up the unwinder, sets an alternate stack and registers the handler for five
 * signals. The handler touches only that prepared state: it writes the report file, prints its
 * path and message to the error stream, restores the default action and raises the signal again.
 */
#include "CrashHandler.h"

#include "Settings.h"
#include "ShellUtils.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>

#include <csignal>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Everything the signal handler touches is prepared before any crash: inside the handler
// only async-signal-safe calls are made (open, write, close, backtrace on a warmed-up
// unwinder, sigaction, raise).
char g_folder[1024];
char g_id[64];
char g_reportPath[1200];
char g_message[1024];
char g_alternateStack[64 * 1024];

const int kSignals[] = { SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT };

// Needs room for the terminator: the 64-byte g_id takes at most 63 bytes, so a 36-character UUID
// fits.
bool copyText(char* target, size_t size, const QByteArray& text)
{
    if (static_cast<size_t>(text.size()) >= size)
        return false;
    std::memcpy(target, text.constData(), static_cast<size_t>(text.size()));
    target[text.size()] = '\0';
    return true;
}

void writeText(int fd, const char* text)
{
    // Keeps writing after partial writes and gives up silently on the first error or zero-byte
    // write.
    size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t written = ::write(fd, text, left);
        if (written <= 0)
            return;
        text += written;
        left -= static_cast<size_t>(written);
    }
}

// Formats by hand because printf-style calls are not async-signal-safe; 11 is collected as "1","1"
// in reverse, then copied out in order as "11".
void writeNumber(int fd, int value)
{
    char digits[16];
    int n = 0;
    unsigned int v = value < 0 ? static_cast<unsigned int>(-value) : static_cast<unsigned int>(value);
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v > 0 && n < 15);
    char text[18];
    int pos = 0;
    if (value < 0)
        text[pos++] = '-';
    while (n > 0)
        text[pos++] = digits[--n];
    text[pos] = '\0';
    writeText(fd, text);
}

bool writeReport(int signalNumber)
{
    // O_EXCL fails if a file already exists at the path, and mode 0600 leaves the report readable
    // by its owner only.
    const int fd = ::open(g_reportPath, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    writeText(fd, "Quelto crash report\nsignal: ");
    writeNumber(fd, signalNumber);
    writeText(fd, "\nid: ");
    writeText(fd, g_id);
    writeText(fd, "\nbacktrace:\n");
    void* frames[64];
    const int count = backtrace(frames, 64);
    // Writes the symbol lines straight to the descriptor, so no memory is allocated in the
    // handler.
    backtrace_symbols_fd(frames, count, fd);
    return ::close(fd) == 0;
}

void onFatalSignal(int signalNumber)
{
    const bool written = writeReport(signalNumber);
    // Runs even when the report could not be written; the stderr text still names the path.
    ShellUtils::exceptionHandler(g_folder, g_id, written);
    // Let the process end the way the signal ends it, so the system and any parent see it.
    struct sigaction restore { };
    restore.sa_handler = SIG_DFL;
    sigemptyset(&restore.sa_mask);
    sigaction(signalNumber, &restore, nullptr);
    raise(signalNumber);
}

} // namespace

QString CrashHandler::dumpFolder()
{
    const QString temp = qEnvironmentVariable("TEMP");
    if (!temp.isEmpty())
        return temp;
    const QString system = QDir::tempPath();
    return system.isEmpty() ? QStringLiteral(".") : system;
}

QString CrashHandler::crashMessage()
{
    return QStringLiteral("Quelto4 has crashed. Please read the crash reporting guide at %1 and file a bug report "
                          "at %2 with the crash dump file attached: ")
        .arg(Settings::crashGuideUrl(), Settings::crashReportUrl());
}

bool CrashHandler::install(const QString& folder)
{
    // A fresh id for each install, so each run's report path, folder/id.dmp, is fixed before any
    // crash.
    const QByteArray id = QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1();
    const QByteArray folderBytes = QFile::encodeName(folder);
    // If any text is too long for its buffer, no handler is installed at all.
    if (!copyText(g_folder, sizeof g_folder, folderBytes) || !copyText(g_id, sizeof g_id, id)
        || !copyText(g_reportPath, sizeof g_reportPath, folderBytes + '/' + id + ".dmp")
        || !copyText(g_message, sizeof g_message, crashMessage().toUtf8()))
        return false;

    // The first backtrace loads the unwinder; doing it now keeps allocation out of the handler.
    void* warmUp[1];
    backtrace(warmUp, 1);

    stack_t stack {};
    stack.ss_sp = g_alternateStack;
    stack.ss_size = sizeof g_alternateStack;
    sigaltstack(&stack, nullptr); // lets a stack overflow still be reported

    struct sigaction action { };
    action.sa_handler = onFatalSignal;
    // SA_RESETHAND puts the default action back on entry, so a second fault inside the handler
    // ends the process instead of re-entering it.
    action.sa_flags = SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    // Stops at the first signal that cannot be set, leaving handlers already registered in place.
    for (int signalNumber : kSignals) {
        if (sigaction(signalNumber, &action, nullptr) != 0)
            return false;
    }
    return true;
}

bool ShellUtils::exceptionHandler(const char* folder, const char* id, bool succeeded)
{
    // Runs inside the signal handler: plain writes to the standard error stream only.
    const int err = STDERR_FILENO;
    writeText(err, "Utils::exceptionHandler ");
    writeText(err, folder);
    writeText(err, "/");
    writeText(err, id);
    writeText(err, "\n");
    // The message ends in a colon and space, so the report path written next completes it; it is
    // the same folder/id.dmp as g_reportPath.
    writeText(err, g_message);
    writeText(err, folder);
    writeText(err, "/");
    writeText(err, id);
    writeText(err, ".dmp\n");
    return succeeded;
}
