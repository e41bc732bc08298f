#pragma once

#include <QtGlobal>

// A grid model that can tell cheaply which cells of a column show the same text: fitting a
// column measures one cell of each key instead of formatting and measuring every cell.
class ShownKeys {
public:
    static constexpr quint64 NoKey = ~quint64(0);
    virtual ~ShownKeys() = default;
    // A key of the text a cell shows: two cells of one column with the same key show the same
    // text (their fonts are told apart by the fitting). NoKey: the cell is measured itself.
    virtual quint64 shownKey(int row, int column) const = 0;
    // False when no cell of the column with a key has a font of its own (they all show in the
    // grid's font): fitting then asks none of them for its font.
    virtual bool keyedFonts(int column) const {
        Q_UNUSED(column);
        return true;
    }
};
