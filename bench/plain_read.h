// The floor a reading benchmark is measured against: the same file through
// read(2), its bytes looked at not at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace marcatto::bench {

// Reads path to its end in blocks of buffer's size; the bytes read (0 when
// it cannot be opened).
size_t plainRead(const std::string& path, std::vector<uint8_t>& buffer);

}  // namespace marcatto::bench
