// Placeholder until the driver lands.
#include "driver/run.h"

int run_conversion(int, char**, FILE*, FILE*, FILE*) { return 0; }
