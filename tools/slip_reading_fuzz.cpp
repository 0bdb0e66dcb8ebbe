// Any bytes, read as a printer stream and as a serial line, in two pieces
// split where the first byte says: no reading may crash, overrun or hang.
#include <cstddef>
#include <cstdint>
#include <span>

#include "serial_line_reading.h"
#include "slip_reading.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> bytes(data, size);
  const size_t split = size == 0 ? 0 : data[0] % size;
  marcatto::DotMatrixReader printer;
  printer.feed(bytes.first(split));
  printer.feed(bytes.subspan(split));
  printer.finish();
  for (const marcatto::SlipReading& r : printer.take()) (void)marcatto::readingLegend(r, 1);
  marcatto::SerialLineReader line;
  line.feed(bytes.first(split));
  line.feed(bytes.subspan(split));
  line.finish();
  for (const marcatto::SlipReading& r : line.take()) (void)marcatto::readingLegend(r, 1);
  return 0;
}
