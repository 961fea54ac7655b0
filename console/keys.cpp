// placeholder: the key decoder is being written
#include "keys.h"
