// The engine's neutral control update: a parameter change only clears the
// dirty flag, and the control values stay as they were set. The control
// update proper replaces this file.

#include "OrvAudio.h"

void OrvAudio::updateControl() { dirtyFlag = 0; }
