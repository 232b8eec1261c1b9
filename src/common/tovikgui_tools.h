#pragma once

// Display helpers of the user interface. Teeth are FDI numbers everywhere in data and code;
// the Universal number is only a display form.
class TovikGUI_Tools
{
public:
    TovikGUI_Tools() = delete;

    // The Universal number (1 to 32) of an FDI number of a permanent tooth, or 0 for any
    // other number (primary teeth, 0...).
    static int toothNumberToUSNumber(int fdi);
};
