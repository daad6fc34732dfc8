// The tty under the full-screen program: raw mode while it runs, and the way back at every end,
// also from a signal handler. Whatever a handler sends is prepared beforehand, so the handlers
// use async-signal-safe calls only (write, tcgetattr, tcsetattr, sigaction, alarm, unlink,
// raise, nanosleep, and the rescue file's open, link, fsync and close).
#pragma once

#include <string_view>

namespace platform::tty {

// Starts the full-screen session: remembers the modes of the input tty, to be put back at the
// end. The end bytes are sent at the end even when the input is no tty.
void begin(int inputFd, int outputFd);
// Puts the input tty in raw mode, so that Ctrl+C, Ctrl+S, Ctrl+Q and Ctrl+Z reach the program as
// keys. Called once the display has read the terminal's description.
void enterRawMode();
// Sends the prepared end bytes and puts the remembered modes back. Does nothing the second time,
// until a session begins again.
void end();

// The bytes that put the terminal back at an end (keyboard flags popped, attributes reset, the
// cursor shown and placed), those that take it up again after a stop that restored it
// (SIGTSTP), and those that take it up after a stop the program never saw (SIGSTOP), where the
// keyboard flags are still pushed. Each kept in two buffers, so that a signal arriving while
// one is replaced still finds a whole one.
void setEndBytes(std::string_view bytes);
void setResumeBytes(std::string_view bytes);
void setContinueBytes(std::string_view bytes);

// SIGTERM, SIGHUP, SIGINT and every other signal whose default ends the process without a core
// dump (SIGUSR1, SIGUSR2, SIGPIPE, SIGXCPU, SIGVTALRM, SIGPROF, SIGPWR, SIGSTKFLT, SIGALRM sent
// from outside, the real-time signals) ask for an end: the handler only records the signal and
// wakes the wait on wakeFd(), and the program ends from its main loop, so that a write in
// progress finishes first and the cards are kept. When the request is not taken within
// kEndRequestSeconds, the end comes from a handler: at once while the program waits in the host
// (a printout command, a disk that takes its time), whose cards are then kept from there
// (HostRescue::keepAtOnce), else at the first such moment within a few more seconds. SIGQUIT and
// the fatal signals end at once: the terminal restored, the cards kept where the program waits
// in the host, the temporary files of safe replacements removed, then the end the signal would
// have brought. SIGXFSZ is ignored, so that a file past the size limit is a failed write.
// SIGTSTP restores the terminal, stops, and takes it up again when continued; SIGCONT after a
// stop the program did not see takes it up again too; SIGWINCH asks for a redraw. A signal the
// program was started with ignored stays ignored. Installed before the display opens the
// terminal.
void installSignalHandlers();
void removeSignalHandlers();

constexpr unsigned kEndRequestSeconds = 3;
// The signal that asked for an end, or 0. Taking it stops the wait for the end at once.
int takeEndRequest();
// Readable once an end has been asked for: to be waited on beside the input.
int wakeFd();
// Ends the process as the signal would by its default action. The terminal is restored first.
[[noreturn]] void endAsSignal(int signal);

// True once after a resize or a resumption: everything must be drawn again.
bool takeRedrawRequest();

// The screen keeper's thread sends only between these two, and only when the first answers
// true: an end from a handler shuts the keeper out before it puts the terminal back, waiting a
// bounded time for a send under way, so that no picture follows the way back while the cards
// are kept.
bool beginKeeperSend();
void endKeeperSend();

// The size of the terminal window on a file descriptor, if it is a terminal.
bool windowSize(int fd, int& columns, int& rows);

}  // namespace platform::tty
