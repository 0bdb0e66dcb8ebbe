// `marcatto --stampanti`: the four LPT and four COM ports, where each leads,
// whether it can be written and how to mend it when not, then whether the
// printer chosen in MARCATTO.PRN can print. Plain text for a terminal, a
// script or ssh; no screen, no mouse.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/file_system.h"
#include "platform/printer_diagnosis.h"

namespace marcatto {

using PortProber = std::function<PortProbe(PortKind kind, int index)>;

// Appends the report to out; the exit status: 0 when the printer chosen in
// the settings file of the working folder (printerKind, lptPort, comPort;
// the initial values when the file is missing or not 110 bytes) is usable,
// 1 when it is not.
int printerReport(FileSystem& files, const PortProber& probe, std::string& out);

// "pronta" for 0x90, else what the set and missing bits say ("occupata,
// carta esaurita").
std::string printerStatusText(uint8_t status);

}  // namespace marcatto
