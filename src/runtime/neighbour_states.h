// The live-translation state and the 3D-map state the runtime host owns.
#pragma once

#include "runtime/map3d/map3d_state.h"
#include "runtime/translation/speaker_split.h"
#include "runtime/translation/translation_state.h"
