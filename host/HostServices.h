#pragma once

#include "HostService.h"

#include <memory>
#include <vector>

// The services of the host in start order.
std::vector<std::unique_ptr<CHostService>> CreateHostServices();
