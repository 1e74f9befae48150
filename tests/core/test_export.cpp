// Export as CSV and JSON Lines: the rows read back as the catalogue holds them, with names from
// hostile media, through our own RFC 4180 and JSON readers and through Python's csv module.

#include "Test_Medium.h"
#include "Test_Support.h"

#include "report/U_CD_Export.h"
#include "store/U_CD_Dm_Disk_List.h"
#include "store/U_CD_Dm_Wrapper.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>

namespace zavrin {
namespace {

using test::TNode;
using TRecord = std::vector<std::string>;

// RFC 4180: records end in CR LF, quoted fields may hold commas, CR LF and doubled quotes. Fails
// the test on anything else (a bare LF, a quote inside an unquoted field).
std::vector<TRecord> Parse_Csv(const std::string& text) {
    std::vector<TRecord> records;
    TRecord record;
    std::string field;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '"') {
            ++i;
            for (;;) {
                if (i >= text.size()) {
                    ADD_FAILURE() << "unterminated quote";
                    return records;
                }
                if (text[i] == '"') {
                    if (i + 1 < text.size() && text[i + 1] == '"') {
                        field += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += text[i++];
            }
        } else {
            while (i < text.size() && text[i] != ',' && text[i] != '\r' && text[i] != '\n') {
                EXPECT_NE(text[i], '"') << "a quote in an unquoted field";
                field += text[i++];
            }
        }
        if (i < text.size() && text[i] == ',') {
            record.push_back(std::move(field));
            field.clear();
            ++i;
            continue;
        }
        EXPECT_TRUE(i + 1 < text.size() && text[i] == '\r' && text[i + 1] == '\n')
            << "a record must end in CR LF";
        record.push_back(std::move(field));
        field.clear();
        records.push_back(std::move(record));
        record.clear();
        i += 2;
    }
    return records;
}

// The values of one JSON Lines object of ours (flat: strings, integers, null), in order, as text;
// null reads as "", numbers must be bare digits.
TRecord Parse_Json_Line(const std::string& line) {
    TRecord values;
    size_t i = 0;
    auto expect = [&](char c) {
        EXPECT_LT(i, line.size());
        EXPECT_EQ(line[i], c) << "at " << i << " of " << line;
        ++i;
    };
    auto string = [&] {
        std::string out;
        expect('"');
        while (i < line.size() && line[i] != '"') {
            const unsigned char c = static_cast<unsigned char>(line[i]);
            EXPECT_GE(c, 0x20) << "a raw control character in " << line;
            if (c != '\\') {
                out += line[i++];
                continue;
            }
            const char e = line[i + 1];
            i += 2;
            if (e == 'u') {
                const unsigned cp = std::stoul(line.substr(i, 4), nullptr, 16);
                i += 4;
                EXPECT_LT(cp, 0x800u); // ours escapes controls only
                if (cp < 0x80) {
                    out += char(cp);
                } else {
                    out += char(0xC0 | (cp >> 6));
                    out += char(0x80 | (cp & 0x3F));
                }
            } else {
                out += e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : e;
            }
        }
        expect('"');
        return out;
    };
    expect('{');
    while (i < line.size() && line[i] != '}') {
        if (!values.empty()) expect(',');
        string(); // the key
        expect(':');
        if (line[i] == '"') {
            values.push_back(string());
        } else if (line.compare(i, 4, "null") == 0) {
            values.push_back("");
            i += 4;
        } else {
            size_t start = i;
            while (i < line.size() && (std::isdigit(static_cast<unsigned char>(line[i])) || line[i] == '-'))
                ++i;
            EXPECT_GT(i, start) << line;
            values.push_back(line.substr(start, i - start));
        }
    }
    expect('}');
    EXPECT_EQ(i, line.size());
    return values;
}

std::string Export_Text(TExport_Format format, const std::vector<TExport_Disk>& disks) {
    std::string out;
    TExport_Writer writer(format, [&](std::string_view bytes) { out.append(bytes); });
    TExport_Result result = Export_Catalogue(disks, writer);
    EXPECT_TRUE(result.Problems.empty());
    return out;
}

// What the catalogue holds, row by row as the export writes it, read through the tables'
// cursors and the folder rows' parents (not through the export's own path code).
std::multiset<TRecord> Catalogue_Rows() {
    std::multiset<TRecord> rows;
    std::map<int32_t, std::string> groups;
    TDM& dm = DM();
    for (dm.Heading_T.First(); !dm.Heading_T.Eof(); dm.Heading_T.Next())
        groups[dm.Heading_TId->AsInteger()] = dm.Heading_TName->AsString();
    for (dm.CD_T.First(); !dm.CD_T.Eof(); dm.CD_T.Next()) {
        const int32_t disk = dm.CD_TId->AsInteger(), group = dm.CD_THeading_ID->AsInteger();
        const std::string disk_name = dm.CD_TName->AsString();
        TDm_Disk& m = *Get_Disk_Module(disk);
        std::map<int32_t, std::pair<int32_t, std::string>> folders;
        for (m.Folders_T.First(); !m.Folders_T.Eof(); m.Folders_T.Next())
            folders[m.Folders_TID->AsInteger()] = {m.Folders_TParent_ID->AsInteger(),
                                                   m.Folders_TFolder_Name->AsString()};
        auto path = [&](int32_t id) {
            std::string p;
            for (; id != 0; id = folders[id].first) p = folders[id].second + (p.empty() ? "" : "/" + p);
            return p;
        };
        auto row = [&](const char* kind, int32_t parent, const std::string& name, int64_t size, double date,
                       int32_t attr) {
            std::string valid_disk, valid_group, valid_path, valid_name;
            Append_Valid_Utf8(valid_disk, disk_name);
            Append_Valid_Utf8(valid_group, groups[group]);
            Append_Valid_Utf8(valid_path, path(parent));
            Append_Valid_Utf8(valid_name, name);
            rows.insert({kind, std::to_string(disk), valid_disk, std::to_string(group), valid_group,
                         valid_path, valid_name, std::to_string(size), Iso_Date_Time(date),
                         std::to_string(attr)});
        };
        for (m.Folders_T.First(); !m.Folders_T.Eof(); m.Folders_T.Next())
            row("folder", m.Folders_TParent_ID->AsInteger(), m.Folders_TFolder_Name->AsString(),
                m.Folder_Size(), m.Folders_TFolder_Date->AsDateTime(), m.Folders_TAttr->AsInteger());
        for (m.Files_T.First(); !m.Files_T.Eof(); m.Files_T.Next())
            row("file", m.Files_TFolder_ID->AsInteger(), m.Files_TName->AsString(), m.File_Size(),
                m.Files_TFile_Date->AsDateTime(), m.Files_TAttr->AsInteger());
    }
    return rows;
}

class Export : public ::testing::Test {
protected:
    void SetUp() override {
        Load_Catalogue();
        const int32_t group = Append_Group("Ба, \"кап\"");
        Save_Groups();
        // Names a medium may carry: separators, quotes, line breaks, control bytes, bytes that are
        // no UTF-8, a leading space and a formula-looking name, and a size past 4 GiB.
        test::Add_Memory_Disk(
            "Plain", 1,
            TNode::Root({TNode::Folder("Docs", {TNode::File("a.txt", 10, 1'600'000'000)}, 1'600'000'000),
                         TNode::File("big.iso", 6'000'000'000ull, 1'600'000'002)}));
        test::Add_Memory_Disk(
            "Disk, \"two\"", group,
            TNode::Root({TNode::Folder("line\r\nbreak", {TNode::File("tab\there", 1, 1'600'000'004),
                                                         TNode::File(std::string("nul\x01\x1B[2J\x7F"), 2),
                                                         TNode::File("bad\xFF\xC3(utf8", 3)}),
                         TNode::File(" =SUM(A1),\"x\"", 4, 0, 33), TNode::File("Музыка.mp3", 5)}));
    }
    test::TTemp_Catalogue m_cat;
};

TEST_F(Export, CsvAndJsonReadBackAsTheCatalogue) {
    const std::multiset<TRecord> expected = Catalogue_Rows();
    ASSERT_EQ(expected.size(), 9u);
    const auto disks = Export_Disks(0, 0);

    const std::string csv = Export_Text(TExport_Format::Csv, disks);
    std::vector<TRecord> records = Parse_Csv(csv);
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records[0], TRecord(std::begin(Export_Columns), std::end(Export_Columns)));
    EXPECT_EQ(std::multiset<TRecord>(records.begin() + 1, records.end()), expected);

    const std::string json = Export_Text(TExport_Format::Json, disks);
    std::multiset<TRecord> from_json;
    size_t start = 0;
    for (size_t end; (end = json.find('\n', start)) != std::string::npos; start = end + 1)
        from_json.insert(Parse_Json_Line(json.substr(start, end - start)));
    EXPECT_EQ(start, json.size()) << "every line ends in LF";
    EXPECT_EQ(from_json, expected);
    // Numbers are numbers; the size past 4 GiB whole.
    EXPECT_NE(json.find("\"size\":6000000000,\"date\":\"2020-09-"), std::string::npos) << json;

    // Both are valid UTF-8 whatever the names held.
    for (const std::string* text : {&csv, &json}) {
        std::string valid;
        Append_Valid_Utf8(valid, *text);
        EXPECT_EQ(valid, *text);
    }
}

TEST_F(Export, ScopeOfAGroupAndADisk) {
    const auto all = Export_Disks(0, 0);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(Export_Disks(1, all[1].Group_Id).size(), 1u);
    const auto one = Export_Disks(2, all[0].Id);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(Parse_Csv(Export_Text(TExport_Format::Csv, one)).size(), 1u + 3u);
    // A disk whose file table is gone still gives its folders.
    ASSERT_TRUE(std::filesystem::remove(Files_File_Name(all[0].Id)));
    std::string out;
    TExport_Writer writer(TExport_Format::Csv, [&](std::string_view b) { out.append(b); });
    // A missing file loads as empty: no rows, no problem.
    EXPECT_EQ(Export_Catalogue(one, writer).Rows, 1);
}

TEST_F(Export, PythonsCsvModuleReadsTheSameRows) {
    if (std::system("command -v python3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 not installed";
    test::TTemp_Dir dir;
    const std::string csv = Export_Text(TExport_Format::Csv, Export_Disks(0, 0));
    test::Write_File(dir.Path() / "out.csv", csv);
    // Python writes every field back, one per line, with its control characters shown by repr.
    const std::string script = "import csv,sys\n"
                               "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                               "    for row in csv.reader(f, strict=True):\n"
                               "        print(repr(row))\n";
    test::Write_File(dir.Path() / "read.py", script);
    const std::string cmd = "python3 " + test::Shell_Quote((dir.Path() / "read.py").string()) + " " +
                            test::Shell_Quote((dir.Path() / "out.csv").string()) + " > " +
                            test::Shell_Quote((dir.Path() / "rows.txt").string());
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const std::string rows = test::Read_File(dir.Path() / "rows.txt");
    EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), 10) << rows;
    EXPECT_NE(rows.find("'line\\r\\nbreak', 'tab\\there', '1'"), std::string::npos) << rows;
    EXPECT_NE(rows.find("' =SUM(A1),\"x\"', '4'"), std::string::npos) << rows;
    EXPECT_NE(rows.find("'Disk, \"two\"', '"), std::string::npos) << rows;
    EXPECT_NE(rows.find("'bad\xEF\xBF\xBD\xEF\xBF\xBD(utf8'"), std::string::npos) << rows;
}

// Search hits: a disk name with a colon is not cut at it.
TEST_F(Export, HitsKeepTheirDiskAndPath) {
    std::vector<TFileFound_Item_Record> hits(1);
    hits[0].Name = "x";
    hits[0].Disk_Id = 7;
    hits[0].Group_Id = 3;
    hits[0].Path = "C: drive:/a/b";
    std::string out;
    TExport_Writer writer(TExport_Format::Json, [&](std::string_view b) { out.append(b); });
    Export_Hits(hits, {{7, "C: drive", 3, "G"}}, writer);
    EXPECT_EQ(
        out,
        "{\"kind\":\"file\",\"disk_id\":7,\"disk\":\"C: drive\",\"group_id\":3,\"group\":\"G\",\"path\":\"a/"
        "b\",\"name\":\"x\",\"size\":0,\"date\":null,\"attributes\":null}\n");
}

// The output file appears whole or not at all, and no temporary is left.
TEST(Export_File, WholeOrNothing) {
    test::TTemp_Dir dir;
    const auto target = dir.Path() / "out.csv";
    test::Write_File(target, "old");
    {
        TExport_File file(target);
        file.Write("new");
        EXPECT_EQ(test::Read_File(target), "old");
    } // not committed
    EXPECT_EQ(test::Read_File(target), "old");
    {
        TExport_File file(target);
        file.Write("new");
        file.Commit();
    }
    EXPECT_EQ(test::Read_File(target), "new");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
    EXPECT_THROW(TExport_File(dir.Path() / "no-such-folder" / "x.csv"), std::runtime_error);
}

} // namespace
} // namespace zavrin

namespace zavrin {
namespace {

namespace fs = std::filesystem;

// Every file of the catalogue folder with its content, to see that a command wrote nothing.
std::map<std::string, std::string> Folder_Content(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) files[entry.path().string()] = test::Read_File(entry.path());
    return files;
}

// diff and add --dry-run read only; add --replace stores and prints the counts; export and
// search --format write what the catalogue holds.
TEST(Cli_Update, DiffDryRunReplaceAndExport) {
    test::TTemp_Dir dir;
    const std::string db = dir.File("DB");
    const fs::path m = dir.Path() / "m";
    fs::create_directories(m / "Old");
    test::Write_File(m / "a.txt", "one");
    test::Write_File(m / "Old" / "c.txt", "cc");
    test::TCli_Run run = test::Run_Cli(db, {"add", m.string(), "--group", "1", "--name", "M"});
    ASSERT_EQ(run.Status, 0) << run.Err;
    ASSERT_EQ(run.Out, "1\n");

    test::Write_File(m / "a.txt", "one more");
    fs::rename(m / "Old" / "c.txt", m / "c.txt");
    fs::remove(m / "Old");
    test::Write_File(m / "\x1B]0;x\x07", "");
    const auto before = Folder_Content(db);

    run = test::Run_Cli(db, {"diff", "1", m.string()});
    ASSERT_EQ(run.Status, 0) << run.Err;
    const std::string list = run.Out;
    EXPECT_EQ(list.find('\x1B'), std::string::npos) << "no control character reaches the terminal";
    EXPECT_NE(list.find("added\tfile\t\\x1B]0;x\\x07\t0\t"), std::string::npos) << list;
    EXPECT_NE(list.find("removed\tfolder\tOld\t2\t"), std::string::npos) << list;
    EXPECT_NE(list.find("changed\tfile\ta.txt\t8\t"), std::string::npos) << list;
    EXPECT_NE(list.find("\t3\t"), std::string::npos) << list; // the old size
    EXPECT_NE(list.find("moved\tfile\tc.txt\t2\t"), std::string::npos) << list;
    EXPECT_NE(list.find("\tOld/c.txt\n"), std::string::npos) << list;
    EXPECT_NE(list.find("total\tadded\t1\t0\t0\ntotal\tremoved\t0\t1\t0\ntotal\tchanged\t1\t0\t8\n"
                        "total\tmoved\t1\t0\t2\ntotal\tunchanged\t0\t0\t0\n"),
              std::string::npos)
        << list;

    run = test::Run_Cli(db, {"add", m.string(), "--group", "1", "--name", "M", "--replace", "--dry-run"});
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Out, list);
    EXPECT_EQ(Folder_Content(db), before) << "a dry run writes nothing";
    EXPECT_EQ(test::Run_Cli(db, {"diff", "9", m.string()}).Status, 1);

    // The update keeps the name and description the disk was given.
    run = test::Run_Cli(db, {"disk-rename", "1", "Mine"});
    ASSERT_EQ(run.Status, 0) << run.Err;
    run = test::Run_Cli(db, {"add", m.string(), "--group", "1", "--replace"});
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Out, "2\n" + list.substr(list.find("total\t")));
    EXPECT_NE(test::Run_Cli(db, {"disks"}).Out.find("2\t1\tMine\t"), std::string::npos);
    run = test::Run_Cli(db, {"diff", "2", m.string()});
    EXPECT_EQ(run.Out.find("total\tadded\t0\t0\t0\n"), 0u) << run.Out;

    // Export to a file: whole, with its header; an unknown format or disk is refused.
    const std::string out = dir.File("all.json");
    run = test::Run_Cli(db, {"export", "--format", "json", "--output", out});
    ASSERT_EQ(run.Status, 0) << run.Err;
    const std::string json = test::Read_File(out);
    EXPECT_EQ(std::count(json.begin(), json.end(), '\n'), 3) << json;
    EXPECT_NE(json.find("\"name\":\"\\u001b]0;x\\u0007\""), std::string::npos) << json;
    EXPECT_EQ(test::Run_Cli(db, {"export", "--format", "xml"}).Status, 2);
    EXPECT_EQ(test::Run_Cli(db, {"export", "--disk", "1"}).Status, 1);
    run = test::Run_Cli(db, {"export", "--disk", "2"});
    EXPECT_EQ(run.Out.substr(0, run.Out.find("\r\n")),
              "kind,disk_id,disk,group_id,group,path,name,size,date,attributes");

    run = test::Run_Cli(db, {"search", "c.txt", "--format", "csv"});
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_NE(run.Out.find("\r\nfile,2,Mine,1,Common,,c.txt,2,"), std::string::npos) << run.Out;
}

} // namespace
} // namespace zavrin
