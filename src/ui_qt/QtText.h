// UTF-8 text of the core to and from Qt's strings.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace ui_qt {

inline QString Q(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace ui_qt
