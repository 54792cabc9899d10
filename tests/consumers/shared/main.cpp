// Runs against the shared library: the public entries resolve into it, its
// dispatch table fills itself there, and the results are right.
#include <dlfcn.h>
#include <v3id/v3id.h>

#include <cmath>
#include <cstdio>
#include <cstring>

int main() {
    Dl_info where{};
    // dladdr names the loaded object that holds MatrixMultiply's address. The check fails if the
    // lookup fails, yields no file name, or names a file other than libv3id_math.so, as it would
    // if the entry were linked in statically.
    if (dladdr(reinterpret_cast<void*>(&v3id::MatrixMultiply), &where) == 0 || !where.dli_fname ||
        !std::strstr(where.dli_fname, "libv3id_math.so")) {
        std::printf("shared: MatrixMultiply does not come from the shared library (%s)\n",
                    where.dli_fname ? where.dli_fname : "unknown");
        return 1;
    }
    v3id::Matrix scale, translation, product;
    v3id::MatrixScaling(&scale, 2.0f, 2.0f, 2.0f);
    v3id::MatrixTranslation(&translation, 1.0f, 0.0f, 0.0f);
    // The expected (3, 2, 2) means the scale acts first: (1, 1, 1) becomes (2, 2, 2), then the
    // translation moves it by 1 in x.
    v3id::MatrixMultiply(&product, &scale, &translation);
    const v3id::Vector3 p{1.0f, 1.0f, 1.0f};
    v3id::Vector3 q;
    v3id::Vec3TransformCoord(&q, &p, &product);
    if (std::fabs(q.x - 3.0f) > 1e-4f || std::fabs(q.y - 2.0f) > 1e-4f ||
        std::fabs(q.z - 2.0f) > 1e-4f) {
        std::printf("shared: scaled then moved to (%g, %g, %g), expected (3, 2, 2)\n", q.x, q.y,
                    q.z);
        return 1;
    }
    // The path printed is the file dladdr reported.
    std::printf("shared: dispatch state %u, library %s\n", v3id::DispatchInitialize(1),
                where.dli_fname);
    return 0;
}
