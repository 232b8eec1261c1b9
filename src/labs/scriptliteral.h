#pragma once

#include <QString>

// Texts and numbers written into script calls of the map page.
namespace ScriptLiteral {

// A double-quoted script string literal of text: backslash, double quote, every control
// character, U+2028, U+2029 and "<", ">", "&" are escaped, so that the literal is one string
// whatever the text holds.
QString string(const QString& text);

// A number literal: dot as separator, at most 6 significant digits, no trailing zeros,
// exponent notation only below 1e-4 or from 1e6 on. Empty for a non-finite value, which
// callers refuse.
QString number(double value);

// "<", ">", "&" and double quote as HTML character references.
QString htmlEscaped(const QString& text);

} // namespace ScriptLiteral
