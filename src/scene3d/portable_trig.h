// Single-precision sine, cosine and tangent that give the same bits on every
// CPU: the C library's versions may differ in the last bit between x86-64 and
// arm64, and a view drawn from them must not.
#pragma once

namespace quorel {

// Each is the float nearest to the exact value in all but rare halfway cases;
// NaN and infinities give NaN.
float portable_sin(float radians);
float portable_cos(float radians);
float portable_tan(float radians);

}  // namespace quorel
