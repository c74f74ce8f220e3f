// The program's texts are UTF-8; Qt's are UTF-16.
#pragma once

#include <QString>
#include <QStringList>
#include <string>
#include <vector>

namespace kx {

inline QString Q(const std::string& text) { return QString::fromStdString(text); }
inline std::string S(const QString& text) { return text.toStdString(); }

/// A text with line breaks of any kind as a memo's own lines.
inline QString MemoLines(const std::string& text) {
    QString lines = Q(text);
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return lines;
}

inline QString JoinedLines(const std::vector<std::string>& lines) {
    QStringList joined;
    for (const std::string& line : lines) joined << MemoLines(line);
    return joined.join(QLatin1Char('\n'));
}

}  // namespace kx
