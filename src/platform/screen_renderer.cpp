#include "platform/screen_renderer.h"
