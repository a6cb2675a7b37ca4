// Stand-in for the SDK's libproc.h (see Foundation/Foundation.h).
#pragma once

#include <os/availability.h>
#include <stdint.h>
#include <sys/proc_info.h>
#include <sys/types.h>

#define PROC_PIDPATHINFO_MAXSIZE (4 * 1024)

extern "C" {
int proc_listallpids(void* buffer, int buffersize) API_AVAILABLE(macos(10.7));
int proc_name(int pid, void* buffer, uint32_t buffersize) API_AVAILABLE(macos(10.5));
int proc_pidpath(int pid, void* buffer, uint32_t buffersize) API_AVAILABLE(macos(10.5));
int proc_pidinfo(int pid, int flavor, uint64_t arg, void* buffer, int buffersize)
    API_AVAILABLE(macos(10.5));
}
