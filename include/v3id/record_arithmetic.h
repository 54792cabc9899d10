/// \file
/// \brief Component-wise arithmetic shared by the records of floats: the
/// operators of the vector, quaternion and colour records and the sums behind
/// the inline helpers, written once over each record's list of components.
///
/// Everything here works component by component in storage order, in single
/// precision, and forms the whole result before it is stored, so an output may
/// be any of the inputs.
#pragma once

namespace v3id {

/// Implementation details of the inline helpers; not part of the interface.
namespace detail {

/// The float members of record R in storage order, as `kMembers`; specialised
/// beside each record in types.h.
template <class R>
struct Components;

/// The record whose components are f(a's) for each component of a.
template <class R, class F>
constexpr R Map(const R& a, F f) {
    R out{};
    for (float R::*m : Components<R>::kMembers) out.*m = f(a.*m);
    return out;
}

/// The record whose components are f(a's, b's) for each component.
template <class R, class F>
constexpr R Zip(const R& a, const R& b, F f) {
    R out{};
    for (float R::*m : Components<R>::kMembers) out.*m = f(a.*m, b.*m);
    return out;
}

/// a · b in single precision, summed in storage order starting from the first
/// product (so the sign of a zero sum is the products' own).
template <class R>
constexpr float Dot(const R& a, const R& b) {
    const auto& members = Components<R>::kMembers;
    float sum = a.*members[0] * b.*members[0];
    for (unsigned i = 1; i < sizeof members / sizeof members[0]; ++i)
        sum += a.*members[i] * b.*members[i];
    return sum;
}

/// a · a in double, summed in storage order: exact enough that its square root
/// rounded once to float is the length, with no overflow or underflow for
/// finite components.
template <class R>
constexpr double SumOfSquaresWide(const R& a) {
    const auto& members = Components<R>::kMembers;
    double sum = double(a.*members[0]) * (a.*members[0]);
    for (unsigned i = 1; i < sizeof members / sizeof members[0]; ++i)
        sum += double(a.*members[i]) * (a.*members[i]);
    return sum;
}

/// True when every component compares equal as a float.
template <class R>
constexpr bool Equal(const R& a, const R& b) {
    for (float R::*m : Components<R>::kMembers)
        if (!(a.*m == b.*m)) return false;
    return true;
}

/// The arithmetic operators of a record of floats, given to it as a base
/// class. The base is empty, so the record keeps its size, its layout and its
/// triviality.
template <class R>
struct Arithmetic {
    /// Adds v component by component; v may be r.
    friend constexpr R& operator+=(R& r, const R& v) {
        return r = Zip(r, v, [](float p, float q) { return p + q; });
    }
    /// Subtracts v component by component; v may be r.
    friend constexpr R& operator-=(R& r, const R& v) {
        return r = Zip(r, v, [](float p, float q) { return p - q; });
    }
    /// Multiplies every component by s.
    friend constexpr R& operator*=(R& r, float s) {
        return r = Map(r, [s](float p) { return p * s; });
    }
    /// Divides by s through one reciprocal: every component is multiplied by
    /// 1/s, which may differ from a true division by one rounding. s = 0 gives
    /// infinite or NaN components, as IEEE arithmetic does.
    friend constexpr R& operator/=(R& r, float s) { return r *= 1.0f / s; }

    /// The component-wise negation.
    friend constexpr R operator-(const R& a) {
        return Map(a, [](float p) { return -p; });
    }
    /// The component-wise sum.
    friend constexpr R operator+(const R& a, const R& b) {
        return Zip(a, b, [](float p, float q) { return p + q; });
    }
    /// The component-wise difference a − b.
    friend constexpr R operator-(const R& a, const R& b) {
        return Zip(a, b, [](float p, float q) { return p - q; });
    }
    /// Every component multiplied by s.
    friend constexpr R operator*(const R& a, float s) {
        return Map(a, [s](float p) { return p * s; });
    }
    /// s times every component, as a * s.
    friend constexpr R operator*(float s, const R& a) { return a * s; }
    /// Every component multiplied by the one reciprocal 1/s (see operator/=).
    friend constexpr R operator/(const R& a, float s) { return a * (1.0f / s); }

    /// True when every component compares equal as a float: -0 equals +0, and
    /// a NaN component makes the records unequal (even to themselves).
    friend constexpr bool operator==(const R& a, const R& b) { return Equal(a, b); }
    /// The negation of operator==.
    friend constexpr bool operator!=(const R& a, const R& b) { return !Equal(a, b); }
};

}  // namespace detail
}  // namespace v3id
