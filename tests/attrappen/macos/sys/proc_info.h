// Stand-in for the SDK's sys/proc_info.h (see Foundation/Foundation.h); nothing of it is used
// directly.
#pragma once
