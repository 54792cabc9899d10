// Replaces the global allocation operators with ones that break the rule the
// library relies on (a zero-byte allocation answers a unique non-null
// pointer), then checks what the first dispatched call writes to standard
// error: the four warning lines, once, in order, and nothing for a
// conforming allocator.
//
// Usage: v3id_allocator_check null|same|throws|conforming
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "v3id/v3id.h"

namespace {

enum class Mode { Conforming, Null, Same, Throws };
Mode mode = Mode::Conforming;
alignas(std::max_align_t) unsigned char shared[1];
// Read through a volatile so the compiler cannot see the null it answers.
void* volatile none = nullptr;

}  // namespace

void* operator new(std::size_t size) {
    if (size == 0) {
        switch (mode) {
            case Mode::Null:
                return none;
            case Mode::Same:
                return shared;
            case Mode::Throws:
                throw std::bad_alloc();
            case Mode::Conforming:
                break;
        }
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept {
    if (p != shared) std::free(p);
}

void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace {

// Standard error goes to a temporary file while the library runs.
class StderrCapture {
  public:
    StderrCapture() : file_(std::tmpfile()), saved_(dup(2)) {
        std::fflush(stderr);
        dup2(fileno(file_), 2);
    }
    std::string Finish() {
        std::fflush(stderr);
        dup2(saved_, 2);
        close(saved_);
        std::string text;
        std::rewind(file_);
        char buffer[512];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file_)) > 0) text.append(buffer, n);
        std::fclose(file_);
        return text;
    }

  private:
    std::FILE* file_;
    int saved_;
};

}  // namespace

int main(int argc, char** argv) {
    const std::string arg = argc > 1 ? argv[1] : "";
    if (arg == "null")
        mode = Mode::Null;
    else if (arg == "same")
        mode = Mode::Same;
    else if (arg == "throws")
        mode = Mode::Throws;
    else if (arg != "conforming") {
        std::fprintf(stderr, "usage: %s null|same|throws|conforming\n", argv[0]);
        return 2;
    }

    StderrCapture capture;
    v3id::Matrix a{}, b{}, product;
    for (int i = 0; i < 4; ++i) {
        a.m[i][i] = 2;
        b.m[i][i] = 3;
    }
    v3id::MatrixMultiply(&product, &a, &b);  // first dispatched call
    const bool resultRight = product.m[2][2] == 6 && product.m[0][1] == 0;
    v3id::MatrixMultiply(&product, &product, &b);
    v3id::DispatchInitialize(0);
    v3id::DispatchInitialize(1);
    const std::string text = capture.Finish();

    const std::string expected = mode == Mode::Conforming
                                     ? ""
                                     : "V3ID: (WARN) Overloaded ::new and ::delete operators do "
                                       "not conform to C++ standards:\r\n"
                                       "V3ID: (WARN) An allocation of zero bytes should return a "
                                       "unique non-null pointer to at\r\n"
                                       "V3ID: (WARN) least zero bytes. Deletion of a null pointer "
                                       "should quietly do nothing.\r\n"
                                       "V3ID: (WARN) V3ID relies upon this behavior.\r\n";
    int failures = 0;
    if (!resultRight) {
        std::printf("FAIL: the first call returned a wrong product\n");
        ++failures;
    }
    if (text != expected) {
        std::printf("FAIL: standard error was:\n%s\n--- expected:\n%s\n", text.c_str(),
                    expected.c_str());
        ++failures;
    }
    if (failures == 0) std::printf("allocator check (%s): output as expected\n", arg.c_str());
    return failures == 0 ? 0 : 1;
}
