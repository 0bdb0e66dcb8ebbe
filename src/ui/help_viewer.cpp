/*
 * Shows a help text in a box over the current screen and prints it on request. showHelp saves the
 * screen, draws the box, loads the rows and hands them to textViewer, which redraws and waits for
 * events until Escape; then the saved screen comes back. Printing does not use the loaded rows:
 * printTextFile opens the file again and sends its bytes, so neither the row length nor the limit
 * on rows applies to the paper.
 */
#include "ui/help_viewer.h"

#include <array>
#include <cstdio>
#include <vector>

#include "ui/events.h"
#include "ui/frame.h"
#include "ui/message_box.h"
#include "ui/printer_job.h"
#include "ui/screen_copy.h"

namespace marcatto {
namespace {

std::string joinPath(std::string_view folder, std::string_view topic, std::string_view extension) {
  std::string path(folder);
  path += '\\';
  path += topic;
  path += '.';
  path += extension;
  return path;
}

}  // namespace

bool fileExists(Ui& ui, std::string_view path) { return ui.platform.files().exists(path); }

// Adds to whatever lines already holds, and both the limit and the returned count include those
// rows. An empty file gives 0, which is not an error here.
int loadTextLines(Ui& ui, std::string_view path, std::vector<TextLine>& lines) {
  std::unique_ptr<InputFile> file = ui.platform.files().openRead(path);
  if (!file) {
    ui.console().writeText("Errore in lettura del testo");
    return -1;
  }
  TextLineSplitter splitter(kHelpLineChars);
  std::vector<std::string> pieces;
  std::array<uint8_t, 4096> block;
  while (static_cast<int>(lines.size()) < kMaxHelpLines && !splitter.ended()) {
    size_t n = file->read(block);
    if (n == 0) break;
    pieces.clear();
    splitter.feed(std::span(block.data(), n), pieces);
    for (const std::string& piece : pieces) {
      // One block can yield more pieces than there is room for, so the limit is checked for each
      // piece too.
      if (static_cast<int>(lines.size()) == kMaxHelpLines) break;
      lines.push_back(helpRow(piece));
    }
  }
  pieces.clear();
  // A last line without a line end is still held in the splitter and comes out only here.
  splitter.finish(pieces);
  for (const std::string& piece : pieces) {
    if (static_cast<int>(lines.size()) < kMaxHelpLines) lines.push_back(helpRow(piece));
  }
  return static_cast<int>(lines.size());
}

// Keeps first between 0 and total - page, or at 0 when the text is shorter than a page. With
// showHelp's numbers a page is 21 - 4 = 17 rows, so 40 lines scroll to 23 at most. Rows are
// redrawn without a clear, which works because within that range each visible row has a line to
// overwrite it.
int textViewer(Ui& ui, const std::vector<TextLine>& lines, int left, int top, int right, int bottom, int visible,
               int total, std::string_view folder, std::string_view topic, std::string_view extension) {
  if (visible < 1) return -1;
  const int page = bottom - top;
  const int width = right - left + 1;
  int first = 0;
  for (;;) {
    resetFullScreen(ui);
    ui.mouse().show();
    for (int i = 0; i < visible && first + i < static_cast<int>(lines.size()); ++i) {
      const TextLine& line = lines[first + i];
      for (int column = 0; column < width && column < static_cast<int>(line.size()); ++column) {
        ui.console().putChar(left + column, top + i, line[column]);
      }
    }
    EventCode e = nextEvent(ui);
    switch (e) {
      case kEventEscape:
        return 0;
      case kEventLineUp:
        if (first > 0) --first;
        break;
      case kEventLineDown:
        if (first + page < total) ++first;
        break;
      case kEventPageUp:
        first = first - page > 0 ? first - page : 0;
        break;
      case kEventPageDown:
        // With 40 lines, 0 goes on to 17 since 34 < 40; from 17 a full step would pass the end, so
        // it stops at 40 - 17 = 23.
        if (first + 2 * page < total) {
          first += page;
        } else if (page <= total) {
          first = total - page;
        } else {
          first = 0;
        }
        break;
      case kEventPrint:
        // The first request only opens the box with the instructions; a second one, given as the
        // answer to that box, starts the printout. Its result is ignored and the viewer goes on.
        if (showErrorText(ui, "MANUALE") == kEventPrint) printTextFile(ui, folder, topic, extension);
        break;
      default:
        break;
    }
  }
}

int showHelp(Ui& ui, std::string_view folder, std::string_view topic, std::string_view extension,
             std::string_view label) {
  ScreenCopy copy(ui);
  if (!copy.ok()) return kLeftWithEscape;
  ui.mouse().hide();
  copy.saveScreen(ui);
  std::string title(label);
  title += ' ';
  title += topic;
  title += "  \x1E \x1F \x18 \x19 ESC";
  drawFramedWindow(ui, 3, 2, 76, 22, 2, title);
  std::vector<TextLine> lines;
  int n = loadTextLines(ui, joinPath(folder, topic, extension), lines);
  if (n == -1) {
    ui.mouse().show();
    return -1;
  }
  int visible = n >= 17 ? 17 : n;
  // An empty text makes visible 0, which textViewer refuses with -1.
  if (textViewer(ui, lines, 5, 4, 75, 21, visible, n, folder, topic, extension) == -1) {
    messageBox(ui, "Chiamata errata", true);
  }
  ui.mouse().hide();
  copy.restoreScreen(ui);
  ui.mouse().show();
  return 0;
}

// Also returns 0 when the printer fails or the operator stops the job: only a file that cannot be
// opened gives -1.
int printTextFile(Ui& ui, std::string_view folder, std::string_view topic, std::string_view extension) {
  std::unique_ptr<InputFile> file = ui.platform.files().openRead(joinPath(folder, topic, extension));
  if (!file) {
    ui.console().writeText("\n\rERRORE LETTURA FILE");
    return -1;
  }
  PrinterJob job(ui, PortKind::Lpt, "stampa del testo " + std::string(topic), PrinterJob::OnEscape::Quiet);
  const bool forceCr = isYes(ui.settings.slip.forceCarriageReturn);
  // Text mode: a CR LF pair arrives as its LF alone, Ctrl+Z ends the text.
  std::array<uint8_t, 4096> block;
  // Room for the case where each byte of a block is an LF that gets a CR after it.
  std::vector<uint8_t> out;
  out.reserve(2 * block.size());
  bool pendingCr = false;
  auto send = [&](uint8_t b) {
    out.push_back(b);
    if (forceCr && b == '\n') out.push_back('\r');
  };
  for (bool ended = false; !ended;) {
    size_t n = file->read(block);
    if (n == 0) break;
    // What the last block queued goes out before the next is read: a
    // printer that stops taking it shows the box now and keeps the rest;
    // one that fails, or Escape, ends the printout.
    job.queue(out);
    out.clear();
    if (job.send() != kPrintDone) return 0;
    for (size_t i = 0; i < n; ++i) {
      uint8_t b = block[i];
      if (b == 0x1A) {
        ended = true;
        break;
      }
      // A CR is held back until the next byte is known, even across blocks: before an LF it is
      // dropped, before another byte it is sent. "uno\r\n" goes out as "uno\n", or as "uno\n\r"
      // with forced CRs.
      if (pendingCr && b != '\n') send('\r');
      pendingCr = b == '\r';
      if (!pendingCr) send(b);
    }
  }
  if (pendingCr) send('\r');
  // The loop queues a block only on its next pass, so the last one is still in out.
  job.queue(out);
  job.complete();
  return 0;
}

}  // namespace marcatto
