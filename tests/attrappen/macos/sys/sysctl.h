// Stand-in for the SDK's sys/sysctl.h (see Foundation/Foundation.h).
#pragma once

#include <stddef.h>

extern "C" int sysctlbyname(const char* name, void* oldp, size_t* oldlenp, void* newp,
                            size_t newlen);
