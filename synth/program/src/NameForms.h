#pragma once
// Shared helpers of the name tables: five forms per name, longest first.

#include <cstdint>
#include <string>
#include <string_view>

// Long, medium, short, eight and four forms. A null long form marks a table
// row that names no parameter.
using NameForms = const char* const[5];

// The reserved name given to table rows without a parameter.
extern const char* const kReservedName[5];

// Position 0..4 of the form for a snapped length, or -1.
int formIndexForLength(int32_t snappedLength);

// Common tail of every name function: snaps `length`, takes the chosen form
// of `forms` (the reserved name for a null row) and, for a named row, the
// `suffix`; cuts the result to the snapped length.
bool assignNameForm(std::string& out, int32_t length, const char* const* forms, std::string_view suffix = {});

// The same with a form already composed by the caller (`composeForm` gets the
// form position 0..4).
template <typename Compose>
bool assignComposedName(std::string& out, int32_t length, Compose composeForm, std::string_view suffix = {});

int32_t snapNameLength(int32_t length);

template <typename Compose>
bool assignComposedName(std::string& out, int32_t length, Compose composeForm, std::string_view suffix) {
    const int32_t snapped = snapNameLength(length);
    const int form = formIndexForLength(snapped);
    if (form < 0) {
        out.clear();
        return false;
    }
    std::string text = composeForm(form);
    text.append(suffix);
    if (text.size() > static_cast<std::size_t>(snapped)) text.resize(static_cast<std::size_t>(snapped));
    out = std::move(text);
    return true;
}
