// A grid that reaches up into the alert window, which the layer check refuses.
#include "AlertWindowUnit.h"
