/*
 * Folds the local time into one number, checking its fields before the arithmetic.
 */
#include "Clock.h"
#include "afxwin.h"

std::int32_t SecondsOfDay() {
    SYSTEMTIME local{};
    GetLocalTime(&local);
    if (local.wHour >= 24 || local.wMinute >= 60 || local.wSecond >= 60) return 0;
    return local.wHour * 3600 + local.wMinute * 60 + local.wSecond;
}
