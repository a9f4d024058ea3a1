#include "midi/emitters.h"
