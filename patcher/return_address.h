#pragma once

// The one compiler-specific spot of the program: the code address a failure
// is raised from, for the failure report.
#if defined(_MSC_VER)
#include <intrin.h>
#define CLIPGRANT_NOINLINE __declspec(noinline)
#define CLIPGRANT_RETURN_ADDRESS() _ReturnAddress()
#else
#define CLIPGRANT_NOINLINE __attribute__((noinline))
#define CLIPGRANT_RETURN_ADDRESS() __builtin_return_address(0)
#endif
