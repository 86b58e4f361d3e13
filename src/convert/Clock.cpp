#include "ConversionState.h"

std::int32_t SecondsOfDay() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    if (!localtime_r(&now, &local)) return 0;
    if (local.tm_hour >= 24 || local.tm_min >= 60 || local.tm_sec >= 60) return 0;
    return local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
}
