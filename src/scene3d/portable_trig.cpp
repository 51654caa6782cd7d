// Evaluated in double precision with only additions, multiplications and
// divisions, each of which IEEE 754 rounds the same way everywhere (the build
// forbids contracting them into fused multiply-adds), so the float results are
// bit-identical across platforms.
#include "scene3d/portable_trig.h"

#include <cmath>

namespace quorel {
namespace {

// pi/2 in two parts: k x kPio2Hi is exact for quadrant counts below 2^20
// (angles up to about 1.6 million radians); beyond that the result is still
// the same everywhere, only less accurate.
constexpr double kPio2Hi = 1.57079632673412561417e+00;
constexpr double kPio2Lo = 6.07710050650619224932e-11;
constexpr double kTwoOverPi = 6.36619772367581382433e-01;

struct Reduced {
  double r = 0.0;    // in [-pi/4, pi/4]
  int quadrant = 0;  // 0..3
};

// Far beyond any camera angle the quadrant count loses precision; folding
// such angles by a (slightly inexact) full turn first keeps the result
// bounded and still the same everywhere, as fmod is exact.
constexpr double kFoldAbove = 1.0e5;
constexpr double kTwoPi = 6.28318530717958647692;

Reduced reduce(double x) {
  if (std::fabs(x) > kFoldAbove) x = std::fmod(x, kTwoPi);
  const double k = std::nearbyint(x * kTwoOverPi);
  Reduced out;
  out.r = (x - k * kPio2Hi) - k * kPio2Lo;
  double q = std::fmod(k, 4.0);
  if (q < 0) q += 4.0;
  out.quadrant = static_cast<int>(q);
  return out;
}

// Taylor series to the 17th power: below 1e-17 off on [-pi/4, pi/4].
double sin_poly(double r) {
  const double r2 = r * r;
  double p = 1.0 / 355687428096000.0;  // 1/17!
  p = p * r2 - 1.0 / 1307674368000.0;  // 1/15!
  p = p * r2 + 1.0 / 6227020800.0;
  p = p * r2 - 1.0 / 39916800.0;
  p = p * r2 + 1.0 / 362880.0;
  p = p * r2 - 1.0 / 5040.0;
  p = p * r2 + 1.0 / 120.0;
  p = p * r2 - 1.0 / 6.0;
  return r + r * (r2 * p);
}

double cos_poly(double r) {
  const double r2 = r * r;
  double p = 1.0 / 6402373705728000.0;  // 1/18!
  p = p * r2 - 1.0 / 20922789888000.0;  // 1/16!
  p = p * r2 + 1.0 / 87178291200.0;
  p = p * r2 - 1.0 / 479001600.0;
  p = p * r2 + 1.0 / 3628800.0;
  p = p * r2 - 1.0 / 40320.0;
  p = p * r2 + 1.0 / 720.0;
  p = p * r2 - 1.0 / 24.0;
  p = p * r2 + 1.0 / 2.0;
  return 1.0 - r2 * p;
}

double sin_d(double x) {
  const Reduced red = reduce(x);
  switch (red.quadrant) {
    case 0:
      return sin_poly(red.r);
    case 1:
      return cos_poly(red.r);
    case 2:
      return -sin_poly(red.r);
    default:
      return -cos_poly(red.r);
  }
}

double cos_d(double x) {
  const Reduced red = reduce(x);
  switch (red.quadrant) {
    case 0:
      return cos_poly(red.r);
    case 1:
      return -sin_poly(red.r);
    case 2:
      return -cos_poly(red.r);
    default:
      return sin_poly(red.r);
  }
}

bool finite(float v) { return std::isfinite(v); }

}  // namespace

float portable_sin(float radians) {
  if (!finite(radians)) return NAN;
  return static_cast<float>(sin_d(radians));
}

float portable_cos(float radians) {
  if (!finite(radians)) return NAN;
  return static_cast<float>(cos_d(radians));
}

float portable_tan(float radians) {
  if (!finite(radians)) return NAN;
  return static_cast<float>(sin_d(radians) / cos_d(radians));
}

}  // namespace quorel
