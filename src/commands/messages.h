// The texts the commands' handlers show: the program's catalogue of texts.
#pragma once

#include "wording/texts.h"
