// The small result codes the screens give back to their callers, named once.
#pragma once

namespace marcatto {

// The operator left with Escape; also what a screen gives when it could not
// take its screen copy (after the "MEMORIA" text). From a print job: stopped.
constexpr int kLeftWithEscape = 27;
// Abandoned or failed.
constexpr int kAbandoned = -1;
// (The file chooser's -2 and the archives' 99 are named in their pieces.)

}  // namespace marcatto
