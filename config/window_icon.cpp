/*
 * Computes the window icon pixel by pixel from distances to shapes, which gives soft edges without
 * an image file, and keeps one copy for the life of the program.
 */
#include <algorithm>
#include <cmath>

#include "app_config.h"

namespace velmora::config {
namespace {

// The 32 x 32 window icon, drawn once: a rounded violet tile with a white "V".
WindowIcon drawIcon() {
  WindowIcon icon{};
  constexpr int n = WindowIcon::kSize;
  auto distToSegment = [](double px, double py, double ax, double ay, double bx, double by) {
    double vx = bx - ax, vy = by - ay, wx = px - ax, wy = py - ay;
    // Position of the nearest point along the segment, clamped to its ends; a and b must differ or
    // the divisor is zero.
    double t = std::clamp((wx * vx + wy * vy) / (vx * vx + vy * vy), 0.0, 1.0);
    double dx = px - (ax + t * vx), dy = py - (ay + t * vy);
    return std::sqrt(dx * dx + dy * dy);
  };
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      double cx = x + 0.5, cy = y + 0.5;
      // Rounded square, radius 7.
      double qx = std::max(std::abs(cx - 16.0) - 9.0, 0.0), qy = std::max(std::abs(cy - 16.0) - 9.0, 0.0);
      double outside = std::sqrt(qx * qx + qy * qy) - 7.0;
      // Coverage of the pixel: halfway along an edge, outside is 15.5 - 9 - 7 = -0.5 and alpha 1;
      // in the corner it is about 2.19 and alpha 0.
      double tileAlpha = std::clamp(0.5 - outside, 0.0, 1.0);
      double t = cy / n;
      double r = 124 + (88 - 124) * t, g = 58 + (101 - 58) * t, b = 237 + (242 - 237) * t;
      double stroke = std::min(distToSegment(cx, cy, 9.5, 9.5, 16, 23), distToSegment(cx, cy, 22.5, 9.5, 16, 23));
      // Full white up to distance 1 from a stroke's centre line, fading to none at 2.
      double vAlpha = std::clamp(2.0 - stroke, 0.0, 1.0);
      r += (255 - r) * vAlpha;
      g += (255 - g) * vAlpha;
      b += (255 - b) * vAlpha;
      auto* px = &icon.rgba[(y * n + x) * 4];
      px[0] = static_cast<std::uint8_t>(r);
      px[1] = static_cast<std::uint8_t>(g);
      px[2] = static_cast<std::uint8_t>(b);
      px[3] = static_cast<std::uint8_t>(std::lround(tileAlpha * 255));
    }
  }
  return icon;
}

}  // namespace

const WindowIcon& defaultWindowIcon() {
  static const WindowIcon icon = drawIcon();
  return icon;
}

}  // namespace velmora::config
