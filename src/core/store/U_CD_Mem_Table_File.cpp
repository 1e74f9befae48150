#include "store/U_CD_Mem_Table_Impl.h"

#include "app/U_CD_Codepage.h"
#include "os/U_CD_File_IO.h"

#include <cstring>
#include <stdexcept>

namespace zavrin {

using namespace mem_table;

// ----------------------------------------------------------------------------------------------
// Table file

namespace {

struct TDescriptor {
    const TField* field = nullptr; // matched field
    bool first = false;            // the first descriptor matched to its field
};

} // namespace

void TMem_Table::SaveToStream(std::vector<uint8_t>& stream) {
    if (!m_active) return;
    Settle();
    const TImpl& im = *m_impl;
    std::vector<uint8_t>& out = stream;
    table_format::Write_Header(out, static_cast<int32_t>(m_fields.size() - 1));
    for (size_t i = 1; i < m_fields.size(); ++i) {
        const TField& f = *m_fields[i];
        int32_t width = 0;
        if (f.DataType() == ftString)
            width = f.Size() + 1;
        else if (!f.Is_Memo_Like())
            width = Fixed_Width(f.DataType());
        table_format::Write_Descriptor(out, width, Kind_Code(f.DataType()), f.FieldName());
    }
    // The exact size first, so the records are written into one allocation.
    size_t total = 0;
    for (size_t i = 1; i < m_fields.size(); ++i) {
        const TField& f = *m_fields[i];
        if (f.m_memo >= 0) {
            total += 4 * im.order.size();
            for (uint32_t row : im.order) total += im.memo[f.m_memo][row].size();
            continue;
        }
        const TColumn& c = im.cols[f.m_column];
        if (c.is_string) {
            total += 5 * im.order.size();
            for (uint32_t row : im.order) total += c.refs[row].len;
        } else {
            total += (1 + static_cast<size_t>(c.width)) * im.order.size();
        }
    }
    const size_t base = out.size();
    out.resize(base + total);
    uint8_t* p = out.data() + base;
    auto put32 = [&p](uint32_t v) {
        std::memcpy(p, &v, 4);
        p += 4;
    };
    for (uint32_t row : im.order) {
        for (size_t i = 1; i < m_fields.size(); ++i) {
            const TField& f = *m_fields[i];
            if (f.m_memo >= 0) {
                const std::string& t = im.memo[f.m_memo][row];
                put32(static_cast<uint32_t>(t.size()));
                if (!t.empty()) std::memcpy(p, t.data(), t.size());
                p += t.size();
                continue;
            }
            const TColumn& c = im.cols[f.m_column];
            if (c.is_string) {
                const std::string_view str = c.Str(row);
                put32(static_cast<uint32_t>(str.size() + 1));
                if (!str.empty()) std::memcpy(p, str.data(), str.size());
                p += str.size();
                *p++ = 0;
            } else {
                *p++ = c.has[row] ? 1 : 0;
                std::memcpy(p, c.Fixed(row), c.width);
                p += c.width;
            }
        }
    }
}

void TMem_Table::LoadFromStream(std::span<const uint8_t> stream) {
    Load_Stream(stream, true);
}

bool TMem_Table::Check_Stream(std::span<const uint8_t> stream) {
    Load_Stream(stream, false);
    return m_last_load_whole;
}

void TMem_Table::Load_Stream(std::span<const uint8_t> stream, bool make_rows) {
    Close();
    Open();
    DisableControls();
    TImpl& im = *m_impl;
    const table_format::THeader head = table_format::Read_Header(stream);
    std::vector<TDescriptor> descs;
    std::vector<table_format::TValue_Rule> rules;
    m_last_load_problem.clear();
    if (head.Too_Many)
        m_last_load_problem = "the file declares " + std::to_string(head.Declared) +
                              " fields; a table has at most " + std::to_string(table_format::Max_Fields);
    bool any_match = false;
    // Which fields already took a descriptor: a file repeating one name thousands of times is read
    // in one pass, the first of them counting.
    std::vector<char> taken(m_fields.size(), 0);
    descs.reserve(head.Descriptors.size());
    rules.reserve(head.Descriptors.size());
    for (const table_format::TDescriptor& stored : head.Descriptors) {
        TDescriptor d;
        d.field = FindField(stored.Name);
        d.first = d.field != nullptr && !taken[d.field->m_index];
        if (d.field) taken[d.field->m_index] = 1;
        any_match = any_match || d.field;
        // A known field is read by its own kind, whatever the stored code says.
        const bool length_kind = d.field ? (d.field->DataType() == ftString || d.field->Is_Memo_Like())
                                         : table_format::Is_Length_Code(stored.Code);
        rules.push_back(table_format::Rule_For(stored, length_kind));
        descs.push_back(d);
    }

    // A table whose files carry "_High" fields today and a file without any: the older form,
    // whose text is in an 8-bit code page. A table without such fields cannot tell the forms
    // apart, so there only text that is not UTF-8 is taken as 8-bit.
    auto is_high = [](std::string_view name) { return name.ends_with("_High"); };
    bool file_has_high = false, table_has_high = m_has_high_fields;
    for (const table_format::TDescriptor& stored : head.Descriptors)
        file_has_high = file_has_high || is_high(stored.Name);
    for (size_t i = 1; i < m_fields.size(); ++i)
        table_has_high = table_has_high || is_high(m_fields[i]->FieldName());
    const bool all_8bit = table_has_high && !file_has_high;
    const int codepage = Legacy_Codepage();
    std::string decoded;
    auto text_of = [&](const table_format::TValue& v) -> std::string_view {
        const std::string_view raw = v.Text();
        if (file_has_high || !(all_8bit || !Is_Valid_Utf8(raw))) return raw;
        decoded = Codepage_To_Utf8(codepage, raw.substr(0, std::min(raw.find('\0'), raw.size())));
        return decoded;
    };

    // Stores one value of a record into row; with chars, only counts the string bytes (a hint
    // for allocation, taken before any decoding).
    auto take_value = [&](size_t i, const table_format::TValue& v, uint32_t row, size_t* chars) {
        const TField* f = descs[i].field;
        if (!f || !descs[i].first) return;
        if (rules[i].Length_Kind) {
            if (f->m_memo >= 0) {
                if (!chars) im.memo[f->m_memo][row].assign(text_of(v));
                return;
            }
            const std::string_view text = Cut_Text(chars ? v.Text() : text_of(v), f->Size());
            TColumn& c = im.cols[f->m_column];
            if (chars) {
                chars[f->m_column] += text.size();
                return;
            }
            c.has[row] = 1;
            c.refs[row] = TStr_Ref{static_cast<uint32_t>(c.chars.size()), static_cast<uint32_t>(text.size())};
            c.chars.append(text);
            return;
        }
        if (chars || f->m_index == 0) return;
        TColumn& c = im.cols[f->m_column];
        c.has[row] = v.Has ? 1 : 0;
        if (v.Has) std::memcpy(c.Fixed(row), v.Data, std::min<size_t>(v.Size, size_t(c.width)));
    };

    const uint8_t* data = stream.data();
    const size_t size = stream.size();
    size_t count = 0;
    std::vector<size_t> chars(im.cols.size(), 0);
    // Whole: every byte read as header, descriptors and complete records. Records that no field
    // of this table can read are lost to it, as a record cut short is.
    bool whole = !head.Damaged && !head.Cut && (any_match || head.Records_Start == size);
    if (!head.Damaged && any_match) {
        // First pass: count complete records and string bytes, so the columns are allocated once.
        std::vector<size_t> rec_chars(im.cols.size(), 0);
        size_t pos = head.Records_Start;
        while (pos < size) {
            std::fill(rec_chars.begin(), rec_chars.end(), 0);
            if (!table_format::Read_Record(rules, head.Flags, data, size, pos,
                                           [&](size_t i, const table_format::TValue& v) {
                                               take_value(i, v, 0, rec_chars.data());
                                           })) {
                whole = false;
                break;
            }
            ++count;
            for (size_t c = 0; c < chars.size(); ++c) chars[c] += rec_chars[c];
        }
    }
    // What the rows would take in memory. A file whose records are far smaller than the rows they
    // make (a hostile file of one-byte records, say) is refused before anything is allocated, so
    // that no file can make the engine use more than a fixed multiple of its own size.
    size_t row_bytes = 3 * sizeof(uint32_t) + im.memo.size() * sizeof(std::string);
    size_t text_bytes = 0;
    for (size_t i = 0; i < im.cols.size(); ++i) {
        const TColumn& c = im.cols[i];
        row_bytes += 1 + (c.is_string ? sizeof(TStr_Ref) : size_t(c.width));
        text_bytes += chars[i];
    }
    const double memory = double(count) * double(row_bytes) + double(text_bytes);
    if (memory > double(Max_Memory_Per_File_Byte) * double(size) + double(Memory_Slack)) {
        m_last_load_problem = "its " + std::to_string(count) + " records would take " +
                              std::to_string(uint64_t(memory)) + " bytes of memory, more than " +
                              std::to_string(Max_Memory_Per_File_Byte) + " times the file's size";
        whole = false;
        count = 0;
    }
    m_last_load_whole = whole;
    if (!make_rows) count = 0;
    if (count > 0) {
        im.rows = static_cast<uint32_t>(count);
        for (size_t i = 0; i < im.cols.size(); ++i) {
            TColumn& c = im.cols[i];
            c.has.assign(count, 0);
            if (c.is_string) {
                c.refs.assign(count, TStr_Ref{});
                c.chars.reserve(chars[i]);
            } else {
                c.fixed.assign(count * c.width, 0);
            }
        }
        for (auto& m : im.memo) m.assign(count, std::string());
        im.ids.resize(count);
        im.order.resize(count);
        im.pos_of.resize(count);
        size_t pos = head.Records_Start;
        for (uint32_t row = 0; row < count; ++row) {
            table_format::Read_Record(
                rules, head.Flags, data, size, pos,
                [&](size_t i, const table_format::TValue& v) { take_value(i, v, row, nullptr); });
            im.ids[row] = static_cast<int32_t>(row + 1);
            im.order[row] = row;
            im.pos_of[row] = row;
        }
        im.settled = count;
    }
    im.last_id = static_cast<int32_t>(count);
    for (TColumn& c : im.cols) {
        if (c.type != ftAutoInc) continue;
        bool any = false;
        int32_t best = 0;
        for (uint32_t row = 0; row < count; ++row) {
            if (!c.has[row]) continue;
            const int32_t v = Load<int32_t>(c.Fixed(row));
            if (!any || v > best) best = v;
            any = true;
        }
        c.counter = any ? best : 0;
    }
    ++im.generation;
    if (!Sort_Records()) Rebuild_View();
    if (!im.filtered) Go_First();
    EnableControls();
}

void TMem_Table::SaveToFile(const std::string& path) {
    if (!m_active) return;
    std::vector<uint8_t> image;
    SaveToStream(image);
    if (const TReplace_Result r = Replace_File(path, image); !r)
        throw std::runtime_error(std::string(r.At_Create ? "Cannot create file" : "Cannot write file") +
                                 " \"" + path + "\". " + std::strerror(r.Error));
}

void TMem_Table::LoadFromFile(const std::string& path) {
    int error = 0;
    const std::unique_ptr<TFile_Bytes> file = File_IO().Read_Whole(path, error);
    if (!file) return;
    LoadFromStream(file->Bytes());
}

} // namespace zavrin
