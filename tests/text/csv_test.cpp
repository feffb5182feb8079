/*
 * Checks that a CSV field is written bare unless it holds a comma, a quote or a line break
 * character, both alone and appended to a line.
 */
#include "text/csv.h"

#include <gtest/gtest.h>

#include <string>

namespace qz::text {
namespace {

TEST(CsvField, QuotesAFieldOnlyWhenItNeedsIt) {
    const struct {
        const char* field;
        const char* written;
    } cases[] = {
        {"14.7", "14.7"},
        {"", ""},
        {"a b;c'd", "a b;c'd"},
        {"1,5", "\"1,5\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\r\nlines", "\"two\r\nlines\""},
        {"cr\ronly", "\"cr\ronly\""},
        {"\"", "\"\"\"\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(csv_field(c.field), c.written) << c.field;
        // Appended after text already there, the earlier text stays as it was.
        std::string line = "a,";
        // Only the field is added, with no separator of its own: an empty field leaves the line as
        // "a,".
        append_csv_field(line, c.field);
        EXPECT_EQ(line, std::string("a,") + c.written) << c.field;
    }
}

}  // namespace
}  // namespace qz::text
