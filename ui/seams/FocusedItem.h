// What a feature may ask the main window about the transaction the user is on, without knowing
// the window's class: the main frame implements it, and a dialog finds it among the top-level
// widgets.
#pragma once

struct HttpItem;

class FocusedItemSource {
public:
    virtual ~FocusedItemSource() = default;
    // The item of the current grid's focused row, or null.
    virtual HttpItem* GetSelectedItem() const = 0;
};
