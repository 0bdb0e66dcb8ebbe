// The terminal backend: the program full-screen on the controlling terminal
// (/dev/tty) of an xterm-compatible emulator, tmux/screen or the Linux
// console. Raw mode, alternate screen, mouse reporting; the screen cells
// flushed as a difference in one write per frame; the terminal restored on
// every way out, signals and crashes included.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace marcatto {

struct TerminalOptions {
  std::string workingFolder = ".";
  // Data (HELP/) tried after the working folder and after share/marcatto
  // beside the program's bin/ (an installed tree, wherever it was put);
  // the build tree's data/ beside the program comes last.
  std::string dataFolder;
};

// Where HELP/ is looked for after the working folder, in order:
// <prefix>/share/marcatto beside <prefix>/bin, the configured data folder
// (when it has a HELP/), the build tree's data/ beside the program.
std::vector<std::string> helpDataFolders(const std::string& configured);

// Opens /dev/tty and takes it over. nullptr, with the reason in error, when
// there is no terminal to run on.
std::unique_ptr<Platform> makeTerminalPlatform(const TerminalOptions& options, std::string& error);

}  // namespace marcatto
