// What the registry and module stand-ins share: records kept in fixed arrays
// for the life of the process, so that reading them allocates nothing, and
// names compared without regard to case, as on the platform. Filling them is
// set-up work (the environment, a test, the Direct3D stand-in): running out
// of room stops the program with a message rather than drop a record.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace platform::os {

[[noreturn]] inline void FixedRecordsExceeded(const char* store, const char* what) {
    std::fprintf(stderr, "%s stand-in: %s\n", store, what);
    std::abort();
}

// stored (zero-terminated) and name are the same name, case aside.
inline bool SameNameIgnoringCase(const char* stored, std::string_view name) {
    const auto folded = [](char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    };
    size_t i = 0;
    for (; i < name.size(); ++i)
        if (stored[i] == '\0' || folded(stored[i]) != folded(name[i])) return false;
    return stored[i] == '\0';
}

template <size_t kSize>
void CopyName(char (&destination)[kSize], std::string_view name, const char* store) {
    if (name.size() >= kSize) FixedRecordsExceeded(store, "name too long");
    std::memcpy(destination, name.data(), name.size());
    destination[name.size()] = '\0';
}

// The first unused record, now marked used; `what` says which room ran out.
template <class Record, size_t kCount>
Record& TakeUnusedRecord(Record (&records)[kCount], const char* store, const char* what) {
    for (Record& record : records)
        if (!record.used) {
            record.used = true;
            return record;
        }
    FixedRecordsExceeded(store, what);
}

}  // namespace platform::os
