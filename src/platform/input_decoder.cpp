#include "platform/input_decoder.h"
