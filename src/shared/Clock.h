#pragma once

// Seconds on a monotonic clock; only differences mean anything.
double uptime();
