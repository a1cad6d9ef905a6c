#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/CsvReader.h"
#include "tools/CsvWriter.h"
#include "tools/InputError.h"
#include "tools/testutil.h"

namespace tools {
namespace {

std::vector<CsvRow> readAll(const std::string& text, size_t chunk = CsvReader::kChunk) {
    CsvReader r("t.csv", text, chunk);
    EXPECT_TRUE(r.readHeader());
    std::vector<CsvRow> rows;
    CsvRow row;
    while (r.next(&row)) rows.push_back(row);
    return rows;
}

// The file is read in chunks: every chunk size, down to one character, must
// read the same records, whatever falls on a chunk boundary.
const size_t kChunkSizes[] = {1, 2, 3, 7, CsvReader::kChunk};

TEST(CsvReader, QuotesCommasLineBreaksAndLineNumbers) {
    for (size_t chunk : kChunkSizes) {
        SCOPED_TRACE(chunk);
        auto rows = readAll(
            "\xEF\xBB\xBF"
            "A,B,C\r\n"
            "1,\" lead, comma\",\"say \"\"hi\"\"\"\r\n"
            "\n"
            "2,\"two\r\nlines\",\n"
            "3,,last",
            chunk);
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_EQ(rows[0].fields, (std::vector<std::string>{"1", " lead, comma", "say \"hi\""}));
        EXPECT_EQ(rows[0].line, 2);
        EXPECT_EQ(rows[1].fields, (std::vector<std::string>{"2", "two\r\nlines", ""}));
        EXPECT_EQ(rows[1].line, 4);
        EXPECT_EQ(rows[2].fields, (std::vector<std::string>{"3", "", "last"}));
        EXPECT_EQ(rows[2].line, 6);
    }
}

TEST(CsvReader, MalformedInputNamesLineAndField) {
    struct Case {
        const char* text;
        long line;
        const char* field;
    };
    const Case cases[] = {
        {"A,B\n1,\"open\n", 2, "B"},    // quote never closed
        {"A,B\n1,\"x\"y\n", 2, "B"},    // text after the closing quote
        {"A,B\n1,x\"y\n", 2, "B"},      // quote inside an unquoted field
        {"A,B\n1,2\n1,2,3\n", 3, "3"},  // too many fields
        {"A,B\n1\n", 2, "B"},           // too few fields
        {"A,B\n1,x\ry\n", 2, "B"},      // stray carriage return
        {"A,A\n", 1, "A"},              // column twice
    };
    for (const Case& c : cases)
        for (size_t chunk : kChunkSizes) {
            SCOPED_TRACE(c.text);
            SCOPED_TRACE(chunk);
            try {
                readAll(c.text, chunk);
                ADD_FAILURE() << "no error";
            } catch (const InputError& e) {
                EXPECT_EQ(e.file(), "t.csv");
                EXPECT_EQ(e.line(), c.line);
                EXPECT_EQ(e.field(), c.field);
            }
        }
}

TEST(CsvWriter, QuotesOnlyWhatNeedsItAndReadsBack) {
    const std::vector<std::string> fields{"plain", "  blanks kept", "a,b", "q\"q", "l1\nl2", ""};
    CsvWriter w;
    w.writeRow({"1", "2", "3", "4", "5", "6"});
    w.writeRow(fields);
    EXPECT_EQ(w.text(), "1,2,3,4,5,6\r\nplain,  blanks kept,\"a,b\",\"q\"\"q\",\"l1\nl2\",\r\n");
    auto rows = readAll(w.text());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].fields, fields);
}

// A file written in pieces appears whole at commit and not at all when the
// writing stops on the way; an older file of the name stays until commit.
TEST(CsvFile, AppearsWholeAtCommitOrNotAtAll) {
    testutil::ScratchDir dir;
    const std::string row(1000, 'x');
    auto writeRows = [&](CsvFile& f, const std::string& text) {
        for (int i = 0; i < 3000; ++i) {  // about 3 MB: written in several pieces
            f.csv().writeRow({std::to_string(i), text});
            f.flushIfLarge();
        }
    };
    {
        CsvFile f("a.csv");
        writeRows(f, row);
        f.commit();
    }
    const std::string whole = testing::slurp("a.csv");
    CsvWriter inMemory;
    for (int i = 0; i < 3000; ++i) inMemory.writeRow({std::to_string(i), row});
    EXPECT_EQ(whole, inMemory.text());
    {
        CsvFile f("a.csv");
        writeRows(f, "other");  // never committed
    }
    EXPECT_EQ(testing::slurp("a.csv"), whole);
    EXPECT_EQ(testing::filesIn(dir.path()).size(), 1u);
}

TEST(FormatDouble, ShortestTextThatReadsBack) {
    EXPECT_EQ(formatDouble(0.0), "0");
    EXPECT_EQ(formatDouble(123.45), "123.45");
    EXPECT_EQ(formatDouble(-0.1), "-0.1");
    EXPECT_EQ(formatDouble(0.1 + 0.2), "0.30000000000000004");
    EXPECT_EQ(formatDouble(1e21), "1e+21");
}

}  // namespace
}  // namespace tools
