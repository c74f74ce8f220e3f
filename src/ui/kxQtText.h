// The program's texts are UTF-8; Qt's are UTF-16.
#pragma once

#include <QString>
#include <string>

namespace kx {

inline QString Q(const std::string& text) { return QString::fromStdString(text); }
inline std::string S(const QString& text) { return text.toStdString(); }

}  // namespace kx
