// The tty under the full-screen program: raw mode while it runs, and the way back at every end,
// also from a signal handler. Whatever a handler sends is prepared beforehand, so the handlers
// use async-signal-safe calls only (write, tcsetattr, sigaction, raise).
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
// cursor shown and placed), and those that take it up again after a stop. Kept in two buffers,
// so that a signal arriving while one is replaced still finds a whole one.
void setEndBytes(std::string_view bytes);
void setResumeBytes(std::string_view bytes);

// SIGTERM, SIGHUP, SIGINT, SIGQUIT and the fatal signals restore the terminal and then end the
// program as the signal would have; SIGTSTP restores it, stops, and takes it up again on
// SIGCONT; SIGWINCH asks for a redraw. Installed before the display opens the terminal.
void installSignalHandlers();
void removeSignalHandlers();

// True once after a resize or a resumption: everything must be drawn again.
bool takeRedrawRequest();

// The size of the terminal window on a file descriptor, if it is a terminal.
bool windowSize(int fd, int& columns, int& rows);

// Writes all of the bytes, retrying after interruptions. Async-signal-safe.
void writeAll(int fd, std::string_view bytes);

}  // namespace platform::tty
