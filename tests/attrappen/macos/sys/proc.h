// Stand-in for the SDK's sys/proc.h (see Foundation/Foundation.h): the process states.
#pragma once

#define SZOMB 5
