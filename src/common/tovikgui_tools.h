#pragma once

class QLabel;
class societe;

// Display helpers of the user interface. Teeth are FDI numbers everywhere in data and code;
// the Universal number is only a display form.
class TovikGUI_Tools
{
public:
    TovikGUI_Tools() = delete;

    // The Universal number (1 to 32) of an FDI number of a permanent tooth, or 0 for any
    // other number (primary teeth, 0...).
    static int toothNumberToUSNumber(int fdi);

    // The company address dialog: the user picks an address by search or on the map and
    // confirms it; it is then in the company object and stored locally and on the cloud.
    // 1 when confirmed and stored, else 0. Defined by the labs library (societeaddress.cpp),
    // which callers link: it needs the map object.
    static int setSocieteAddress(societe* soc);

    // Keeps a word-wrapped label at least as high as its lines need at its current width, for
    // layouts that do not ask their items for a height at a width (tab pages, dialogs of a fixed
    // size).
    static void keepWrappedHeight(QLabel* label);
};
