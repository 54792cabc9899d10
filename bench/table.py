"""Prints the benchmark table and the targets from one Google Benchmark JSON file.

Cases are named Operation/size/column (bench/support.h). Times are CPU time,
the fastest of the repetitions, per call (size 1) or per element.
"""
import json
import sys

FAMILIES = ["portable", "x87", "sse", "sse2", "amd_sse", "3dnow", "3dnow_ext", "avx", "avx_f16c"]
OURS = FAMILIES + ["selected"]

results = json.load(open(sys.argv[1]))
context = results.get("context", {})
best = {}  # (operation, size, column) -> nanoseconds per element
allocations = {}
order = []
for b in results["benchmarks"]:
    if b.get("run_type", "iteration") != "iteration" or b.get("error_occurred"):
        continue
    parts = b["run_name"].split("/")
    if len(parts) != 3:
        continue  # a case from elsewhere, not in the table's naming
    if not parts[1].isdigit():
        continue
    operation, size, column = parts[0], int(parts[1]), parts[2]
    scale = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}[b.get("time_unit", "ns")]
    t = b["cpu_time"] * scale / size
    key = (operation, size, column)
    if key not in best:
        if (operation, size) not in order:
            order.append((operation, size))
    best[key] = min(best.get(key, t), t)
    if column in OURS and "allocations" in b:
        allocations[key] = max(allocations.get(key, 0), b["allocations"])


def fmt(t):
    if t is None:
        return "-"
    if t >= 1000:
        return "%.0f" % t
    if t >= 100:
        return "%.1f" % t
    if t >= 10:
        return "%.2f" % t
    return "%.3f" % t


def table(header, rows):
    widths = [max(len(str(r[i])) for r in [header] + rows) for i in range(len(header))]
    line = lambda r: "  ".join(str(c).rjust(w) if i > 1 else str(c).ljust(w)
                               for i, (c, w) in enumerate(zip(r, widths)))
    print(line(header))
    print("  ".join("-" * w for w in widths))
    for r in rows:
        print(line(r))


state = context.get("v3id_dispatch_state", "?")
print()
print("machine: %s, %s CPUs at %s MHz; dispatch state %s; %s" % (
    context.get("host_name", "?"), context.get("num_cpus", "?"),
    context.get("mhz_per_cpu", "?"), state, context.get("date", "")))
print("times: ns per call (size 1) or per element; CPU time, fastest repetition")
print()

families = [f for f in FAMILIES if any(k[2] == f for k in best)]
rows = []
for operation, size in order:
    cells = [best.get((operation, size, f)) for f in families + ["selected"]]
    if all(c is None for c in cells):
        continue
    rows.append([operation, size] + [fmt(c) for c in cells])
print("Our forms, each family called directly; selected = the public entry")
table(["operation", "size"] + families + ["selected"], rows)
print()

peers = []
for k in best:
    if k[2] not in OURS and k[2] not in peers:
        peers.append(k[2])
peers.sort(key=lambda p: (p.startswith("ref_"), p))  # glm, eigen, then references
rows = []
for operation, size in order:
    ours = best.get((operation, size, "selected"))
    cells = []
    for p in peers:
        t = best.get((operation, size, p))
        if t is None:
            cells.append("-")
        elif ours:
            cells.append("%s (%.2fx)" % (fmt(t), t / ours))
        else:
            cells.append(fmt(t))
    if all(c == "-" for c in cells):
        continue
    rows.append([operation, size, fmt(ours)] + cells)
print("Beside the peers: peer time (peer time / selected time; above 1: the library is faster)")
table(["operation", "size", "selected"] + peers, rows)
print()

# ---- Targets ------------------------------------------------------------------
met = missed = 0


def target(text, ok, detail):
    global met, missed
    if ok is None:
        missed += 1
        print("  MISSED  %s: not measured in this run" % text)
        return
    if ok:
        met += 1
    else:
        missed += 1
    print("  %s  %s: %s" % ("met   " if ok else "MISSED", text, detail))


def t(operation, size, column):
    return best.get((operation, size, column))


def faster_by(text, operation, size, peer, factor):
    """selected at least `factor` times faster than peer."""
    s, p = t(operation, size, "selected"), t(operation, size, peer)
    if s is None or p is None:
        return target(text, None, "")
    target(text, p / s >= factor, "%.2fx faster (%s vs %s ns)" % (p / s, fmt(s), fmt(p)))


def within(text, operation, size, peer, factor):
    """selected no slower than factor times peer."""
    s, p = t(operation, size, "selected"), t(operation, size, peer)
    if s is None or p is None:
        return target(text, None, "")
    target(text, s / p <= factor, "%.2fx its time (%s vs %s ns)" % (s / p, fmt(s), fmt(p)))


def faster_than_all(text, operation, size, peer_list):
    s = t(operation, size, "selected")
    ps = [t(operation, size, p) for p in peer_list]
    if s is None or any(p is None for p in ps):
        return target(text, None, "")
    target(text, all(s < p for p in ps), ", ".join(
        "%.2fx faster than %s (%s ns)" % (p / s, name, fmt(p)) for p, name in zip(ps, peer_list))
        + " (selected %s ns)" % fmt(s))


print("Targets (selected family, this run)")
faster_by("Vec3TransformCoordArray 1000: at least 2x faster than the GLM loop",
          "Vec3TransformCoordArray", 1000, "glm", 2.0)
within("Vec3TransformCoordArray 1000: within 1.15x of the SSE reference",
       "Vec3TransformCoordArray", 1000, "ref_sse_soa", 1.15)
within("Vec3TransformCoordArray 1000000: within 1.15x of the SSE reference",
       "Vec3TransformCoordArray", 1000000, "ref_sse_soa", 1.15)
s = t("Vec4TransformArray", 1000, "selected")
ps = [p for p in (t("Vec4TransformArray", 1000, "glm"), t("Vec4TransformArray", 1000, "eigen"))
      if p is not None]
if s is None or not ps:
    target("Vec4TransformArray 1000: at least as fast as the best peer", None, "")
else:
    target("Vec4TransformArray 1000: at least as fast as the best peer", s <= min(ps),
           "%.2fx the best peer's time (%s vs %s ns)" % (s / min(ps), fmt(s), fmt(min(ps))))
within("MatrixMultiply through the table: within 1.1x of GLM's inlined product",
       "MatrixMultiply", 1, "glm", 1.1)
faster_than_all("MatrixInverse: faster than GLM and Eigen", "MatrixInverse", 1, ["glm", "eigen"])
within("Vec3Normalize through the table: within 1.5x of GLM's inlined normalize",
       "Vec3Normalize", 1, "glm", 1.5)
faster_than_all("QuaternionSlerp: faster than GLM and Eigen", "QuaternionSlerp", 1,
                ["glm", "eigen"])
within("QuaternionRotationYawPitchRoll: no slower than GLM's quaternion from Euler angles",
       "QuaternionRotationYawPitchRoll", 1, "glm", 1.0)
for n in (4096, 1000000):
    within("Float16To32Array %d: within 1.2x of the four-wide SSE2 reference" % n,
           "Float16To32Array", n, "ref_sse2", 1.2)
for n in (4096, 1000000):
    faster_by("Float32To16Array %d: at least 2x faster than the scalar loop" % n,
              "Float32To16Array", n, "ref_scalar", 2.0)
# The F16C forms (column avx_f16c) against the forms the SSE2 family selects
# (SSE2's widening, the portable narrowing), and at a size beyond the caches
# against a copy of the same bytes.
for operation, today, factor in (("Float16To32Array", "sse2", 3.0),
                                 ("Float32To16Array", "portable", 4.0)):
    f, p = t(operation, 4096, "avx_f16c"), t(operation, 4096, today)
    text = "%s 4096: F16C form at least %gx faster than the %s form" % (operation, factor, today)
    if f is None or p is None:
        target(text, None, "")
    else:
        target(text, p / f >= factor, "%.2fx faster (%s vs %s ns)" % (p / f, fmt(f), fmt(p)))
    f, c = t(operation, 1000000, "avx_f16c"), t(operation, 1000000, "ref_copy")
    text = "%s 1000000: F16C form within 1.25x of a copy of the same bytes" % operation
    if f is None or c is None:
        target(text, None, "")
    else:
        target(text, f / c <= 1.25, "%.2fx its time (%s vs %s ns)" % (f / c, fmt(f), fmt(c)))
faster_by("PerlinNoise: at least 5x faster than glm::perlin", "PerlinNoise", 1, "glm", 5.0)
# The AVX forms run only where the processor has AVX and the system saves its
# registers; elsewhere these targets do not apply.
if any(k[2] == "avx" for k in best):
    for operation in ("Vec3TransformCoordArray", "Vec4TransformArray"):
        faster_by("%s 1000: at least 1.7x faster than the SSE2 form" % operation, operation, 1000,
                  "sse2", 1.7)
else:
    print("  n/a     the AVX targets: no avx column in this run (no AVX here)")
# ref_copy: memcpy of the input bytes, memset of any output bytes beyond them.
for operation in ("Vec2TransformArray", "Vec2TransformCoordArray", "Vec2TransformNormalArray",
                  "Vec3TransformArray", "Vec3TransformCoordArray", "Vec3TransformNormalArray",
                  "Vec4TransformArray", "PlaneTransformArray"):
    within("%s 1000000: within 1.25x of copying its bytes" % operation, operation, 1000000,
           "ref_copy", 1.25)
if allocations:
    allocating = sorted("/".join(map(str, k)) for k, v in allocations.items() if v)
    target("no operation allocates (%d cases of ours counted)" % len(allocations),
           not allocating, "none allocated" if not allocating else
           "allocated: " + ", ".join(allocating))
else:
    target("no operation allocates", None, "")
print()
print("targets: %d met, %d missed" % (met, missed))
