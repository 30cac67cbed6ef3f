#pragma once

#include "SlCapErrorEnum.h"

// The data-service code for a result code of the virtual NC.
SlCapErrorEnum CapErrorOf(long ncError);
