// Primitive drawing commands: what a front end paints of a picture the model made, in order,
// each as it stands (QPainter, GDI). Coordinates are pixels from the top left corner.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace window::curve {

struct Colour {
  std::uint8_t red = 0, green = 0, blue = 0;
  friend bool operator==(const Colour&, const Colour&) = default;
};

struct Point {
  int x = 0, y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

enum class DrawKind {
  FillRect,  // points[0] top left, points[1] bottom right (exclusive)
  Line,      // points[0] to points[1]
  Polyline,  // through every point, in order; a single point is a dot
  Text,      // text at points[0], placed by hAlign and vAlign
};
enum class HAlign { Left, Centre, Right };
enum class VAlign { Top, Middle, Bottom };

struct DrawCommand {
  DrawKind kind = DrawKind::Line;
  Colour colour;
  int penWidth = 1;
  bool dotted = false;  // a grid line
  std::vector<Point> points;
  std::string text;  // UTF-8
  HAlign hAlign = HAlign::Left;
  VAlign vAlign = VAlign::Top;
};

}  // namespace window::curve
