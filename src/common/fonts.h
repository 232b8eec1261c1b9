#pragma once

#include <QByteArray>
#include <QFont>
#include <QString>
#include <QStringList>

namespace Fonts {

// Resource paths of the application fonts: the mirror-image face "backwards", the four faces
// of the family "Gotham" (Bold, Book, Light, Medium) and the emoji print font.
QStringList applicationFontFiles();

// Adds the application fonts from the resources (chromalyneInitResources() must have run) and
// makes "Gotham" 10 pt the application font. Returns false when a font could not be added;
// the others are still registered and the failure is logged.
bool registerApplicationFonts();

// The emoji print font: the emoji of GNU Unifont (outlines, which the PDF writer can embed;
// a colour bitmap font would print as nothing). Each emoji of U+1F000 to U+1FAFF is also
// reachable from the private-use code point kEmojiAliasBase + (code point - kEmojiFirst).
extern const char* const kEmojiFamily;
extern const char* const kEmojiPostScriptName;
constexpr uint kEmojiFirst = 0x1F000;
constexpr uint kEmojiLast = 0x1FAFF;
constexpr uint kEmojiAliasBase = 0xE000;

// The font for printed and PDF texts made from `base`: drawn without ligatures (the page font
// joins "ti", "fi" and "tt" into glyphs that a PDF's text layer cannot spell out, so searching
// or copying lost those letters) and falling back to the emoji print font for emoji that a
// name or a note may hold.
QFont printFont(QFont base);

// Qt's PDF writer maps glyphs back to text only inside the Basic Multilingual Plane: an emoji
// drawn in the emoji print font reads as its private-use alias. These give the emoji font's
// glyphs their real text again, through an incremental update appended to the PDF (the pages
// are left as written). A PDF without that font is returned or left unchanged; one that cannot
// be read as the writer's output, or a file that cannot be written, gives an empty array or
// false, the file left as it was.
QByteArray withEmojiText(const QByteArray& pdf);
bool restoreEmojiText(const QString& pdfFile);

} // namespace Fonts
