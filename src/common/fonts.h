#pragma once

#include <QStringList>

namespace Fonts {

// Resource paths of the application fonts: the mirror-image face "backwards" and the four
// faces of the family "Gotham" (Bold, Book, Light, Medium).
QStringList applicationFontFiles();

// Adds the application fonts from the resources (chromalyneInitResources() must have run) and
// makes "Gotham" 10 pt the application font. Returns false when a font could not be added;
// the others are still registered and the failure is logged.
bool registerApplicationFonts();

} // namespace Fonts
