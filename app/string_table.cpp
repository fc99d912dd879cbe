/*
 * Fills every %1 of a string-table text; each search resumes past the last insert, so an insert
 * that itself holds %1 stays as it is, e.g. "%1と%1" with "A" gives "AとA".
 */
#include "app/string_table.h"

std::u16string FormatString1(std::u16string format, const std::u16string& insert) {
    for (std::size_t at = format.find(u"%1"); at != std::u16string::npos;
         at = format.find(u"%1", at + insert.size())) {
        format.replace(at, 2, insert);
    }
    return format;
}
