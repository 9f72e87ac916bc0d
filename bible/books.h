#pragma once

#include <array>

namespace bible {

// One row of the book table: the names shown to the operator, the lower-case
// unaccented aliases accepted when typing ("|"-separated), and the book code
// used by API.Bible. All strings are UTF-8.
struct Book {
    const char* english;
    const char* spanish;
    const char* aliases;
    const char* code;
};

constexpr int bookCount = 66;

// The 66 books in canonical Protestant order; row i is book index i, the index
// used by Ref and by the built-in Bibles. Constant, safe from any thread.
const std::array<Book, bookCount>& books();

}  // namespace bible
