// Marks the declarations that a shared build of the library exports. The
// shared library is compiled with hidden visibility, so only what carries
// V3ID_API is visible to its users; in a static build the mark is harmless.
#pragma once

#if defined(__GNUC__) || defined(__clang__)
#define V3ID_API __attribute__((visibility("default")))
#else
#define V3ID_API
#endif
