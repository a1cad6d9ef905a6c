// What an import takes and what it refuses: numbers as the billing files
// hold them (fractions of a cent kept to the bit), client ids the firm's
// settings allow (stored the way the firm stores them), settings in their
// ranges, rows the rebuild skips taken with a warning, CSV names in any case.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/error.h"
#include "data/Settings.h"
#include "data/testutil.h"
#include "tools/CsvExport.h"
#include "tools/CsvImport.h"
#include "tools/DataVerify.h"
#include "tools/InputError.h"
#include "tools/testutil.h"

namespace fs = std::filesystem;

namespace tools {
namespace {

using testing::slurp;
using testing::spit;

// The cells of a CSV line without quoted commas.
std::vector<std::string> cells(std::string line) {
    // The test CSVs end lines with CRLF, so a trailing CR is dropped before splitting; quotes stay
    // part of a cell, and a trailing comma yields no final empty cell.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> cells;
    std::istringstream s(line);
    for (std::string c; std::getline(s, c, ',');) cells.push_back(c);
    return cells;
}

// The second line's value of column `column` in a CSV text.
std::string cell(const std::string& csv, const std::string& column) {
    // Only the header and the first data row are read; any later rows are ignored.
    std::istringstream in(csv);
    std::string header, row;
    std::getline(in, header);
    std::getline(in, row);
    const std::vector<std::string> names = cells(header), values = cells(row);
    for (size_t i = 0; i < names.size() && i < values.size(); ++i)
        if (names[i] == column) return values[i];
    // The marker text makes a failing EXPECT_EQ show which column was missing, instead of
    // comparing against an empty string.
    return "<no column " + column + ">";
}

// std::from_chars does not accept a leading '+', so it is skipped first; text must not be empty,
// and if parsing fails the result stays 0.
double nearest(const std::string& text) {
    const char* first = text.data() + (text.front() == '+' ? 1 : 0);
    double v = 0;
    std::from_chars(first, text.data() + text.size(), v);
    return v;
}

// TearDown turns throw-on-error off and puts the client id rules back to key type N and matter
// length 0, so settings one import installs do not carry into the next test.
class ImportRulesTest : public data::testing::TempDirTest {
  protected:
    void TearDown() override {
        TempDirTest::TearDown();
        common::setThrowOnError(false);
        data::installClientIdRules('N', 0);
    }
    // Imports the CSV folder in/ into a fresh data/; the error, or "".
    std::string importIn() {
        // data/ is removed first so every import starts from nothing, and the log is cleared so
        // each test sees only its own warnings.
        fs::remove_all(dir() / "data");
        log_.str("");
        try {
            importDataSet((dir() / "in").string(), (dir() / "data").string(), log_);
        } catch (const InputError& e) {
            // The InputError is kept so tests can check its file, line and field; a successful
            // import leaves error_ as it was.
            error_ = e;
            return e.what();
        }
        return "";
    }
    // Only the one base name is exported into a fresh out/, and that single CSV's text is
    // returned.
    std::string exported(const std::string& baseName) {
        fs::remove_all(dir() / "out");
        exportDataSet((dir() / "data").string(), (dir() / "out").string(), {baseName}, log_);
        return slurp(dir() / "out" / (baseName + ".csv"));
    }
    // in/ is rebuilt holding only the settings file; each test then adds the CSVs it needs.
    void fresh(const std::string& settings) {
        fs::remove_all(dir() / "in");
        spit(dir() / "in/m7custom.csv", settings);
    }
    std::ostringstream log_;
    // Holds the last InputError caught by importIn.
    InputError error_{""};
};

// Money and numbers: any finite decimal below 1e12 in size is the nearest
// double, exported in a form that reads back to the same bits; anything else
// is refused at its file, line and field.
TEST_F(ImportRulesTest, NumbersAreTakenToTheBitOrRefused) {
    // Several values sit on rounding edges: "24.000014999999998" and "0.30000000000000004" must
    // keep their exact doubles rather than come back as shorter neighbours, and "-999999999999.99"
    // is just under the 1e12 size limit.
    const std::vector<std::string> accepted = {"12.345",
                                               "24.000014999999998",
                                               "0.30000000000000004",
                                               "-0.001",
                                               "1e-3",
                                               "40.000015",
                                               "+7.5",
                                               ".5",
                                               "5.",
                                               "-999999999999.99",
                                               "1.5E+3",
                                               "0"};
    // "1e12" reaches the limit and "1e-400" is below the smallest double; the others are not plain
    // decimals, including text with spaces around it.
    const char* refused[] = {"1e300", "nan", "inf", "-inf", "12.3.4", "1,000",
                             "-",     "+",   "e5",  ".",    "+-5",    "1e",
                             "0x10",  " 12", "12 ", "1e12", "1e-400"};
    // A number field and a money field; row i of a file holds client Ai.
    struct Column {
        const char* file;
        const char* field;
    };
    // The same accepted and refused lists run against a number field in m7client and a money field
    // in m7rctalc.
    for (const Column c :
         {Column{"m7client.csv", "HOURLY_RATE"}, Column{"m7rctalc.csv", "TD_AMT_BILLED"}}) {
        const std::string base = fs::path(c.file).stem().string();
        auto csv = [&](const std::vector<std::string>& values) {
            // Each value is quoted so that a text like "1,000" stays one cell and reaches the
            // number parser whole; row i gets CASE_ID A(i+1), e.g. A1, A2.
            std::string text = std::string("CASE_ID,") + c.field + "\r\n";
            for (size_t i = 0; i < values.size(); ++i)
                text += "A" + std::to_string(i + 1) + ",\"" + values[i] + "\"\r\n";
            return text;
        };
        // Key type A admits the letter ids A1, A2, ... used as CASE_IDs here.
        fresh("KEY_TYPE\r\nA\r\n");
        spit(dir() / "in" / c.file, csv(accepted));
        ASSERT_EQ(importIn(), "");
        std::istringstream back(exported(base));
        std::string line;
        std::getline(back, line);
        const std::vector<std::string> header = cells(line);
        // If the field is missing from the exported header, column equals header.size() and the
        // at() call below throws.
        const size_t column =
            static_cast<size_t>(std::find(header.begin(), header.end(), c.field) - header.begin());
        // Exported rows are read in the order the values were written; the bit patterns are
        // compared, so a value that reads back as a neighbouring double fails even if it prints
        // alike.
        for (const std::string& text : accepted) {
            ASSERT_TRUE(std::getline(back, line));
            const std::string value = cells(line).at(column);
            const double a = nearest(text), b = nearest(value);
            EXPECT_EQ(std::bit_cast<uint64_t>(a), std::bit_cast<uint64_t>(b))
                << text << " came back as " << value;
        }
        for (const char* text : refused) {
            SCOPED_TRACE(std::string(c.field) + " '" + text + "'");
            fresh("KEY_TYPE\r\nA\r\n");
            spit(dir() / "in" / c.file, csv({text}));
            ASSERT_NE(importIn(), "");
            EXPECT_EQ(fs::path(error_.file()).filename(), c.file);
            EXPECT_EQ(error_.line(), 2);
            EXPECT_EQ(error_.field(), c.field);
            // A refused import must leave data/ absent or empty.
            EXPECT_TRUE(!fs::exists(dir() / "data") || fs::is_empty(dir() / "data"));
        }
    }
}

// Client ids are judged by the firm's KEY_TYPE and MATTER_LENGTH in every
// file that holds them, and numeric ones are stored right-aligned with every
// matter digit, so an unpadded id reaches the padded record.
TEST_F(ImportRulesTest, ClientIdsFollowTheFirmsSettings) {
    struct Case {
        const char* settings;  // KEY_TYPE,MATTER_LENGTH
        const char* id;
        const char* stored;  // null: refused
    };
    // Numeric ids are stored 12 characters wide with exactly MATTER_LENGTH matter digits: under
    // N,1 "1003" becomes "      1003.0" (6 spaces, 6 characters); under N,2 "1003.2" becomes "
    // 1003.20"; under N,0 "17" gets 10 spaces. An empty id is kept empty.
    const Case cases[] = {
        {"N,1", "      1003.2", "      1003.2"},
        {"N,1", "1003.2", "      1003.2"},
        {"N,1", "  1003.2", "      1003.2"},
        {"N,1", "1003", "      1003.0"},
        {"N,2", "1003.2", "     1003.20"},
        {"N,0", "17", "          17"},
        {"N,1", "", ""},
        {"N,1", "ACME", nullptr},
        {"N,1", "ABC.1", nullptr},
        {"N,1", "  1003.23", nullptr},
        {"N,1", "acme", nullptr},
        {"A,2", "SMITH.1", "SMITH.1"},
        {"A,2", "smith.1", "smith.1"},
        {"A,2", "SMI TH", nullptr},
        {"A,2", ".SMITH", nullptr},
        {"M,2", "AB12.34", "AB12.34"},
        {"M,2", "ab12", "ab12"},
        {"M,2", "AB12.3X", nullptr},
        {"M,0", "AB12", nullptr},
        {"M,0", "", ""},
    };
    // The same cases run against both m7client and m7ledger, since ids are checked in every file
    // that holds them.
    for (const char* file : {"m7client.csv", "m7ledger.csv"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(file) + " " + c.settings + " '" + c.id + "'");
            fresh(std::string("KEY_TYPE,MATTER_LENGTH\r\n") + c.settings + "\r\n");
            // The id is quoted so its leading spaces survive into the import.
            spit(dir() / "in" / file, std::string("CASE_ID\r\n\"") + c.id + "\"\r\n");
            const std::string error = importIn();
            if (c.stored == nullptr) {
                EXPECT_EQ(error_.line(), 2) << error;
                EXPECT_EQ(error_.field(), "CASE_ID") << error;
                EXPECT_NE(error.find("is not a client id this firm can hold"), std::string::npos)
                    << error;
                continue;
            }
            ASSERT_EQ(error, "");
            const std::string base = fs::path(file).stem().string();
            std::string back = cell(exported(base), "CASE_ID");
            // The export may quote the id, for example when it starts with spaces; the quotes are
            // stripped before comparing.
            if (back.size() >= 2 && back.front() == '"') back = back.substr(1, back.size() - 2);
            EXPECT_EQ(back, c.stored);
        }
    }
}

TEST_F(ImportRulesTest, SettingsOutsideTheirRangesAreRefused) {
    struct Case {
        const char* row;  // KEY_TYPE,MATTER_LENGTH,ARCHIVE_PATH
        const char* field;
    };
    // MATTER_LENGTH 0 and 10 are accepted while -1 and 11 are refused. ARCHIVE_PATH values that
    // climb out with "..", are absolute, carry a drive letter or a server name are refused, with
    // either slash. "..arch/" is an ordinary name and is accepted.
    const Case cases[] = {
        {"N,11,", "MATTER_LENGTH"},
        {"N,-1,", "MATTER_LENGTH"},
        {"N,1,../x/", "ARCHIVE_PATH"},
        {"N,1,/srv/other/", "ARCHIVE_PATH"},
        {"N,1,arch/../../x/", "ARCHIVE_PATH"},
        {"N,1,..", "ARCHIVE_PATH"},
        {"N,1,C:\\arch\\", "ARCHIVE_PATH"},
        {"N,1,\\\\server\\arch\\", "ARCHIVE_PATH"},
        {"N,1,arch\\..\\..\\x\\", "ARCHIVE_PATH"},
        {"N,10,arch/sub/", nullptr},
        {"N,0,..arch/", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        fresh(std::string("KEY_TYPE,MATTER_LENGTH,ARCHIVE_PATH\r\n") + c.row + "\r\n");
        const std::string error = importIn();
        if (c.field == nullptr) {
            EXPECT_EQ(error, "");
            continue;
        }
        EXPECT_EQ(error_.field(), c.field) << error;
        EXPECT_EQ(error_.line(), 2) << error;
        if (std::string(c.field) == "ARCHIVE_PATH") {
            EXPECT_NE(error.find("leads outside the data directory"), std::string::npos) << error;
        }
        // Besides an empty data/, the temporary directory must hold nothing but in/ and data/, so
        // no directory was made elsewhere.
        EXPECT_TRUE(!fs::exists(dir() / "data") || fs::is_empty(dir() / "data"));
        for (const auto& e : fs::directory_iterator(dir()))
            EXPECT_TRUE(e.path().filename() == "in" || e.path().filename() == "data") << e.path();
    }
}

// Rows the rebuild skips are imported, each named in a warning with its file,
// line and field, and counted in the summary.
TEST_F(ImportRulesTest, RowsTheRebuildSkipsAreImportedWithAWarning) {
    // Key type A with matter length 0 admits the letter id ACME.
    fresh("KEY_TYPE,MATTER_LENGTH\r\nA,0\r\n");
    spit(dir() / "in/m7client.csv", "CASE_ID\r\nACME\r\n");
    spit(dir() / "in/m7ledger.csv",
         "CASE_ID,REFERENCE_NUMBER,RECORD_TYPE\r\nACME,1,S\r\nacme,2,P\r\nGHOST,1,S\r\n");
    spit(dir() / "in/m7pymalc.csv",
         "CASE_ID,REFERENCE_NUMBER,RECORD_TYPE,AMOUNT\r\n"
         "ACME,1,1,10\r\nACME,1,0,10\r\nACME,2,2000,10\r\nACME,2,-5,10\r\nACME,3,1,10\r\n"
         "ACME,1,1026,1\r\n");
    spit(dir() / "in/m7rctalc.csv", "CASE_ID,RECORD_TYPE\r\nACME,0\r\nACME,1000\r\n");
    spit(dir() / "in/m7arch.csv",
         "CASE_ID,REC_TYPE,TIMEKEEPER,EXPENSE_ADVANCE,CATEGORY_COST_TYPE,AMOUNT\r\n"
         "ACME,F,0,,,-5\r\nACME,F,0,,,5\r\nACME,C,,E,12,-5\r\nACME,C,,E,9,-5\r\n");
    ASSERT_EQ(importIn(), "");
    const std::string log = log_.str();
    // 1 ledger, 4 allocation, 1 receipt-allocation and 2 archive warnings make the 8 counted in
    // the summary.
    const char* expected[] = {
        "m7ledger.csv: line 4: field CASE_ID: client \"GHOST\" is not in m7client",
        "m7pymalc.csv: line 3: field RECORD_TYPE: category 0 is outside 1 to 1026",
        "m7pymalc.csv: line 4: field RECORD_TYPE: category 2000",
        "m7pymalc.csv: line 5: field RECORD_TYPE: category -5",
        "m7pymalc.csv: line 6: field REFERENCE_NUMBER: client \"ACME\" has no ledger entry 3",
        "m7rctalc.csv: line 2: field RECORD_TYPE: timekeeper 0",
        "m7arch.csv: line 2: field TIMEKEEPER: timekeeper 0",
        "m7arch.csv: line 4: field CATEGORY_COST_TYPE: cost type 12",
        "8 warnings: ",
    };
    for (const char* e : expected) EXPECT_NE(log.find(e), std::string::npos) << e << "\n" << log;
    // All six allocation rows are imported even though four of them drew warnings.
    EXPECT_NE(log.find("m7pymalc: 6 records"), std::string::npos) << log;
}

TEST_F(ImportRulesTest, CsvNamesMatchIgnoringCase) {
    // Base names are matched without regard to case, and the settings CSV under its upper-case
    // name still becomes m7custom.dat.
    fresh("KEY_TYPE\r\nA\r\n");
    fs::rename(dir() / "in/m7custom.csv", dir() / "in/M7CUSTOM.CSV");
    spit(dir() / "in/m7Client.Csv", "CASE_ID\r\nACME\r\n");
    spit(dir() / "in/m7pymalc.CSV", "CASE_ID,REFERENCE_NUMBER,RECORD_TYPE\r\nACME,1,1\r\n");
    spit(dir() / "in/m7ledger.csv", "CASE_ID,REFERENCE_NUMBER\r\nACME,1\r\n");
    ASSERT_EQ(importIn(), "");
    EXPECT_NE(log_.str().find("m7client: 1 records"), std::string::npos) << log_.str();
    EXPECT_NE(log_.str().find("m7pymalc: 1 records"), std::string::npos) << log_.str();
    EXPECT_TRUE(fs::exists(dir() / "data/m7custom.dat"));

    // Where names differ by case only, two files name one data file.
    spit(dir() / "in/M7LEDGER.csv", "CASE_ID,REFERENCE_NUMBER\r\nACME,2\r\n");
    // Where the file system ignores case, writing M7LEDGER.csv replaced m7ledger.csv, so both
    // names read back the same bytes.
    if (slurp(dir() / "in/m7ledger.csv") == slurp(dir() / "in/M7LEDGER.csv"))
        return;  // a file system that ignores case: it is one file
    EXPECT_NE(importIn().find("names the same data file"), std::string::npos);
    // With the clash gone, a CSV whose name matches no file of the data set is refused.
    spit(dir() / "in/clients.CSV", "CASE_ID\r\n");
    fs::remove(dir() / "in/M7LEDGER.csv");
    EXPECT_NE(importIn().find("is not a file of the data set"), std::string::npos);
}

// A firm written before the ids were checked: verify names every id its
// settings make invalid and fails.
TEST_F(ImportRulesTest, VerifyFlagsIdsTheSettingsMakeInvalid) {
    // Under A,2 both the letter id ACME and the numeric-looking "      1003.2" are accepted, so
    // verify passes first.
    fresh("KEY_TYPE,MATTER_LENGTH\r\nA,2\r\n");
    spit(dir() / "in/m7client.csv", "CASE_ID\r\nACME\r\n      1003.2\r\n");
    spit(dir() / "in/m7ledger.csv", "CASE_ID,REFERENCE_NUMBER\r\nACME,1\r\n");
    ASSERT_EQ(importIn(), "");
    std::ostringstream before;
    EXPECT_TRUE(verifyDataSet((dir() / "data").string(), before)) << before.str();

    // KEY_TYPE N, MATTER_LENGTH 1 (offsets 9 and 10 of the settings record).
    {
        std::fstream f(dir() / "data/m7custom.dat",
                       std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(9);
        // The settings record is patched directly in the data file, so the ids are judged by new
        // settings without a new import.
        f.write("N\x01\x00", 3);
    }
    std::ostringstream after;
    EXPECT_FALSE(verifyDataSet((dir() / "data").string(), after));
    const std::string out = after.str();
    // Under N,1, ACME is named as invalid in m7client and in m7ledger, "      1003.2" is still
    // valid and must not be named, and m7note is still reported sound.
    EXPECT_NE(out.find("m7client: client ids the settings make invalid"), std::string::npos) << out;
    EXPECT_NE(out.find("record 1: CASE_ID \"ACME\": it holds a letter"), std::string::npos) << out;
    EXPECT_EQ(out.find("1003.2\":"), std::string::npos) << out;
    EXPECT_NE(out.find("m7ledger: client ids the settings make invalid"), std::string::npos) << out;
    EXPECT_NE(out.find("m7note: sound"), std::string::npos) << out;
}

}  // namespace
}  // namespace tools
