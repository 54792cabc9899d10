// The extended 3DNow! forms (slots 15, 18, 24, 38): the same results as the
// base forms, with PSWAPD, PFNACC and PFPNACC in their instruction
// sequences. Included after the base family; `family::` names the base
// forms and their shared routines, `ext::` the extended siblings.

namespace detail3dnowext {
struct ExtendedLaneOps {
    static M64 Swap(M64 v) { return pswapd(v); }
    // p.lo * q.hi - p.hi * q.lo in both lanes, by PFNACC.
    static M64 Minor(M64 p, M64 q) {
        const M64 t = pfmul(p, pswapd(q));
        return pfnacc(t, t);
    }
};
inline Matrix* Inverse(Matrix* out, float* determinant, const Matrix* m) {
    return family::detail3dnow::InverseWith<ExtendedLaneOps>(out, determinant, m);
}
}  // namespace detail3dnowext

Matrix* MatrixInverse(Matrix* out, float* determinant, const Matrix* m) {
    Matrix* result = detail3dnowext::Inverse(out, determinant, m);
    femms();
    return result;
}

Vector3* Vec3Unproject(Vector3* out, const Vector3* v, const D3DVIEWPORT9* viewport,
                       const Matrix* projection, const Matrix* view, const Matrix* world) {
    family::detail3dnow::Unproject(out, v, viewport, projection, view, world,
                                   &detail3dnowext::Inverse);
    femms();
    return out;
}

Quaternion* QuaternionRotationMatrix(Quaternion* out, const Matrix* m) {
    // The algorithm and its results are the base form's; only the hardware's
    // instruction sequence is shorter.
    return family::QuaternionRotationMatrix(out, m);
}

Matrix* MatrixRotationQuaternion(Matrix* out, const Quaternion* q) {
    const M64 xy = Load2(q), zw = Load2(&q->z);
    const M64 x = SplatLow(xy), y = SplatHigh(xy), z = SplatLow(zw), w = SplatHigh(zw);
    const M64 x2 = pfadd(x, x), y2 = pfadd(y, y), z2 = pfadd(z, z);
    const M64 xx = pfmul(x, x2), yy = pfmul(y, y2), zz = pfmul(z, z2);
    const M64 xy2 = pfmul(x, y2), xz2 = pfmul(x, z2), yz2 = pfmul(y, z2);
    const M64 wx2 = pfmul(w, x2), wy2 = pfmul(w, y2), wz2 = pfmul(w, z2);
    const M64 one = Bits2(0x3F800000u), zero = Zero();
    const M64 oneMinusXx = pfsub(one, xx), oneMinusYy = pfsub(one, yy);
    // Each PFPNACC pairs a difference (low) with a sum (high).
    Store2(&out->m[0][0], pfpnacc(punpckldq(oneMinusYy, zz), punpckldq(xy2, wz2)));
    Store2(&out->m[0][2], pfpnacc(punpckldq(xz2, wy2), zero));
    Store2(&out->m[1][0],
           pfpnacc(punpckldq(xy2, wz2), punpckldq(oneMinusXx, pxor(zz, SignMask()))));
    Store2(&out->m[1][2], pfpnacc(punpckldq(yz2, pxor(wx2, SignMask())), zero));
    Store2(&out->m[2][0],
           pfpnacc(punpckldq(xz2, pxor(wy2, SignMask())), punpckldq(yz2, pxor(wx2, SignMask()))));
    Store2(&out->m[2][2], pfpnacc(punpckldq(oneMinusXx, yy), zero));
    Store2(&out->m[3][0], zero);
    Store2(&out->m[3][2], punpckldq(zero, one));
    femms();
    return out;
}

std::span<const runtime::FormEntry> FamilyForms() {
    static const runtime::FormEntry forms[] = {
        V3ID_FORM(Vec3Unproject, &ext::Vec3Unproject),
        V3ID_FORM(MatrixInverse, &ext::MatrixInverse),
        V3ID_FORM(QuaternionRotationMatrix, &ext::QuaternionRotationMatrix),
        V3ID_FORM(MatrixRotationQuaternion, &ext::MatrixRotationQuaternion),
    };
    return forms;
}
