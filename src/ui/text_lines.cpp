/*
 * Cuts text into lines of bounded length and turns a line into a fixed row for the viewer. The
 * splitter carries an unfinished line and a held CR from one feed to the next, so block borders do
 * not change the result. finish must follow the last feed, or the tail is lost.
 */
#include "ui/text_lines.h"

namespace marcatto {

void TextLineSplitter::feed(std::span<const uint8_t> bytes, std::vector<std::string>& lines) {
  for (uint8_t b : bytes) {
    if (ended_) return;
    if (pendingCr_) {
      pendingCr_ = false;
      // Text mode drops the CR of a CR LF pair; a lone CR stays a character.
      if (b != '\n') {
        current_.push_back('\r');
        // The released CR counts towards the limit as well; without this check the next character
        // could take the line past maxChars_.
        if (current_.size() == maxChars_) {
          lines.push_back(std::move(current_));
          current_.clear();
        }
      }
    }
    if (b == 0x1A) {
      ended_ = true;
      return;
    }
    if (b == '\r') {
      pendingCr_ = true;
      continue;
    }
    current_.push_back(static_cast<char>(b));
    // With a limit of 79, a line of exactly 79 characters is closed before its LF is seen, and the
    // LF then forms a line by itself.
    if (b == '\n' || current_.size() == maxChars_) {
      lines.push_back(std::move(current_));
      current_.clear();
    }
  }
}

void TextLineSplitter::finish(std::vector<std::string>& lines) {
  if (pendingCr_) {
    pendingCr_ = false;
    // No length check is needed: feed leaves current_ below the limit, so one more character still
    // fits.
    current_.push_back('\r');
  }
  if (!current_.empty()) lines.push_back(std::move(current_));
  current_.clear();
}

TextLine helpRow(const std::string& line) {
  TextLine row;
  row.fill(' ');
  for (size_t i = 0; i < line.size() && i < row.size(); ++i) {
    row[i] = line[i] == '\n' ? ' ' : static_cast<uint8_t>(line[i]);
  }
  return row;
}

}  // namespace marcatto
