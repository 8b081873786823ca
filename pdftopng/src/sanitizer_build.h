#pragma once

// PDFTOPNG_SANITIZED is defined in the builds with AddressSanitizer (the
// tests' sanitized converter with g++, the fuzz target with clang), whose
// runtime reports from inside the confined process and needs some room for it.
#if defined(__SANITIZE_ADDRESS__)
    #define PDFTOPNG_SANITIZED 1
#elif defined(__has_feature)
    #if __has_feature(address_sanitizer)
        #define PDFTOPNG_SANITIZED 1
    #endif
#endif
