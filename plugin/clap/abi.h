// Basic types and constants shared by every part of the CLAP 1.2 C ABI.
// Written for x86-64 Linux, where the ABI is the plain C calling convention.
#pragma once

#include <cstddef>
#include <cstdint>

#define CLAP_ABI

#if defined(__GNUC__)
#define CLAP_EXPORT __attribute__((visibility("default")))
#else
#define CLAP_EXPORT
#endif

typedef uint32_t clap_id;
static constexpr clap_id CLAP_INVALID_ID = UINT32_MAX;

enum { CLAP_NAME_SIZE = 256, CLAP_PATH_SIZE = 1024 };

// Fixed-point musical and real time: value / 2^31 beats or seconds.
typedef int64_t clap_beattime;
typedef int64_t clap_sectime;
static constexpr int64_t CLAP_BEATTIME_FACTOR = 1LL << 31;
static constexpr int64_t CLAP_SECTIME_FACTOR = 1LL << 31;
