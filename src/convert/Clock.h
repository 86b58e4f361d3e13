// The local clock the worker paces the bar by.
#pragma once

#include <cstdint>

// Seconds since local midnight, 0 to 86399; 0 when the time cannot be broken down.
std::int32_t SecondsOfDay();
