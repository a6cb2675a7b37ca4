// Stand-in for the SDK's os/availability.h: API_AVAILABLE and API_DEPRECATED turn into clang's
// availability attribute as in the SDK, so that the check (run for a macOS target at the oldest
// supported version) reports a call to anything newer that no @available guards. Only the macOS
// entry counts; those of the other systems fall away.
//   API_AVAILABLE(macos(10.13), ios(11.0))
//   API_DEPRECATED("text", macos(10.0, 14.0))
//   API_DEPRECATED("text", macos(10.0, API_TO_BE_DEPRECATED))  announced, not yet deprecated
#pragma once

// As in the SDK: a version no macOS reaches; -DAPI_TO_BE_DEPRECATED=<version> makes the
// announced deprecations count from that version on.
#ifndef API_TO_BE_DEPRECATED
#define API_TO_BE_DEPRECATED 100000
#endif

#define VILM_AB_macos(v) __attribute__((availability(macos, introduced = v)))
#define VILM_AB_ios(v)
#define VILM_AB_1(a) VILM_AB_##a
#define VILM_AB_2(a, b) VILM_AB_##a VILM_AB_##b
#define VILM_AB_WAEHLEN(_1, _2, name, ...) name
#define API_AVAILABLE(...) VILM_AB_WAEHLEN(__VA_ARGS__, VILM_AB_2, VILM_AB_1)(__VA_ARGS__)

#define VILM_VERALTET_macos(seit, bis) macos, introduced = seit, deprecated = bis
#define API_DEPRECATED(text, plattform) \
  __attribute__((availability(VILM_VERALTET_##plattform, message = text)))
