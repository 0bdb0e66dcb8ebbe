// The program's hold on its controlling terminal: raw mode, the alternate
// screen, autowrap off, mouse reporting, and the way back on every way out:
// normal exit, the terminating signals and the crash signals (a prebuilt
// restore string written with write(2), then the signal raised again).
// SIGTSTP gives the terminal back while stopped; SIGWINCH and SIGCONT are
// passed on as notices with a descriptor to wake a poll().
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace marcatto {

class TerminalSession {
 public:
  struct Options {
    // The Linux console: no alternate screen to leave, so the screen is
    // cleared on the way out, and the cursor shape is reset its own way.
    bool linuxConsole = false;
  };

  // Opens /dev/tty and takes it over. nullptr, with the reason in error, when
  // there is no terminal or another session holds it.
  static std::unique_ptr<TerminalSession> open(const Options& options, std::string& error);
  // Gives the terminal back (as restore()).
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // The terminal, non-blocking: a read finds what is there or EAGAIN, and 0
  // only at its end (hang-up).
  int fd() const;
  // Becomes readable when a notice is waiting; for the same poll() as fd().
  int wakeFd() const;

  struct Notices {
    bool resized = false;  // SIGWINCH
    bool resumed = false;  // SIGCONT: the terminal was taken over again
  };
  // What the signals reported since the last call. Costs no system call when
  // there is nothing.
  Notices takeNotices();

  enum class WriteResult { Done, Stalled, Gone };
  // Writes every byte, waiting in poll() while the terminal is full. Stalled:
  // it took nothing for seconds (part of the bytes may be out); Gone: the
  // terminal hung up.
  WriteResult writeAll(std::string_view bytes);

  // The terminal's size in cells; {0, 0} when it cannot tell.
  struct Size {
    int columns = 0, rows = 0;
  };
  Size size() const;

  // Whether the terminal is a Linux virtual console (KDGETMODE answers), and
  // the speaker there: hertz 0 silences it. False when the console refuses.
  bool virtualConsole() const;
  bool sound(int hertz);

  // Installs this session's signal handlers again, over any that a library
  // (libgpm) put in their place.
  void reclaimSignals();

  // The terminal's palette set now, again with every take-over (after a
  // stop), and given back before anything else on every way out. Nothing
  // is set when giveBack is empty or either does not fit (a few KB).
  void setPalette(std::string_view set, std::string_view giveBack);

  // Raw mode and the take-over sequences again (after a resume, when the
  // shell may have changed the modes).
  void retake();
  // The terminal as it was found: sequences undone, modes restored, the
  // speaker silenced. Doing it twice does nothing more.
  void restore();
  // After restore(): waits settleMs for what the terminal sent before it saw
  // the mouse switched off, then drops every byte not yet read, so no mouse
  // report or half-read key reaches the shell as typed text.
  void discardInput(int settleMs);

 private:
  TerminalSession() = default;
};

}  // namespace marcatto
