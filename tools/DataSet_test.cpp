// Import, export and verify over real data files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "common/error.h"
#include "data/Field.h"
#include "data/FileRegistry.h"
#include "data/KeyedFileObj.h"
#include "data/testutil.h"
#include "tools/CsvExport.h"
#include "tools/CsvImport.h"
#include "tools/CsvReader.h"
#include "tools/DataDir.h"
#include "tools/DataVerify.h"
#include "tools/FirmGenerator.h"
#include "tools/InputError.h"
#include "tools/testutil.h"

namespace fs = std::filesystem;

namespace tools {
namespace {

using testing::slurp;
using testing::spit;

std::map<std::string, std::string> csvFiles(const fs::path& dir) {
    return testing::filesIn(dir, ".csv");
}

// Every path is under root_, the test's temporary directory. Import and export logs gather in
// log_, which no test here reads back.
class DataSetTest : public data::testing::TempDirTest {
  protected:
    void SetUp() override {
        TempDirTest::SetUp();
        root_ = dir();
    }
    void TearDown() override {
        TempDirTest::TearDown();
        common::setThrowOnError(false);
    }
    void import(const fs::path& csv, const fs::path& data) {
        importDataSet(csv.string(), data.string(), log_);
    }
    void exportAll(const fs::path& data, const fs::path& csv) {
        exportDataSet(data.string(), csv.string(), {}, log_);
    }
    fs::path root_;
    std::ostringstream log_;
};

// Values at the edges of their fields: blanks, quotes, commas and line
// breaks in texts, a scrambled user id, a money value that the cleaning rule
// would change, dates and empty dates, an archive under a sub-directory.
const std::map<std::string, std::string> kEdgeFixture = {
    {"m7custom.csv",
     "KEY_TYPE,MATTER_LENGTH,ARCHIVE_PATH,CLIENT_PROMPT\r\nN,2,arch/,\"CLIENT, ID\"\r\n"},
    {"m7client.csv",
     "CASE_ID,NAME,RA_BY_INVOICE,DATE_OPEN,LEDG_REFERENCE_NUM,HOURLY_RATE\r\n"
     "     1001.01,\"  Baker \"\"&\"\" Sons, Ltd\",1,02/29/2000,2,0.1\r\n"
     "     1002.01,Carv\xC3\xA9r \xE2\x82\xAC,0,,0,1e+11\r\n"},
    {"m7note.csv", "CASE_ID,RECORD_TYPE,NOTE_TEXT\r\n     1001.01,A,\"line one\nline, two\"\r\n"},
    {"m7secclt.csv", "CASE_ID,USER_ID\r\n     1001.01,JSMITH\r\n     1001.01,ABCDEFGH\r\n"},
    {"m7ledger.csv",
     "_SEQUENCE_NO,CASE_ID,REFERENCE_NUMBER,RECORD_TYPE,DATE,STATEMENT_NUMBER,FEE_AMT_PYMT_LEFT\r\n"
     "1,     1001.01,1,S,12/31/1999,10,-0.000001\r\n"
     "2,     1001.01,2,P,01/15/2000,10,-2147483648\r\n"},
    {"m7pymalc.csv",
     "CASE_ID,REFERENCE_NUMBER,RECORD_TYPE,AMOUNT\r\n     1001.01,1,1000,0.30000000000000004\r\n"},
    {"m7arch.csv",
     "CASE_ID,REC_TYPE,AMOUNT,BILL_STMT_NUMBER,STATEMENT_DATE,DESCRIPTION\r\n"
     "     1001.01,F,-25,10,12/31/1999,Courtesy credit\r\n"},
};

TEST_F(DataSetTest, ExportThenImportGivesTheSameCsvAndRecords) {
    // The hand-made edge fixture and a generated firm each go through import, export, import and
    // export; both exports and the data file sizes must agree.
    for (auto& [name, text] : kEdgeFixture) spit(root_ / "in" / name, text);
    generateFirm((root_ / "gen").string(), {25, 4});
    for (const char* set : {"in", "gen"}) {
        SCOPED_TRACE(set);
        const fs::path base = root_ / set;
        import(base, base / "d1");
        exportAll(base / "d1", base / "x1");
        import(base / "x1", base / "d2");
        exportAll(base / "d2", base / "x2");
        auto first = csvFiles(base / "x1");
        // Nine CSV files come out even though the fixture gives seven, so files the input lacked
        // are exported too.
        EXPECT_EQ(first.size(), 9u);
        EXPECT_EQ(first, csvFiles(base / "x2"));
        // The second import, made from the export, must give data files the same size as the first
        // import.
        for (const char* f : {"m7custom.dat", "m7client.dat", "m7ledger.dat", "m7secclt.dat"})
            EXPECT_EQ(fs::file_size(base / "d1" / f), fs::file_size(base / "d2" / f)) << f;
    }
    // The edge values survive as written.
    const std::string ledger = slurp(root_ / "in/x1/m7ledger.csv");
    // The date and statement number come back as given, columns absent from the input come back
    // empty or 0, and -0.000001 is written as -1e-06.
    EXPECT_NE(ledger.find(",12/31/1999,10,,0,0,0,-1e-06,"), std::string::npos) << ledger;
    // A sum of cents with its floating-point noise is kept to the bit.
    EXPECT_NE(slurp(root_ / "in/x1/m7pymalc.csv").find(",0.30000000000000004,"), std::string::npos);
    // UTF-8 in the CSV, Windows-1252 in the data file.
    EXPECT_NE(slurp(root_ / "in/x1/m7client.csv").find(",Carv\xC3\xA9r \xE2\x82\xAC,"),
              std::string::npos);
    // In the data file the same name takes one byte for é and one for €.
    EXPECT_NE(slurp(root_ / "in/d1/m7client.dat").find("Carv\xE9r \x80"), std::string::npos);
    // Leading blanks, doubled quotes and the comma all survive inside one quoted field.
    EXPECT_NE(slurp(root_ / "in/x1/m7client.csv").find("\"  Baker \"\"&\"\" Sons, Ltd\""),
              std::string::npos);
    // The USER_ID that is scrambled in the data file comes back as plain text.
    EXPECT_NE(slurp(root_ / "in/x1/m7secclt.csv").find(",ABCDEFGH\r\n"), std::string::npos);
    EXPECT_NE(slurp(root_ / "in/x1/m7custom.csv").find("MERL91"), std::string::npos);
    // ARCHIVE_PATH arch/ in the settings puts m7arch under that sub-directory of the data set.
    EXPECT_TRUE(fs::exists(root_ / "in/d1/arch/m7arch.dat"));
    EXPECT_EQ(fs::file_size(root_ / "in/d1/m7custom.dat"), 10520u);
}

TEST_F(DataSetTest, BadInputStopsWithFileLineAndFieldAndLeavesNothing) {
    const std::string client = "CASE_ID,NAME,PRIM_ATTY,DATE_OPEN,HOURLY_RATE\r\n";
    struct Case {
        const char* what;
        const char* file;
        std::string text;
        long line;
        const char* field;
    };
    // Each case gives the file the error must name, the 1-based line and the field. An empty field
    // means the error concerns the whole row, such as a duplicate key or a second settings row.
    const Case cases[] = {
        {"unknown column", "m7client.csv", "CASE_ID,NICKNAME\r\nA1,x\r\n", 1, "NICKNAME"},
        {"malformed line", "m7client.csv", client + "A1,\"Baker\"x,1,,0\r\n", 2, "NAME"},
        {"field count", "m7client.csv", client + "A1,Baker,1\r\n", 2, "DATE_OPEN"},
        {"text too long", "m7client.csv", client + "A1," + std::string(51, 'x') + ",1,,0\r\n", 2,
         "NAME"},
        {"client id too long", "m7client.csv", client + "ABCDEFGHIJKLM,B,1,,0\r\n", 2, "CASE_ID"},
        {"bad date", "m7client.csv", client + "A1,B,1,02/30/2001,0\r\n", 2, "DATE_OPEN"},
        {"two-digit year", "m7client.csv", client + "A1,B,1,02/03/01,0\r\n", 2, "DATE_OPEN"},
        {"short out of range", "m7client.csv", client + "A1,B,40000,,0\r\n", 2, "PRIM_ATTY"},
        {"not a number", "m7client.csv", client + "A1,B,1,,12.5.0\r\n", 2, "HOURLY_RATE"},
        {"number out of range", "m7client.csv", client + "A1,B,1,,1e999\r\n", 2, "HOURLY_RATE"},
        {"not a switch", "m7client.csv", "CASE_ID,INACTIVE\r\nA1,2\r\n", 2, "INACTIVE"},
        {"duplicate unique key", "m7client.csv", client + "A1,B,1,,0\r\n\r\nA1,C,2,,0\r\n", 4, ""},
        {"serial repeats", "m7ledger.csv",
         "_SEQUENCE_NO,CASE_ID,REFERENCE_NUMBER\r\n7,A1,1\r\n3,A1,2\r\n7,A1,3\r\n", 4,
         "_SEQUENCE_NO"},
        {"serial not positive", "m7ledger.csv", "_SEQUENCE_NO,CASE_ID\r\n0,A1\r\n", 2,
         "_SEQUENCE_NO"},
        {"serial negative", "m7ledger.csv", "_SEQUENCE_NO,CASE_ID\r\n-4,A1\r\n", 2, "_SEQUENCE_NO"},
        {"serial empty", "m7ledger.csv", "_SEQUENCE_NO,CASE_ID\r\n1,A1\r\n,A2\r\n", 3,
         "_SEQUENCE_NO"},
        {"serial not a number", "m7ledger.csv", "_SEQUENCE_NO,CASE_ID\r\n1x,A1\r\n", 2,
         "_SEQUENCE_NO"},
        {"serial too big", "m7ledger.csv", "_SEQUENCE_NO,CASE_ID\r\n2147483648,A1\r\n", 2,
         "_SEQUENCE_NO"},
        {"serial repeats in a file with text", "m7arch.csv",
         "_SEQUENCE_NO,CASE_ID,DESCRIPTION\r\n4,A1,x\r\n4,A1,y\r\n", 3, "_SEQUENCE_NO"},
        {"free serial, duplicate key", "m7ledger.csv",
         "_SEQUENCE_NO,CASE_ID,REFERENCE_NUMBER\r\n2,A1,1\r\n1,A1,1\r\n", 3, ""},
        {"two settings rows", "m7custom.csv", "KEY_TYPE\r\nN\r\nA\r\n", 3, ""},
        {"money too large", "m7pymalc.csv", "CASE_ID,AMOUNT\r\nA1,1e300\r\n", 2, "AMOUNT"},
        {"money just out of range", "m7pymalc.csv", "CASE_ID,AMOUNT\r\nA1,-1000000000000\r\n", 2,
         "AMOUNT"},
        {"control byte in a text", "m7client.csv", client + "A1,Ba\x07ker,1,,0\r\n", 2, "NAME"},
        {"line break in a one-line text", "m7client.csv", client + "A1,\"Ba\nker\",1,,0\r\n", 2,
         "NAME"},
        {"text not UTF-8", "m7client.csv", client + "A1,Caf\xE9,1,,0\r\n", 2, "NAME"},
        {"character outside the code page", "m7client.csv", client + "A1,\xE2\x84\x96 1,1,,0\r\n",
         2, "NAME"},
        {"missing key column", "m7client.csv", "NAME\r\nBaker\r\nCarver\r\n", 1, "CASE_ID"},
        {"overlong line", "m7note.csv",
         "CASE_ID,NOTE_TEXT\r\nA1,\"" + std::string(CsvReader::kMaxRecordBytes, 'x') + "\"\r\n", 2,
         "NOTE_TEXT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(root_ / "in");
        fs::remove_all(root_ / "data");
        spit(root_ / "in/m7custom.csv", "KEY_TYPE\r\nA\r\n");
        spit(root_ / "in" / c.file, c.text);
        try {
            import(root_ / "in", root_ / "data");
            ADD_FAILURE() << "imported";
        } catch (const InputError& e) {
            EXPECT_EQ(fs::path(e.file()).filename(), c.file) << e.what();
            EXPECT_EQ(e.line(), c.line) << e.what();
            EXPECT_EQ(e.field(), c.field) << e.what();
        }
        // A failed import leaves either no data directory or an empty one.
        EXPECT_TRUE(!fs::exists(root_ / "data") || fs::is_empty(root_ / "data"));
    }
}

// Given serial numbers out of row order and with gaps are kept: export lists
// the records by serial number with their values, a second round gives the
// same bytes, and a later add continues above the largest number.
TEST_F(DataSetTest, GivenSerialNumbersAreKeptThroughExportAndImport) {
    // Serial numbers 5, 2, 900 and 1 in row order, with gaps. m7arch is the case of a file with
    // text.
    spit(root_ / "in/m7ledger.csv",
         "_SEQUENCE_NO,CASE_ID,REFERENCE_NUMBER,RECORD_TYPE\r\n"
         "5,A1,50,S\r\n2,A1,20,P\r\n900,B2,9000,S\r\n1,A1,10,W\r\n");
    spit(root_ / "in/m7arch.csv",
         "_SEQUENCE_NO,CASE_ID,DESCRIPTION\r\n30,A1,thirty\r\n10,A1,ten\r\n");
    import(root_ / "in", root_ / "d1");
    exportAll(root_ / "d1", root_ / "x1");
    import(root_ / "x1", root_ / "d2");
    exportAll(root_ / "d2", root_ / "x2");
    // The second round gives the same CSV bytes as the first.
    EXPECT_EQ(csvFiles(root_ / "x1"), csvFiles(root_ / "x2"));

    // Serial number and reference number of each exported ledger row.
    auto leading = [](const std::string& csv, int columns) {
        std::vector<std::string> rows;
        std::istringstream in(csv);
        std::string line;
        std::getline(in, line);  // header
        while (std::getline(in, line)) {
            size_t at = 0;
            // Moves past `columns` commas and keeps the text before the last of them, so
            // "1,A1,10,W" with columns 3 gives "1,A1,10".
            for (int c = 0; c < columns; ++c) at = line.find(',', at) + 1;
            rows.push_back(line.substr(0, at - 1));
        }
        return rows;
    };
    // Rows come out in serial-number order, not the input's row order, each with its own values.
    EXPECT_EQ(leading(slurp(root_ / "x1/m7ledger.csv"), 3),
              (std::vector<std::string>{"1,A1,10", "2,A1,20", "5,A1,50", "900,B2,9000"}));
    std::vector<std::string> arch = leading(slurp(root_ / "x1/m7arch.csv"), 2);
    EXPECT_EQ(arch, (std::vector<std::string>{"10,A1", "30,A1"}));
    EXPECT_NE(slurp(root_ / "x1/m7arch.csv").find("ten"), std::string::npos);

    // A record added after the import gets the number after the largest.
    WorkingDirectory cd((root_ / "d2").string());
    // The engine works on the files of the working directory set just above.
    EngineSession engine;
    const data::BillingFileInfo* ledger = data::findBillingFile("m7ledger");
    ASSERT_NE(ledger, nullptr);
    data::KeyedFileObj file(*ledger->def, "m7ledger", ledger->openFlags);
    const data::ClientIdField caseId(*ledger->def, "CASE_ID");
    // A blank record with only the client id set is enough for an add.
    file.defaultRecord().initializeRecord();
    caseId.set(file.defaultRecord(), "C3");
    ASSERT_EQ(file.addRecord(), 1);
    // 900 was the largest serial number imported, so the next one is 901.
    EXPECT_EQ(file.getCurrSeqNo(), 901u);
}

TEST_F(DataSetTest, ImportRefusesADirectoryThatHoldsDataFiles) {
    generateFirm((root_ / "in").string(), {3, 1});
    // A leftover index makes the target a directory that holds data files. The import must refuse
    // before writing anything, leaving the old index and writing no new data file.
    spit(root_ / "data/m7ledger.idx", "old");
    EXPECT_THROW(import(root_ / "in", root_ / "data"), InputError);
    EXPECT_EQ(slurp(root_ / "data/m7ledger.idx"), "old");
    EXPECT_FALSE(fs::exists(root_ / "data/m7client.dat"));
    // An unknown CSV name in the input is refused even when the target is new.
    spit(root_ / "in/m7clients.csv", "CASE_ID\r\n");  // misspelt file name
    EXPECT_THROW(import(root_ / "in", root_ / "other"), InputError);
}

TEST_F(DataSetTest, VerifyPassesFreshDataAndReportsADamagedIndex) {
    generateFirm((root_ / "in").string(), {20, 5});
    import(root_ / "in", root_ / "data");
    std::ostringstream out;
    EXPECT_TRUE(verifyDataSet((root_ / "data").string(), out)) << out.str();

    const fs::path idx = root_ / "data/m7ledger.idx";
    std::string bytes = slurp(idx);
    // Scrambles 64 bytes from the middle of the index and leaves its length as it was.
    for (size_t i = bytes.size() / 2; i < bytes.size() / 2 + 64; ++i) bytes[i] ^= 0x5A;
    spit(idx, bytes);
    std::ostringstream damaged;
    EXPECT_FALSE(verifyDataSet((root_ / "data").string(), damaged));
    EXPECT_NE(damaged.str().find("m7ledger: damaged"), std::string::npos) << damaged.str();
    // Damage in one file does not stop the other files from being checked.
    EXPECT_NE(damaged.str().find("m7client: sound"), std::string::npos) << damaged.str();

    // Export refuses the damaged file and says why.
    try {
        exportDataSet((root_ / "data").string(), (root_ / "out").string(), {"m7ledger"}, log_);
        ADD_FAILURE() << "exported";
    } catch (const InputError& e) {
        EXPECT_NE(std::string(e.what()).find("m7ledger is damaged"), std::string::npos);
    }
    // The refused export writes no CSV for the damaged file.
    EXPECT_FALSE(fs::exists(root_ / "out/m7ledger.csv"));
    // An unknown file name is refused as input.
    EXPECT_THROW(
        exportDataSet((root_ / "data").string(), (root_ / "out").string(), {"m7nothing"}, log_),
        InputError);
}

}  // namespace
}  // namespace tools
