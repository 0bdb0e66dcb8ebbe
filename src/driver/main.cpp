// marcatto: prints Italian Lotto slips from systems on a dot-matrix or a
// serial slip printer. Runs full-screen in a terminal with a mouse.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "driver/printer_report.h"
#include "driver/program.h"
#include "platform/terminal_platform.h"

// The data folder of an installation (<datadir>/marcatto); the build tree
// finds its own beside the program.
#ifndef MARCATTO_INSTALLED_DATA_DIR
#define MARCATTO_INSTALLED_DATA_DIR ""
#endif

namespace {

// Accented letters are written with an apostrophe after them, so the text is plain ASCII and does
// not depend on the terminal's encoding.
constexpr const char* kUsage =
    "Uso: marcatto [codice-video [x]]\n"
    "Stampa le bollette del Lotto dai sistemi della cartella SISTEMI della cartella corrente.\n"
    "\n"
    "  codice-video   codice dell'adattatore video: 7 = monocromatico, ogni altro = colore;\n"
    "                 da solo, un valore oltre 10 e' un errore (con un secondo argomento no)\n"
    "  --help         questo testo\n"
    "  --version      la versione\n"
    "  --stampanti    dove porta ogni porta LPT e COM, se si puo' scrivere e come rimediare,\n"
    "                 e per lp/lpr se la coda di stampa esiste, e' abilitata e accetta lavori;\n"
    "                 esce con 0 se la stampante scelta in MARCATTO.PRN puo' stampare, 1 se no\n"
    "\n"
    "Variabili d'ambiente:\n"
    "  VIDEO=LCD            colori delle barre per schermi LCD\n"
    "  MARCATTO_LPT1..4     stampante parallela: dispositivo (/dev/usb/lp0), file, o |comando\n"
    "  MARCATTO_COM1..4     porta seriale della stampante di bollette (/dev/ttyS0, /dev/ttyUSB0)\n"
    "  ESCDELAY             millisecondi di attesa dopo il tasto Esc (50)\n"
    "\n"
    "Serve un terminale di almeno 80 x 25 che segnali il mouse (xterm, tmux, screen, ...)\n"
    "oppure gpm sulla console di Linux.\n";

}  // namespace

// The three options are answered before a terminal platform is made, so they need no suitable
// terminal and their output can be redirected. Each counts only as the sole argument; with a
// second one beside it, it goes on to runProgram like any other text.
int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  if (arguments.size() == 1 && arguments[0] == "--help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (arguments.size() == 1 && arguments[0] == "--version") {
    std::printf("marcatto %s\n", marcatto::kVersionText);
    return 0;
  }
  if (arguments.size() == 1 && arguments[0] == "--stampanti") {
    std::unique_ptr<marcatto::FileSystem> files = marcatto::makeDiskFileSystem();
    // An unset variable becomes nullopt, while one set to nothing stays an empty string, so the
    // probe can tell them apart.
    const auto environment = [](const char* name) -> std::optional<std::string> {
      const char* value = std::getenv(name);
      return value ? std::optional<std::string>(value) : std::nullopt;
    };
    const marcatto::ProgramFolders folders{".", marcatto::helpDataFolders(MARCATTO_INSTALLED_DATA_DIR)};
    std::string report;
    // The report is filled through the reference during this call, so it can be printed only
    // afterwards. The status becomes the exit code, which lets a script test the printer without
    // reading the text.
    const int status = marcatto::printerReport(
        *files,
        [&](marcatto::PortKind kind, int index) { return marcatto::probePort(kind, index, environment, folders); },
        report);
    std::fputs(report.c_str(), stdout);
    return status;
  }
  marcatto::TerminalOptions options;
  options.dataFolder = MARCATTO_INSTALLED_DATA_DIR;
  std::string error;
  std::unique_ptr<marcatto::Platform> platform = marcatto::makeTerminalPlatform(options, error);
  // There is no screen to draw on here, so the reason goes to the standard error.
  if (!platform) {
    std::fprintf(stderr, "marcatto: %s\n", error.c_str());
    return 1;
  }
  // If this returns, reaching the end of main gives status 0. The menu leaves through exitProgram
  // instead, with the status passed there.
  marcatto::runProgram(*platform, arguments);
}
