/*
 * Reads the steady clock, which wall-clock changes cannot move, as fractional seconds.
 */
#include "Clock.h"

#include <chrono>

double uptime()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}
