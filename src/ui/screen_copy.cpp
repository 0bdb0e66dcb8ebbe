/*
 * Tries the silent constructor first, then shows "MEMORIA" if no buffer came.
 */
#include "ui/screen_copy.h"

#include "ui/message_box.h"

namespace marcatto {

ScreenCopy::ScreenCopy(Ui& ui) : ScreenCopy() {
  if (!ok()) showErrorText(ui, "MEMORIA");
}

}  // namespace marcatto
