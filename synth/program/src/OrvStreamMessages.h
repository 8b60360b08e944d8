#pragma once
// The messages of the file service, shown through the application catalog
// in a box with an OK button and no icon.

inline constexpr const char* kTooManyProgramsMessage =
    "The file names more programs than the bank holds and couldn't be read.";

// Translates the key and shows it; the key must be a string literal.
void showStreamMessage(const char* key);
