// Stand-in for the SDK's libproc.h (see Foundation/Foundation.h).
#pragma once

#include <stdint.h>
#include <sys/proc_info.h>
#include <sys/types.h>

#define PROC_PIDPATHINFO_MAXSIZE (4 * 1024)

extern "C" {
int proc_listallpids(void* buffer, int buffersize);
int proc_name(int pid, void* buffer, uint32_t buffersize);
int proc_pidpath(int pid, void* buffer, uint32_t buffersize);
}
