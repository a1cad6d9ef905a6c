// docs/csv-format.md lists every column of every CSV file with its type; the
// list must stay the field tables' own.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/testutil.h"
#include "data/CustomFileObj.h"
#include "data/FieldDef.h"
#include "data/FileRegistry.h"

namespace tools {
namespace {

// The type column's first words for each field type code.
std::string typeWords(int16_t type) {
    switch (type) {
        case data::kFixedText:
            return "text";
        case data::kVariableText:
            return "long text";
        case data::kCharCode:
            return "code";
        case data::kSwitch:
            return "switch";
        case data::kShortInt:
            return "short integer";
        case data::kLongInt:
            return "integer";
        case data::kNumber:
            return "number";
        case data::kMoney:
            return "money (dollars)";
        case data::kDate:
            return "date";
        case data::kClientId:
            return "client id";
        // An unlisted type code gives "NAME ?", which then has to match the documented text.
        default:
            return "?";
    }
}

// The expected "NAME type" strings of a table in field order. Keyed files start with the
// _SEQUENCE_NO column that the exporter writes first. A fixed text field of length 31 is listed as
// "text (30)", and a variable text field of length 500 as "long text (500)".
std::vector<std::string> tableColumns(const data::FileDefObject& def, bool keyed) {
    std::vector<std::string> columns;
    if (keyed) columns.push_back("_SEQUENCE_NO serial number");
    for (const data::FieldInfo& f : def.fields()) {
        std::string type = typeWords(f.type);
        if (f.type == data::kFixedText) type += " (" + std::to_string(f.length - 1) + ")";
        if (f.type == data::kVariableText) type += " (" + std::to_string(f.length) + ")";
        columns.push_back(std::string(f.name) + " " + type);
    }
    return columns;
}

// The rows "| `NAME` | type |" of the "## Every column" section, by file,
// as "NAME type": the type's words before the comma, and for texts the
// length from "at most N characters".
std::map<std::string, std::vector<std::string>> documentedColumns() {
    std::istringstream doc(testutil::readFile(MK_SOURCE_DIR "/docs/csv-format.md"));
    std::map<std::string, std::vector<std::string>> columns;
    std::string line;
    std::string file;
    bool inSection = false;
    while (std::getline(doc, line)) {
        // Every "## " heading switches the section, so only rows up to the next one count.
        if (line.starts_with("## ")) inSection = line == "## Every column";
        if (!inSection) continue;
        // A "### " heading names the file that the rows after it belong to.
        if (line.starts_with("### ")) file = line.substr(4);
        if (!line.starts_with("| `")) continue;
        const size_t nameEnd = line.find('`', 3);
        // For "| `ID` | integer |", nameEnd is 5. The type starts at 9, past "` | ", and runs 18 -
        // 5 - 6 = 7 characters, so it is "integer" without the closing " |".
        const std::string type = line.substr(nameEnd + 4, line.size() - nameEnd - 6);
        std::string words = type.substr(0, type.find(','));
        const size_t atMost = type.find("at most ");
        if ((words == "text" || words == "long text") && atMost != std::string::npos)
            words += " (" + type.substr(atMost + 8, type.find(' ', atMost + 8) - atMost - 8) + ")";
        columns[file].push_back(line.substr(3, nameEnd - 3) + " " + words);
    }
    return columns;
}

// The size check fails on a documented file that no table has. The per-file check then needs the
// same columns in the same order.
TEST(CsvFormatDoc, EveryColumnOfEveryFileIsListedWithItsType) {
    const auto documented = documentedColumns();
    std::map<std::string, std::vector<std::string>> expected;
    expected["m7custom"] = tableColumns(data::CustomRecObj::fileDef(), false);
    for (const data::BillingFileInfo& info : data::billingFiles())
        expected[info.baseName] = tableColumns(*info.def, true);
    ASSERT_EQ(documented.size(), expected.size());
    for (const auto& [file, columns] : expected) {
        SCOPED_TRACE(file);
        ASSERT_TRUE(documented.count(file));
        EXPECT_EQ(documented.at(file), columns);
    }
}

}  // namespace
}  // namespace tools
