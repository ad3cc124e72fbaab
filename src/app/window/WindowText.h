#pragma once

// Text between the program (UTF-8, lines ending in CR LF) and the window's
// controls (QString, lines ending in "\n").

#include <QString>
#include <string>

namespace zelvan {

inline QString FromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string ToUtf8(const QString& text) { return text.toUtf8().toStdString(); }

inline QString FromCrLfText(const std::string& text) {
    return FromUtf8(text).replace(QStringLiteral("\r\n"), "\n");
}

inline std::string ToCrLfText(const QString& text) {
    return ToUtf8(QString(text).replace('\n', QStringLiteral("\r\n")));
}

}  // namespace zelvan
